// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

// libjson-rpc-cpp's client calling "add" with [1, 2] through an in-memory connector that
// answers at once; kept apart because that library's headers are not C++17.
class PeerCall
{
public:
    PeerCall();
    ~PeerCall();
    // Runs that many calls; returns the sum of the results, so nothing is optimised away.
    double run(int iterations);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
