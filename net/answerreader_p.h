// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>

#include <optional>

// Reads the text of one answer with a result straight into the QVariants that
// QJsonDocument::fromJson() and QJsonValue::toVariant() make of it, with RapidJSON's reader and
// without Qt's JSON in between, which costs a large answer nearly twice the time. The values are
// the very ones Qt's reading gives, type for type; a text Qt might read otherwise (one that is
// no answer or has no result, invalid JSON, text Qt's parser is lenient with, a lone surrogate,
// a number at the edge of the range, a key twice in an object, deep nesting) is declined, for
// Qt's parser to read.
class JSONRPCNET_EXPORT AnswerReader
{
public:
    struct Read
    {
        // Every member, as QJsonObject::toVariantMap() gives them.
        QVariantMap members;
        // The answer as QJsonDocument reads it, but for its result, which is null: the small
        // members stay exactly as Qt reads them (an id past 2^53 on Qt 5, say).
        QJsonObject head;
    };

    static std::optional<Read> read(const QByteArray &text);
};
