// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>

#include <QByteArray>
#include <QVariant>

// Qt 5's JSON holds every number as a double, so an integer past 2^53 comes out of it rounded:
// 9007199254740993 is read as 9007199254740992. The client's own calls read such answers again
// here, where those integers stay exact.
namespace WideIntegers {
// Whether the text may hold an integer Qt 5 rounds: a run of sixteen digits or more.
JSONRPCNET_EXPORT bool mayHold(const QByteArray &text);
// The JSON text's value as QJsonDocument::fromJson() and toVariant() make it on Qt 5, but with
// each integer past 2^53 that a qint64 holds as a qint64; invalid for a text that is no JSON.
JSONRPCNET_EXPORT QVariant read(const QByteArray &text);
} // namespace WideIntegers
