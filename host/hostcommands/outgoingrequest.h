// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QVariant>

// What the connection hands its far side of an accepted Request: a copy, since the Request
// belongs to its sender and may be gone before the far side answers.
struct OutgoingRequest
{
    quint32 uid = 0;
    int id = 0;
    quint32 objectId = 0;
    QVariant command;
    QByteArray text;
    int tag = 0;
};
