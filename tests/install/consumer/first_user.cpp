// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// A library of the program that uses one of the shared clients.
#include "shapes_api.h"

#include <jsonrpcqt/client.h>

bool firstUser(JsonRpc::Client &client)
{
    const Shapes::Client shapes(client.remoteObject(QStringLiteral("shapes")));
    return shapes.coloursAndWait().error().reason() == JsonRpc::Error::NotConnected;
}
