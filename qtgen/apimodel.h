// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "document.h"
#include "identifiers.h"
#include "schematypes.h"

#include <QString>
#include <QVector>

#include <memory>

// What an OpenRPC document describes, in C++ terms: its methods with their params and results,
// the errors it names and the types of its schemas.
class ApiModel
{
public:
    enum ParamStructure { ByName, ByPosition, Either };

    struct Param
    {
        QString name; // in JSON
        QString identifier;
        int type = -1;
        bool required = false;
        QString description;
    };
    struct Method
    {
        QString name;
        QString identifier; // also the QML type's
        QString paramsFunction; // the source's function that writes its params
        QString summary;
        QString description;
        QVector<Param> params; // in the document's order
        int result = -1; // none: the method is only ever a notification
        ParamStructure structure = Either;
        bool deprecated = false;
    };
    struct ErrorConstant
    {
        QString name;
        qint64 code = 0;
        QString message;
    };

    explicit ApiModel(const Document &document);

    // Reads the document; false, with where and why in error.
    bool read(QString *error);

    QString title;
    QString version;
    QString description;
    QVector<Method> methods;
    QVector<ErrorConstant> errors;
    // The names of the namespace: types, the client classes, Errors.
    Identifiers::Scope namespaceScope;
    SchemaTypes types;

private:
    bool readMethod(const Document::Place &place, QString *error);
    bool readError(const Document::Place &place, QString *error);
    void nameMembers();

    const Document &m_document;
    Identifiers::Scope m_errorNames;
};
