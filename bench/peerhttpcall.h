// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

// libjson-rpc-cpp's HttpClient calling "add" with [1, 2], one call at a time; kept apart because
// that library's headers are not C++17.
class PeerHttpCall
{
public:
    explicit PeerHttpCall(const std::string &url);
    ~PeerHttpCall();
    // Runs that many calls; returns the sum of the results, so nothing is optimised away.
    double run(int iterations);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
