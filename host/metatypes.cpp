// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <hostcommands/connectionstate.h>
#include <hostcommands/message.h>

#include <QMetaType>

// Registered when the library loads, under the names the connection's signals spell, so that
// queued connections (across threads too) can carry them.
static void registerHostMetaTypes()
{
    qRegisterMetaType<Tarvik::Command::Message>("Tarvik::Command::Message");
    qRegisterMetaType<Tarvik::Connection::State>("Tarvik::Connection::State");
}
Q_CONSTRUCTOR_FUNCTION(registerHostMetaTypes)
