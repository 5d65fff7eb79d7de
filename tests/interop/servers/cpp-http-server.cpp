// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// libjson-rpc-cpp's server over HTTP: cpp-http-server [port]. Its own HttpServer listens on every
// interface, so the HTTP side here is libmicrohttpd bound to 127.0.0.1; libjson-rpc-cpp does the
// JSON-RPC.

#include <jsonrpccpp/server.h>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
// Serves five small JSON-RPC methods over HTTP POST on loopback. main() builds the connector,
// hands it to the service, starts it and prints the bound port for the parent process to read.
// libmicrohttpd calls answer() several times for one request until the body is whole; OnRequest()
// then passes it to the library, which runs the bound Service method, and the result goes out
// through SendResponse(). The MHD connection travels along as the opaque addInfo pointer.
class LoopbackHttpConnector : public jsonrpc::AbstractServerConnector
{
public:
    explicit LoopbackHttpConnector(int port)
        : port(port)
    {
    }

    bool StartListening() override
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With MHD_OPTION_SOCK_ADDR the address decides both interface and port; port 0 lets the
        // system choose one. Each connection has a thread of its own, so the sleep in slow()
        // blocks just that thread.
        daemon = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD,
            uint16_t(port), nullptr, nullptr, &LoopbackHttpConnector::answer, this,
            MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_END);
        return daemon != nullptr;
    }
    bool StopListening() override
    {
        MHD_stop_daemon(daemon);
        return true;
    }
    // Asks the daemon, because the configured port may be 0. Needs a daemon that StartListening()
    // has started.
    int boundPort() const { return MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port; }

    bool SendResponse(const std::string &response, void *addInfo) override
    {
        auto *connection = static_cast<MHD_Connection *>(addInfo);
        // The text belongs to the caller and may be gone before the queued bytes are sent, hence
        // the copy.
        MHD_Response *reply = MHD_create_response_from_buffer(
            response.size(), const_cast<char *>(response.data()), MHD_RESPMEM_MUST_COPY);
        MHD_add_response_header(reply, "Content-Type", "application/json");
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, reply);
        // Gives up this function's reference; the queued reply holds its own until it is sent.
        MHD_destroy_response(reply);
        return queued == MHD_YES;
    }

private:
    static MHD_Result answer(void *self, MHD_Connection *connection, const char *,
        const char *method, const char *, const char *data, size_t *size, void **state)
    {
        // MHD_NO makes libmicrohttpd close the connection without an answer.
        if (std::strcmp(method, "POST") != 0)
            return MHD_NO;
        auto *body = static_cast<std::string *>(*state);
        // The first call for a request brings the headers alone. The string made here is kept in
        // *state, which libmicrohttpd hands back on the later calls for the same request.
        if (!body) {
            *state = new std::string;
            return MHD_YES;
        }
        // The body may come in pieces, and a *size of 0 on return marks a piece as consumed. A
        // later call that arrives with size 0 means the body is complete.
        if (*size != 0) {
            body->append(data, *size);
            *size = 0;
            return MHD_YES;
        }
        static_cast<LoopbackHttpConnector *>(self)->OnRequest(*body, connection);
        delete body;
        *state = nullptr;
        return MHD_YES;
    }

    const int port;
    MHD_Daemon *daemon = nullptr;
};

class Service : public jsonrpc::AbstractServer<Service>
{
public:
    explicit Service(LoopbackHttpConnector &connector)
        : AbstractServer<Service>(connector)
    {
        using jsonrpc::Procedure;
        // The nullptr ends the variadic list of parameter declarations, so none is declared.
        bindAndAddMethod(
            Procedure("echo", jsonrpc::PARAMS_BY_POSITION, jsonrpc::JSON_OBJECT, nullptr),
            &Service::echo);
        bindAndAddMethod(
            Procedure("add", jsonrpc::PARAMS_BY_POSITION, jsonrpc::JSON_OBJECT, nullptr),
            &Service::add);
        bindAndAddMethod(
            Procedure("fail", jsonrpc::PARAMS_BY_POSITION, jsonrpc::JSON_OBJECT, nullptr),
            &Service::fail);
        bindAndAddMethod(
            Procedure("nothing", jsonrpc::PARAMS_BY_POSITION, jsonrpc::JSON_OBJECT, nullptr),
            &Service::nothing);
        bindAndAddMethod(
            Procedure("slow", jsonrpc::PARAMS_BY_POSITION, jsonrpc::JSON_OBJECT, nullptr),
            &Service::slow);
    }

    void echo(const Json::Value &params, Json::Value &result) { result = params; }
    void add(const Json::Value &params, Json::Value &result)
    {
        // Sums as double over however many terms there are: [2,3] gives 5, an empty list 0.
        double sum = 0;
        for (const Json::Value &term : params)
            sum += term.asDouble();
        result = sum;
    }
    void fail(const Json::Value &, Json::Value &)
    {
        // Mixes a number, a string and a null in the error's data; calls() in the interop test
        // compares the whole error with fixed JSON.
        Json::Value data;
        data["why"] = "asked to";
        data["list"].append(1);
        data["list"].append("two");
        data["list"].append(Json::Value());
        throw jsonrpc::JsonRpcException(7, "failed", data);
    }
    void nothing(const Json::Value &, Json::Value &result) { result = Json::Value(); }
    void slow(const Json::Value &params, Json::Value &result)
    {
        // The first parameter is the time in milliseconds if it is an integer: [300] sleeps 300
        // ms, while [] and ["x"] sleep 500.
        const int ms
            = params.isArray() && params.size() > 0 && params[0].isInt() ? params[0].asInt() : 500;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        result = "slow";
    }
};
} // namespace

int main(int argc, char *argv[])
{
    LoopbackHttpConnector connector(argc > 1 ? std::atoi(argv[1]) : 0);
    Service service(connector);
    if (!service.StartListening()) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("listening %d\n", connector.boundPort());
    // Standard output into a pipe is buffered in blocks; without the flush the parent would wait
    // in vain for the line.
    std::fflush(stdout);
    // Requests are served on libmicrohttpd's threads, so this thread only keeps the process alive
    // until it is killed.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
