// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A JSON document and the places in it: JSON pointers ("/methods/0/result"), and the "$ref"s
// that name them ("#/components/schemas/Pet").
class Document
{
public:
    // A value and where it is.
    struct Place
    {
        QJsonValue value;
        QString pointer;
    };

    // Reads the text, named source in messages; false, with where and why in error, for text
    // that is no JSON object.
    bool parse(const QByteArray &text, const QString &source, QString *error);

    QJsonObject root() const { return m_root; }
    // "source: /pointer: message", for messages about a place.
    QString message(const QString &pointer, const QString &what) const;

    // The value, or the value its "$ref" names, and that one's if it is a reference again;
    // false, with why in error, for a reference to nowhere, or references that only name each
    // other.
    bool follow(const Place &place, Place *out, QString *error) const;

    static QString child(const QString &pointer, const QString &key);
    static QString child(const QString &pointer, int index);

private:
    bool at(const QString &pointer, QJsonValue *out) const;

    QJsonObject m_root;
    QString m_source;
};
