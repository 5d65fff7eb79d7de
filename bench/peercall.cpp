// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "peercall.h"

#include <jsonrpccpp/client.h>

#include <string>

namespace {
// Answers each call with the result 3 under the id the client expects next.
class MemoryConnector : public jsonrpc::IClientConnector
{
public:
    void SendRPCMessage(const std::string &, std::string &result) throw(
        jsonrpc::JsonRpcException) override
    {
        result = "{\"id\":" + std::to_string(++m_id) + ",\"jsonrpc\":\"2.0\",\"result\":3}";
    }

private:
    long m_id = 0;
};
} // namespace

struct PeerCall::Private
{
    MemoryConnector connector;
    jsonrpc::Client client { connector, jsonrpc::JSONRPC_CLIENT_V2 };
    Json::Value params { Json::arrayValue };
    Private()
    {
        params.append(1);
        params.append(2);
    }
};

PeerCall::PeerCall()
    : d(new Private)
{
}

PeerCall::~PeerCall() = default;

double PeerCall::run(int iterations)
{
    double sum = 0;
    for (int i = 0; i < iterations; ++i)
        sum += d->client.CallMethod("add", d->params).asDouble();
    return sum;
}
