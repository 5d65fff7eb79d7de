// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "benchserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {
// The answer to one request text: nothing for "hold", the params for "echo", else 3. Only the
// head of a request is searched, so that large ones cost the server little.
bool answer(const char *text, std::size_t size, std::string *out)
{
    const std::string_view request(text, size);
    // The keys are matched as compact text, without spaces, and have to lie within these 96 bytes;
    // substr() takes a shorter request whole.
    const std::string_view head = request.substr(0, 96);
    if (head.find("\"method\":\"hold\"") != std::string_view::npos)
        return false;
    // In {"id":7,"jsonrpc":"2.0",... the key is found at 1, so the value begins at 6 and ends at
    // the comma at 7: the id is "7". It is copied as raw text, so a quoted id comes back quoted;
    // without an id the answer carries null.
    std::size_t at = head.find("\"id\":");
    std::string_view id = "null";
    if (at != std::string_view::npos) {
        at += 5;
        std::size_t end = at;
        while (end < head.size() && head[end] != ',' && head[end] != '}')
            ++end;
        id = request.substr(at, end - at);
    }
    out->assign("{\"id\":").append(id).append(",\"jsonrpc\":\"2.0\",\"result\":");
    constexpr std::string_view echo = "\"method\":\"echo\",\"params\":";
    constexpr std::string_view completion = "\"method\":\"completion\",\"params\":[";
    const std::size_t params = head.find(echo);
    const std::size_t listed = head.find(completion);
    if (listed != std::string_view::npos) {
        // atoi() stops at the first character that is no digit, so "500]}" gives 500. The copy
        // into a std::string adds the closing null that atoi() needs and a string_view does not
        // promise.
        out->append(BenchServer::completionList(
            std::atoi(std::string(head.substr(listed + completion.size())).c_str())));
    } else if (params != std::string_view::npos) {
        // The params come last, before the closing brace.
        const std::size_t from = params + echo.size();
        // Cut from the whole request, since large params run past the head. For
        // {"id":7,"jsonrpc":"2.0","method":"echo","params":[1]}, 53 bytes long, from is 49, and 53
        // - 1 - 49 leaves the 3 bytes of [1].
        out->append(request.substr(from, size - 1 - from));
    } else {
        out->append("3");
    }
    out->append("}");
    return true;
}

struct Client
{
    int fd;
    std::string in;
};

// Takes what whole requests the buffer holds, appending their answers.
void serve(BenchServer::Protocol protocol, Client &client, std::string *out)
{
    std::string &in = client.in;
    // Counts the bytes of the requests dealt with, "hold" included. They are erased together at
    // the end, so that a burst moves the remainder only once; a request still cut short stays at
    // the front for the next read to complete.
    std::size_t used = 0;
    std::string body;
    for (;;) {
        if (protocol != BenchServer::Http) {
            const std::size_t end = in.find('\n', used);
            if (end == std::string::npos)
                break;
            if (answer(in.data() + used, end - used, &body))
                *out += body + '\n';
            used = end + 1;
            continue;
        }
        const std::size_t headersEnd = in.find("\r\n\r\n", used);
        if (headersEnd == std::string::npos)
            break;
        std::size_t length = 0;
        const std::size_t field = in.find("Content-Length:", used);
        // A match past the headers belongs to a body or to a later request, so it does not count
        // and the length stays 0. 15 is the length of the field's name with its colon; strtoul()
        // skips the space after it.
        if (field != std::string::npos && field < headersEnd)
            length = std::strtoul(in.c_str() + field + 15, nullptr, 10);
        if (in.size() < headersEnd + 4 + length)
            break;
        if (answer(in.data() + headersEnd + 4, length, &body)) {
            *out += "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\n\r\n" + body;
        }
        used = headersEnd + 4 + length;
    }
    in.erase(0, used);
}
} // namespace

BenchServer::BenchServer(Protocol protocol)
    : m_protocol(protocol)
{
    if (protocol == UnixLines) {
        m_listener = socket(AF_UNIX, SOCK_STREAM, 0);
        // The process id keeps the paths of programs running side by side apart. A file left over
        // from an ended process with the same id would make bind() fail, hence the unlink() first.
        m_path = "/tmp/jsonrpc-bench-" + std::to_string(getpid()) + ".sock";
        unlink(m_path.c_str());
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            std::abort();
    } else {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left 0, so the kernel picks a free one at bind(), and getsockname() reads
        // it back for port().
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::abort();
        m_port = ntohs(address.sin_port);
    }
    if (listen(m_listener, 1024) != 0 || pipe(m_wake) != 0)
        std::abort();
    m_thread = std::thread([this] { run(); });
    // run() sets m_ready after it has stored m_clock and registered the listener, so cpuSeconds()
    // can be called as soon as the constructor returns.
    while (!m_ready)
        std::this_thread::yield();
}

BenchServer::~BenchServer()
{
    const char stop = 0;
    // The byte makes the wake pipe readable, which ends run()'s wait. The descriptors are closed
    // only after the join, as the thread uses them until then.
    if (write(m_wake[1], &stop, 1) != 1)
        std::abort();
    m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
    if (!m_path.empty())
        unlink(m_path.c_str());
}

const std::string &BenchServer::completionList(int items)
{
    static std::mutex mutex;
    static std::map<int, std::string> lists;
    // The server's thread and the caller's may ask at the same time. The reference stays good
    // after the lock is gone, since a std::map does not move its values when others are added and
    // a finished list is not changed again.
    const std::lock_guard<std::mutex> lock(mutex);
    std::string &list = lists[items];
    if (!list.empty())
        return list;
    list = "{\"isIncomplete\":false,\"items\":[";
    for (int i = 0; i < items; ++i) {
        // The sort text is padded to eight digits so that text order is number order: item 42
        // sorts as 00000042. The min() keeps the unsigned subtraction from wrapping for longer
        // numbers.
        const std::string n = std::to_string(i);
        if (i > 0)
            list += ',';
        list += "{\"label\":\"item" + n
            + "\",\"kind\":6,\"detail\":\"std::vector<int> &\","
              "\"sortText\":\""
            + std::string(8 - std::min<std::size_t>(8, n.size()), '0') + n
            + "\",\"insertText\":\"item" + n + "\",\"textEdit\":{\"newText\":\"item" + n
            + "\",\"range\":{\"start\":{\"line\":10,\"character\":4},\"end\":{\"line\":10,"
              "\"character\":8}}},\"data\":{\"id\":"
            + n + "}}";
    }
    list += "]}";
    return list;
}

double BenchServer::cpuSeconds() const
{
    timespec used {};
    clock_gettime(m_clock, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

void BenchServer::run()
{
    pthread_getcpuclockid(pthread_self(), &m_clock);
    // epoll, so that a thousand idle connections cost nothing per request.
    const int events = epoll_create1(0);
    epoll_event event {};
    event.events = EPOLLIN;
    // The pointer tells events apart: null is the wake pipe, the listener's address a new
    // connection, and any other the client to read from.
    event.data.ptr = nullptr;
    epoll_ctl(events, EPOLL_CTL_ADD, m_wake[0], &event);
    Client listener { m_listener, {} };
    event.data.ptr = &listener;
    epoll_ctl(events, EPOLL_CTL_ADD, m_listener, &event);
    m_ready = true;
    // epoll keeps raw pointers to the clients, so each is allocated by itself: growing the vector
    // moves the unique_ptrs but not what they point to.
    std::vector<std::unique_ptr<Client>> clients;
    std::string out;
    char buffer[65536];
    epoll_event ready[64];
    for (bool stop = false; !stop;) {
        const int count = epoll_wait(events, ready, 64, -1);
        for (int e = 0; e < count; ++e) {
            auto *client = static_cast<Client *>(ready[e].data.ptr);
            if (!client) {
                stop = true;
                break;
            }
            if (client == &listener) {
                const int fd = accept(m_listener, nullptr, nullptr);
                if (fd < 0)
                    continue;
                if (m_protocol != UnixLines) {
                    const int one = 1;
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                }
                clients.push_back(std::make_unique<Client>(Client { fd, {} }));
                event.data.ptr = clients.back().get();
                epoll_ctl(events, EPOLL_CTL_ADD, fd, &event);
                continue;
            }
            const ssize_t got = read(client->fd, buffer, sizeof buffer);
            if (got <= 0) {
                epoll_ctl(events, EPOLL_CTL_DEL, client->fd, nullptr);
                close(client->fd);
                client->fd = -1;
                continue;
            }
            client->in.append(buffer, std::size_t(got));
            out.clear();
            serve(m_protocol, *client, &out);
            for (std::size_t sent = 0; sent < out.size();) {
                const ssize_t wrote = write(client->fd, out.data() + sent, out.size() - sent);
                if (wrote <= 0)
                    break;
                sent += std::size_t(wrote);
            }
        }
    }
    for (const auto &client : clients) {
        if (client->fd >= 0)
            close(client->fd);
    }
    close(events);
}
