// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "document.h"
#include "identifiers.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>

// The C++ types of a document's JSON schemas: built-in ones, lists and optionals of them, a
// struct for each object schema with properties and an enum for each of strings, and QVariant
// for what has no faithful C++ type.
class SchemaTypes
{
public:
    enum Kind { Variant, Bool, Integer, Number, String, List, Optional, Boxed, Struct, Enum };

    struct Type
    {
        Kind kind = Variant;
        int inner = -1; // of a List, Optional, Boxed
        int declaration = -1; // of a Struct or Enum
        QString note; // why a Variant is one
    };
    struct Field
    {
        QString key; // in JSON
        QString member;
        QString accessor; // for QML, where the member's type is none that QML reads
        int type = -1;
        bool required = false;
        bool nonNull = false; // of a type that holds null, where the schema allows none
        QString description;
    };
    struct StructType
    {
        QString name;
        QString description;
        QVector<Field> fields;
    };
    struct EnumType
    {
        QString name;
        QString description;
        QStringList strings;
        QStringList enumerators;
    };

    SchemaTypes(const Document &document, Identifiers::Scope &scope);

    // The type of the schema at the place, named after the hint where it needs a name; -1,
    // with why in error(), for a schema that cannot be read.
    int typeOf(const Document::Place &schema, const QString &hint);
    // QVariant, for any JSON value, saying why in its comments.
    int anyValue(const QString &note) { return variant(note); }
    // The same type, or an optional of it where that can be told from a value of it.
    int optionalOf(int type);
    QString error() const { return m_error; }

    // How deep schemas may nest inside one another.
    static constexpr int MaxNesting = 256;

    QString spell(int type) const;
    const Type &type(int type) const { return m_types.at(type); }
    // Whether a field of the type is one that QML reads as it is.
    bool isPlain(int type) const;
    const QVector<StructType> &structs() const { return m_structs; }
    const QVector<EnumType> &enums() const { return m_enums; }

    // Names the members of the structs, once all types are known, none as a type.
    void nameMembers();
    // The structs in an order that defines each before any that holds it by value. A member
    // that holds a struct whose definition it is part of becomes JsonRpc::Boxed.
    QVector<int> definitionOrder();

private:
    int build(const Document::Place &schema, const QString &hint);
    int buildStruct(const QString &pointer, const QString &hint, const QString &description,
        const QVector<QPair<QString, Document::Place>> &properties, const QSet<QString> &required);
    int make(Kind kind, int inner = -1, int declaration = -1, const QString &note = {});
    int variant(const QString &note) { return make(Variant, -1, -1, note); }
    bool fail(const QString &error);
    int byValueStruct(int type) const;

    const Document &m_document;
    Identifiers::Scope &m_scope;
    QVector<Type> m_types;
    QVector<StructType> m_structs;
    QVector<EnumType> m_enums;
    QHash<QString, int> m_byPointer;
    QSet<QString> m_building;
    QString m_error;
};
