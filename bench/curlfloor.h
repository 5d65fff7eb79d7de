// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <string>

typedef void CURLM;

// The cheapest HTTP client that libcurl itself allows for calls in flight together: its multi
// interface, driven by its own loop (curl_multi_poll) rather than by an event loop, kept-alive
// connections, one easy handle per call in flight sent again as soon as its answer is parsed.
class CurlFloor
{
public:
    // At most that many connections, as the far side's HTTP transport opens.
    CurlFloor(const std::string &url, int connections);
    ~CurlFloor();
    CurlFloor(const CurlFloor &) = delete;
    CurlFloor &operator=(const CurlFloor &) = delete;

    // Makes that many calls, that many in flight at a time; false if one went wrong.
    bool run(int calls, int inFlight);

private:
    const std::string m_url;
    CURLM *m_multi = nullptr;
};
