// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QUrl>

// Turns JSON text into an object and resolves JSON pointers and "$ref" chains inside it. Parsing
// comes first, since lookups walk the stored root and messages begin with the stored source name.
// Pointers are built with escapes that the lookup undoes, so one pointer serves both to report a
// place and to find it again. Following a reference decodes its fragment, looks the target up and
// repeats until a value without "$ref" is reached. Failures come back as false, those of parsing
// and following with a text in the caller's string.
bool Document::parse(const QByteArray &text, const QString &source, QString *error)
{
    m_source = source;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QByteArray before = text.left(parseError.offset);
        const int line = int(before.count('\n')) + 1;
        const int column = int(parseError.offset - (before.lastIndexOf('\n') + 1)) + 1;
        // One arg() for all: a source with %NN in it (a URL) stays as it is.
        *error = QStringLiteral("%1: line %2, column %3 (offset %4): %5")
                     .arg(source, QString::number(line), QString::number(column),
                         QString::number(parseError.offset), parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("%1: the document is no JSON object").arg(source);
        return false;
    }
    m_root = document.object();
    return true;
}

QString Document::message(const QString &pointer, const QString &what) const
{
    return QStringLiteral("%1: %2: %3")
        .arg(m_source, pointer.isEmpty() ? QStringLiteral("/") : pointer, what);
}

QString Document::child(const QString &pointer, const QString &key)
{
    QString escaped = key;
    // '~' goes first: the other way round, the '~' of a fresh "~1" would be escaped again, and
    // "a/b" would end as "a~01b".
    escaped.replace(QLatin1Char('~'), QLatin1String("~0"));
    escaped.replace(QLatin1Char('/'), QLatin1String("~1"));
    return pointer + QLatin1Char('/') + escaped;
}

QString Document::child(const QString &pointer, int index)
{
    return pointer + QLatin1Char('/') + QString::number(index);
}

bool Document::at(const QString &pointer, QJsonValue *out) const
{
    QJsonValue value = m_root;
    if (pointer.isEmpty()) {
        *out = value;
        return true;
    }
    if (!pointer.startsWith(QLatin1Char('/')))
        return false;
    const QStringList tokens = pointer.mid(1).split(QLatin1Char('/'));
    for (QString token : tokens) {
        // The reverse order of child(): "~01" stands for "~1", and undoing "~0" first would turn
        // it into "/".
        token.replace(QLatin1String("~1"), QLatin1String("/"));
        token.replace(QLatin1String("~0"), QLatin1String("~"));
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            if (!object.contains(token))
                return false;
            value = object.value(token);
        } else if (value.isArray()) {
            bool number = false;
            const int index = token.toInt(&number);
            const QJsonArray array = value.toArray();
            if (!number || index < 0 || index >= array.size())
                return false;
            value = array.at(index);
        } else {
            return false;
        }
    }
    *out = value;
    return true;
}

bool Document::follow(const Place &place, Place *out, QString *error) const
{
    Place current = place;
    // Holds decoded pointers, so two percent-encoded spellings of one target count as the same.
    // With A naming B and B naming A, a start at A sees B, then A, and stops when B comes again.
    QSet<QString> seen;
    while (current.value.isObject() && current.value.toObject().contains(QLatin1String("$ref"))) {
        const QString where = child(current.pointer, QStringLiteral("$ref"));
        const QJsonValue ref = current.value.toObject().value(QLatin1String("$ref"));
        if (!ref.isString()) {
            *error = message(where, QStringLiteral("a reference is a string"));
            return false;
        }
        const QString target = ref.toString();
        if (!target.startsWith(QLatin1Char('#'))) {
            *error = message(where,
                QStringLiteral("\"%1\" is outside the document; only references into it "
                               "(\"#/...\") are followed")
                    .arg(target));
            return false;
        }
        // A fragment is percent-encoded as a URI's is.
        const QString pointer = QUrl::fromPercentEncoding(target.mid(1).toUtf8());
        if (seen.contains(pointer)) {
            *error = message(where,
                QStringLiteral("\"%1\" is part of a cycle of references that defines nothing")
                    .arg(target));
            return false;
        }
        seen.insert(pointer);
        QJsonValue value;
        if (!at(pointer, &value)) {
            *error = message(where, QStringLiteral("\"%1\" refers to nothing").arg(target));
            return false;
        }
        // The target replaces the place, pointer included; members beside "$ref" are dropped.
        // References to one schema thus end at the same pointer, which SchemaTypes uses as its
        // key.
        current = { value, pointer };
    }
    *out = current;
    return true;
}
