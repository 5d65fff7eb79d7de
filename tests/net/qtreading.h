// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "answerreader_p.h"
#include "samevariant.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

// How what the answer reader read of the text differs from Qt's own reading of it: nothing, or
// what differs. Its members must be Qt's type for type, its head Qt's with the result null.
inline QString differenceFromQt(const QByteArray &text, const AnswerReader::Read &read)
{
    QJsonParseError error;
    QJsonObject expected = QJsonDocument::fromJson(text, &error).object();
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("read a text that Qt refuses: ") + error.errorString();
    QString difference;
    const auto compare = [&difference](const char *what, const QVariant &made, const QVariant &qt) {
        if (!sameVariant(made, qt))
            QDebug(&difference) << what << made << "against Qt's" << qt;
    };
    compare("members", read.members, expected.toVariantMap());
    expected.insert(QStringLiteral("result"), QJsonValue::Null);
    compare("head", read.head.toVariantMap(), expected.toVariantMap());
    return difference;
}
