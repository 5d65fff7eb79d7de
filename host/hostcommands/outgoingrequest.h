// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QVariant>

/// What the connection hands its far side of an accepted Request: a copy, since the Request
/// belongs to its sender and may be gone before the far side answers.
struct OutgoingRequest
{
    quint32 uid = 0; ///< Request::uid(), which the answer's Message names
    int id = 0; ///< Request::id()
    quint32 objectId = 0; ///< the remote object the request is for
    QVariant command; ///< Request::command()
    QByteArray text; ///< the request's JSON text, from Request::data()
    int tag = 0; ///< the protocol tag
};
