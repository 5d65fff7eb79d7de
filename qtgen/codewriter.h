// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "apimodel.h"

#include <QString>

// Writes the C++ of a document's model: a header and a source, which moc reads too.
class CodeWriter
{
public:
    struct Options
    {
        QString nameSpace;
        QString qmlUri; // none: no QML type
        bool qmlModule = false; // registered by the QML module it is built into
        QString stem; // of the files' names
        QString source; // the document's name, for the first line
    };

    CodeWriter(ApiModel &model, const Options &options);

    QString header();
    QString source();

private:
    void writeEnum(QString &out, const SchemaTypes::EnumType &declaration) const;
    void writeStruct(QString &out, const SchemaTypes::StructType &declaration) const;
    void writeClient(QString &out) const;
    void writeQmlClient(QString &out) const;
    QString paramList(const ApiModel::Method &method, bool defaults) const;
    QString argumentList(const ApiModel::Method &method) const;
    QString paramType(int type) const;
    QString qmlTypeName() const;
    // Why a type is QVariant, for a comment; empty for a type of its own.
    QString anyValueNote(int type) const;
    void writeParamsFunction(QString &out, const ApiModel::Method &method) const;
    void writeQmlMethod(QString &out, const ApiModel::Method &method) const;

    ApiModel &m_model;
    const Options m_options;
    QVector<int> m_order;
};
