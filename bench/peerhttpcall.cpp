// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "peerhttpcall.h"

#include <jsonrpccpp/client.h>
#include <jsonrpccpp/client/connectors/httpclient.h>

// Makes blocking add calls over HTTP through one client and connector, both kept for the life of
// the object and reused by each run.
struct PeerHttpCall::Private
{
    explicit Private(const std::string &url)
        : connector(url)
    {
        params.append(1);
        params.append(2);
    }
    // Must stay above client, which is constructed from it and destroyed before it.
    jsonrpc::HttpClient connector;
    jsonrpc::Client client { connector, jsonrpc::JSONRPC_CLIENT_V2 };
    Json::Value params { Json::arrayValue };
};

PeerHttpCall::PeerHttpCall(const std::string &url)
    : d(new Private(url))
{
}

// Defined here because unique_ptr needs the complete Private to delete it.
PeerHttpCall::~PeerHttpCall() = default;

double PeerHttpCall::run(int iterations)
{
    double sum = 0;
    for (int i = 0; i < iterations; ++i)
        sum += d->client.CallMethod("add", d->params).asDouble();
    return sum;
}
