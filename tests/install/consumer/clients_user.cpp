// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// Links a library of two generated clients, which another library of the program links too:
// the program has one copy of each, and builds.
#include "hostile_api.h"
#include "shapes_api.h"

#include <jsonrpcqt/client.h>

#include <QCoreApplication>

#include <cstdio>

bool firstUser(JsonRpc::Client &client);

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    JsonRpc::Client client;
    const Shapes::Client shapes(client.remoteObject(QStringLiteral("shapes")));
    const Hostile::Client hostile(client.remoteObject(QStringLiteral("hostile")));
    // Neither is connected: each call ends at once, as a reply does.
    const bool ended = shapes.addAndWait(1, 2).isError() && hostile.getItemAndWait(1).isError();
    const bool linked = firstUser(client);
    std::printf("%s\n", ended && linked ? "clients linked" : "clients not linked");
    return ended && linked ? 0 : 1;
}
