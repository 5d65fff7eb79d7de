// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "curlfloor.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <curl/curl.h>

#include <memory>
#include <vector>

namespace {
// Repeats one fixed JSON-RPC request over libcurl's multi interface and checks the answers for the
// result 3. Each slot in flight owns an easy handle whose private pointer leads back to the slot,
// so the loop in run() can parse its body and start it again. The multi handle outlives run(),
// which lets the next run use the connections still open.
const char Request[] = R"({"id":1,"jsonrpc":"2.0","method":"add","params":[1,2]})";

struct Call
{
    CURL *easy = nullptr;
    QByteArray body;

    // libcurl passes an element size of 1, then the byte count. A body may come in several pieces,
    // hence the append; returning anything but size would fail the transfer.
    static size_t onBody(char *data, size_t, size_t size, void *self)
    {
        static_cast<Call *>(self)->body.append(data, int(size));
        return size;
    }
};
} // namespace

CurlFloor::CurlFloor(const std::string &url, int connections)
    : m_url(url)
    , m_multi(curl_multi_init())
{
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(connections));
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(connections));
}

CurlFloor::~CurlFloor()
{
    curl_multi_cleanup(m_multi);
}

bool CurlFloor::run(int calls, int inFlight)
{
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::vector<std::unique_ptr<Call>> pool;
    int started = 0;
    int answered = 0;
    bool good = true;
    const auto start = [&](Call *call) {
        call->body.clear();
        curl_multi_add_handle(m_multi, call->easy);
        ++started;
    };
    for (int i = 0; i < inFlight && i < calls; ++i) {
        auto call = std::make_unique<Call>();
        call->easy = curl_easy_init();
        curl_easy_setopt(call->easy, CURLOPT_URL, m_url.c_str());
        curl_easy_setopt(call->easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(call->easy, CURLOPT_POSTFIELDS, Request);
        // libcurl keeps a pointer to the body instead of a copy, and Request is static; the - 1
        // leaves out the terminating zero.
        curl_easy_setopt(call->easy, CURLOPT_POSTFIELDSIZE, long(sizeof(Request) - 1));
        curl_easy_setopt(call->easy, CURLOPT_WRITEFUNCTION, &Call::onBody);
        curl_easy_setopt(call->easy, CURLOPT_WRITEDATA, call.get());
        curl_easy_setopt(call->easy, CURLOPT_PRIVATE, call.get());
        curl_easy_setopt(call->easy, CURLOPT_TCP_NODELAY, 1L);
        start(call.get());
        pool.push_back(std::move(call));
    }
    while (answered < calls && good) {
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Call *call = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &call);
            // A finished handle has to leave the multi handle before start() can add it again.
            curl_multi_remove_handle(m_multi, call->easy);
            good = good && message->data.result == CURLE_OK
                && QJsonDocument::fromJson(call->body)
                        .object()
                        .value(QLatin1String("result"))
                        .toInt()
                    == 3;
            ++answered;
            if (started < calls)
                start(call);
        }
        if (answered < calls && good)
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
    // After a failure some handles are still in flight, so they are removed before cleanup. The
    // header list is freed last, as the handles point to it.
    for (const auto &call : pool) {
        curl_multi_remove_handle(m_multi, call->easy);
        curl_easy_cleanup(call->easy);
    }
    curl_slist_free_all(headers);
    return good;
}
