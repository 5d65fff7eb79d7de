// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What a demo script may do to a far side that the demo simulates.
class FarSideControl
{
public:
    virtual ~FarSideControl() = default;

    virtual bool disconnectObject(const QString &name) = 0;
    virtual bool reconnectObject(const QString &name) = 0;
    virtual void dropLink() = 0;
    virtual void restoreLink() = 0;
};
