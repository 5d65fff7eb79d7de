// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include <hostcommands/request.h>
#include "uidallocator_p.h"

namespace {
// Gives each request its uid from one shared counter, starting at 1, and fixes its other fields at
// construction, so they can't change later.
UidAllocator uidAllocator;
}

Request::Request(
    int id, int objectId, const QVariant &command, const QVariant &data, int tag, QObject *parent)
    : QObject(parent)
    , m_uid(uidAllocator.next())
    , m_id(id)
    , m_objectId(objectId)
    , m_command(command)
    , m_data(data)
    , m_tag(tag)
{
}

Request::~Request() = default;
