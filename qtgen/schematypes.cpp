// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "schematypes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <vector>

namespace {
// Maps JSON schemas to C++ types kept in a table and named by their index there. typeOf() follows
// references, reuses what it has built for the same pointer and otherwise lets build() choose a
// type; build() comes back to typeOf() for items, alternatives and properties. A schema with no
// C++ type of its own becomes a variant with a note, whereas a broken one gives -1 and leaves its
// message in m_error. Once the schemas are read, nameMembers() names the fields and
// definitionOrder() sorts the structs. The latter also changes field types, so spell() gives a
// field's final type only after it.
QString describe(const QJsonObject &schema)
{
    const QString description = schema.value(QLatin1String("description")).toString();
    return description.isEmpty() ? schema.value(QLatin1String("title")).toString() : description;
}

// Accepts two spellings, the type "null" and an enum whose one value is null. A schema that is no
// object converts to an empty one and is not null.
bool isNullSchema(const QJsonValue &schema)
{
    const QJsonObject object = schema.toObject();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (type == QJsonValue(QStringLiteral("null")))
        return true;
    const QJsonArray values = object.value(QLatin1String("enum")).toArray();
    return values.size() == 1 && values.first().isNull();
}

// Only a direct member of a definitions object has a name: "/components/schemas/Pet" gives Pet,
// while "/components/schemas/Pet/properties/tag" gives an empty string, and typeOf() falls back on
// its hint.
QString nameOfDefinition(const QString &pointer)
{
    static const QRegularExpression definition(
        QStringLiteral("^/(?:components/schemas|definitions|\\$defs)/([^/]+)$"));
    const QRegularExpressionMatch match = definition.match(pointer);
    if (!match.hasMatch())
        return {};
    QString name = match.captured(1);
    // The order in which Document::at() undoes the escapes, "~1" before "~0".
    name.replace(QLatin1String("~1"), QLatin1String("/"));
    name.replace(QLatin1String("~0"), QLatin1String("~"));
    return name;
}
} // namespace

SchemaTypes::SchemaTypes(const Document &document, Identifiers::Scope &scope)
    : m_document(document)
    , m_scope(scope)
{
}

// Appends an entry on each call, so two strings have two indexes: compare kinds, not indexes, to
// see whether types are alike. Entries are not removed, which keeps handed-out indexes valid, but
// a reference into m_types may dangle after the call.
int SchemaTypes::make(Kind kind, int inner, int declaration, const QString &note)
{
    m_types.append({ kind, inner, declaration, note });
    return int(m_types.size()) - 1;
}

// Keeps the first error, the one nearest the cause; later ones are dropped.
bool SchemaTypes::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    return false;
}

// Keeps optionals from nesting: a property that is both nullable and not required is a single
// std::optional, and the two cases cannot be told apart by type.
int SchemaTypes::optionalOf(int type)
{
    const Kind kind = m_types.at(type).kind;
    // QVariant holds null itself.
    if (kind == Variant || kind == Optional || kind == Boxed)
        return type;
    return make(Optional, type);
}

int SchemaTypes::typeOf(const Document::Place &schema, const QString &hint)
{
    Document::Place target;
    QString error;
    if (!m_document.follow(schema, &target, &error)) {
        fail(error);
        return -1;
    }
    // Keyed by the pointer of the followed target, so references to one schema share one type.
    // Structs under construction are found here too, since buildStruct() enters them before their
    // members, and this lookup has to precede the m_building test for that to work.
    const auto known = m_byPointer.constFind(target.pointer);
    if (known != m_byPointer.cend())
        return *known;
    // Only structs may hold themselves, through a list or an optional.
    if (m_building.contains(target.pointer))
        return variant(QStringLiteral("a schema that holds itself other than as an object"));
    // Each level is a level of the call stack; a document is not trusted with all of it.
    if (m_building.size() >= MaxNesting) {
        fail(m_document.message(target.pointer,
            QStringLiteral("the schemas nest deeper than %1 levels").arg(MaxNesting)));
        return -1;
    }
    // A definition's own name beats the hint, so the type's name does not depend on which
    // reference is met first.
    const QString definition = nameOfDefinition(target.pointer);
    // Marks the schema for as long as build() runs. An array "Tree" whose items refer to "Tree"
    // finds itself here on the way down, and becomes a QList<QVariant>. The mark has to go
    // afterwards on failure as well, since the set's size is also the nesting depth.
    m_building.insert(target.pointer);
    const int type = build(target, definition.isEmpty() ? hint : definition);
    m_building.remove(target.pointer);
    if (type >= 0)
        m_byPointer.insert(target.pointer, type);
    return type;
}

// Tests the keywords in a fixed order: oneOf and anyOf, allOf, enum, then type. The first that
// decides returns, and the rest of the schema has no say in the type. A negative result means that
// fail() has been called.
int SchemaTypes::build(const Document::Place &place, const QString &hint)
{
    const QString &pointer = place.pointer;
    if (place.value.isBool())
        return variant(QStringLiteral("any value"));
    if (!place.value.isObject()) {
        fail(m_document.message(pointer, QStringLiteral("a schema is an object or a boolean")));
        return -1;
    }
    const QJsonObject schema = place.value.toObject();
    bool nullable = schema.value(QLatin1String("nullable")).toBool();
    QStringList types;
    const QJsonValue type = schema.value(QLatin1String("type"));
    if (type.isString())
        types.append(type.toString());
    // toArray() is empty for a single string, so this loop has work only if "type" is a list.
    for (const QJsonValue &each : type.toArray())
        types.append(each.toString());
    // The types ["string", "null"] leave "string" with nullable set, which ends as
    // std::optional<QString>.
    if (types.removeAll(QStringLiteral("null")) > 0)
        nullable = true;
    // Captures nullable by reference, because null alternatives and null enum values found further
    // down still set it. A failed index passes through unwrapped, as optionalOf() would look it up
    // in the table.
    const auto result
        = [&](int built) { return built >= 0 && nullable ? optionalOf(built) : built; };

    for (const QLatin1String key : { QLatin1String("oneOf"), QLatin1String("anyOf") }) {
        const QJsonArray alternatives = schema.value(key).toArray();
        if (alternatives.isEmpty())
            continue;
        const QString list = Document::child(pointer, key);
        QVector<int> shapes;
        for (int i = 0; i < alternatives.size(); ++i) {
            Document::Place alternative;
            QString error;
            if (!m_document.follow(
                    { alternatives.at(i), Document::child(list, i) }, &alternative, &error)) {
                fail(error);
                return -1;
            }
            // Looks at the followed value, so a reference to a null schema counts as null too.
            if (isNullSchema(alternative.value))
                nullable = true;
            else
                shapes.append(i);
        }
        // One shape beside null is that shape made optional: a reference to Pet and a null type
        // give std::optional<Pet>. The unfollowed alternative is passed on, and typeOf() follows
        // it again to find the shared type.
        if (shapes.size() == 1)
            return result(typeOf(
                { alternatives.at(shapes.first()), Document::child(list, shapes.first()) }, hint));
        // Null alternatives are not in the count: two objects and a null are reported as 2 shapes.
        return variant(QStringLiteral("%1 of %2 shapes").arg(key).arg(shapes.size()));
    }

    const QJsonArray allOf = schema.value(QLatin1String("allOf")).toArray();
    if (!allOf.isEmpty()) {
        const QString list = Document::child(pointer, QStringLiteral("allOf"));
        // A single entry without properties beside it is only a wrapper, so it yields the entry's
        // own type and no new struct.
        if (allOf.size() == 1 && !schema.contains(QLatin1String("properties")))
            return result(typeOf({ allOf.first(), Document::child(list, 0) }, hint));
        // All of several objects is one object with the properties of each.
        QVector<QPair<QString, Document::Place>> properties;
        // The union over the parts: a name that one part requires is required in the struct,
        // whichever part declares the property.
        QSet<QString> required;
        QVector<Document::Place> parts;
        for (int i = 0; i < allOf.size(); ++i) {
            Document::Place part;
            QString error;
            if (!m_document.follow({ allOf.at(i), Document::child(list, i) }, &part, &error)) {
                fail(error);
                return -1;
            }
            parts.append(part);
        }
        // The schema itself comes last, so its own properties replace those of the same name from
        // the entries.
        parts.append(place);
        for (const Document::Place &part : qAsConst(parts)) {
            const QJsonObject object = part.value.toObject();
            const QJsonObject own = object.value(QLatin1String("properties")).toObject();
            const QString ownType = object.value(QLatin1String("type")).toString();
            // A part that names another type and has no properties, such as a plain string, cannot
            // be merged into a struct.
            if (own.isEmpty() && !(ownType.isEmpty() || ownType == QLatin1String("object")))
                return variant(QStringLiteral("allOf of what is no object"));
            // The schema itself is among the parts and does have an allOf, hence the comparison of
            // pointers.
            if (object.contains(QLatin1String("allOf")) && part.pointer != pointer)
                return variant(QStringLiteral("allOf of nested allOf"));
            const QString ownPointer = Document::child(part.pointer, QStringLiteral("properties"));
            for (auto it = own.begin(); it != own.end(); ++it) {
                // A repeated property takes the later schema but keeps its first position. Parts
                // with {id, name} and {name, tag} give id, name, tag, where name has the second
                // part's schema.
                const auto same = std::find_if(properties.begin(), properties.end(),
                    [&](const auto &property) { return property.first == it.key(); });
                const Document::Place property { it.value(),
                    Document::child(ownPointer, it.key()) };
                if (same != properties.end())
                    same->second = property;
                else
                    properties.append({ it.key(), property });
            }
            for (const QJsonValue &name : object.value(QLatin1String("required")).toArray())
                required.insert(name.toString());
        }
        if (properties.isEmpty())
            return variant(QStringLiteral("allOf without properties"));
        return result(buildStruct(pointer, hint, describe(schema), properties, required));
    }

    const QJsonArray values = schema.value(QLatin1String("enum")).toArray();
    // Only strings, with or without null, make an enum type: ["a", "b", null] gives the
    // enumerators A and B in an optional. Values such as [1, 2] fall through, and the schema's
    // "type" decides.
    if (!values.isEmpty()) {
        QStringList strings;
        bool onlyStrings = true;
        for (const QJsonValue &value : values) {
            if (value.isNull())
                nullable = true;
            else if (value.isString())
                strings.append(value.toString());
            else
                onlyStrings = false;
        }
        // Has to precede the naming: a string listed twice would otherwise get a second, numbered
        // enumerator.
        strings.removeDuplicates();
        if (onlyStrings && !strings.isEmpty()) {
            EnumType declaration;
            declaration.name = m_scope.take(Identifiers::pascal(hint));
            declaration.description = describe(schema);
            declaration.strings = strings;
            // A scope without an outer one, so enumerators may share names with types. It still
            // separates strings that are spelled alike: "in-progress" and "in_progress" become
            // InProgress and InProgress2. Names and strings correspond by position.
            Identifiers::Scope enumerators;
            for (const QString &string : qAsConst(strings))
                declaration.enumerators.append(enumerators.take(Identifiers::pascal(string)));
            m_enums.append(declaration);
            return result(make(Enum, -1, int(m_enums.size()) - 1));
        }
    }

    if (types.size() > 1)
        return variant(QStringLiteral("one of the types %1").arg(types.join(QLatin1String(", "))));
    QString kind = types.value(0);
    // Without a type, the kind is inferred from the keywords present, "properties" before "items"
    // before a string "const".
    if (kind.isEmpty()) {
        if (schema.contains(QLatin1String("properties")))
            kind = QStringLiteral("object");
        else if (schema.contains(QLatin1String("items")))
            kind = QStringLiteral("array");
        else if (schema.value(QLatin1String("const")).isString())
            kind = QStringLiteral("string");
        else
            return variant(QStringLiteral("any value"));
    }
    if (kind == QLatin1String("string"))
        return result(make(String));
    if (kind == QLatin1String("integer"))
        return result(make(Integer));
    if (kind == QLatin1String("number"))
        return result(make(Number));
    if (kind == QLatin1String("boolean"))
        return result(make(Bool));
    if (kind == QLatin1String("null"))
        return variant(QStringLiteral("always null"));
    if (kind == QLatin1String("array")) {
        const QJsonValue items = schema.value(QLatin1String("items"));
        if (items.isArray())
            return result(variant(QStringLiteral("a tuple")));
        if (items.isUndefined())
            return result(make(List, variant(QStringLiteral("any value"))));
        // The hint for an unnamed item type grows from its list's: the items of a definition
        // "Pets" become PetsItem unless they refer to a definition.
        const int item = typeOf({ items, Document::child(pointer, QStringLiteral("items")) },
            hint + QLatin1String("Item"));
        // A failed item must not become the inner index of a list, where spell() would look it up.
        return item < 0 ? -1 : result(make(List, item));
    }
    if (kind == QLatin1String("object")) {
        const QJsonObject own = schema.value(QLatin1String("properties")).toObject();
        const QJsonValue additional = schema.value(QLatin1String("additionalProperties"));
        // Without named properties there is nothing to make fields of, whatever
        // additionalProperties says.
        if (own.isEmpty())
            return variant(QStringLiteral("an object of any members"));
        // A struct has fields for the named properties only. If additionalProperties is false or
        // absent, the schema goes on to become a struct.
        if (additional.isObject() || additional == QJsonValue(true))
            return variant(QStringLiteral("an object of additional properties besides named ones"));
        QVector<QPair<QString, Document::Place>> properties;
        const QString ownPointer = Document::child(pointer, QStringLiteral("properties"));
        for (auto it = own.begin(); it != own.end(); ++it)
            properties.append({ it.key(), { it.value(), Document::child(ownPointer, it.key()) } });
        QSet<QString> required;
        for (const QJsonValue &name : schema.value(QLatin1String("required")).toArray())
            required.insert(name.toString());
        return result(buildStruct(pointer, hint, describe(schema), properties, required));
    }
    return variant(QStringLiteral("of the type \"%1\"").arg(kind));
}

// Reserves the struct's name and index first and fills in its fields last. Building a member may
// append further structs and move the elements of m_structs, so the struct is reached by index and
// no reference to it is held across typeOf().
int SchemaTypes::buildStruct(const QString &pointer, const QString &hint,
    const QString &description, const QVector<QPair<QString, Document::Place>> &properties,
    const QSet<QString> &required)
{
    const int index = int(m_structs.size());
    m_structs.append({ m_scope.take(Identifiers::pascal(hint)), description, {} });
    const int type = make(Struct, -1, index);
    // Known before its members, which may hold it.
    m_byPointer.insert(pointer, type);
    // A copy, for the same reason: it is used in the loop while m_structs may grow.
    const QString name = m_structs.at(index).name;
    QVector<Field> fields;
    for (const auto &property : properties) {
        Field field;
        field.key = property.first;
        field.required = required.contains(property.first);
        // An inline object under "owner" in Pet is named PetOwner; one that refers to a definition
        // takes that definition's name.
        field.type = typeOf(property.second, name + Identifiers::pascal(property.first));
        if (field.type < 0)
            return -1;
        if (!field.required)
            field.type = optionalOf(field.type);
        Document::Place target;
        QString error;
        // Takes the description from the followed target, so one written beside a "$ref" is not
        // used. The error can be ignored, as typeOf() has already followed the same place.
        if (m_document.follow(property.second, &target, &error))
            field.description = describe(target.value.toObject());
        fields.append(field);
    }
    m_structs[index].fields = fields;
    return type;
}

// A pass of its own, to be run after the schemas are read: a member must avoid the names of types,
// and m_scope has them all only then.
void SchemaTypes::nameMembers()
{
    for (StructType &declaration : m_structs) {
        // Members named as a type would change what the type's name means in the struct.
        Identifiers::Scope members(&m_scope);
        for (Field &field : declaration.fields)
            field.member = members.take(Identifiers::plain(field.key));
        // A second loop, so that members get their names before accessors do. A list "tags" has
        // the accessor qmlTags, but if the document has a member "qmlTags" too, that keeps its
        // name and the accessor becomes qmlTags2.
        for (Field &field : declaration.fields) {
            if (!isPlain(field.type))
                field.accessor
                    = members.take(QLatin1String("qml") + Identifiers::pascal(field.member));
        }
    }
}

// Optionals of plain types are not plain, so an optional bool gets an accessor in nameMembers() as
// well. A kind not listed here counts as not plain.
bool SchemaTypes::isPlain(int type) const
{
    switch (m_types.at(type).kind) {
    case Variant:
    case Bool:
    case Integer:
    case Number:
    case String:
        return true;
    default:
        return false;
    }
}

// Spells from the outside in by recursion: an optional list of integers is
// std::optional<QList<qint64>>.
QString SchemaTypes::spell(int index) const
{
    const Type &type = m_types.at(index);
    switch (type.kind) {
    case Variant:
        return QStringLiteral("QVariant");
    case Bool:
        return QStringLiteral("bool");
    case Integer:
        return QStringLiteral("qint64");
    case Number:
        return QStringLiteral("double");
    case String:
        return QStringLiteral("QString");
    case List:
        return QStringLiteral("QList<%1>").arg(spell(type.inner));
    case Optional:
        return QStringLiteral("std::optional<%1>").arg(spell(type.inner));
    case Boxed:
        return QStringLiteral("JsonRpc::Boxed<%1>").arg(spell(type.inner));
    case Struct:
        return m_structs.at(type.declaration).name;
    case Enum:
        return m_enums.at(type.declaration).name;
    }
    return {};
}

// Gives the struct that must be defined before its holder, or -1. Lists and boxes give -1, so they
// impose no order and end a cycle.
int SchemaTypes::byValueStruct(int index) const
{
    const Type &type = m_types.at(index);
    if (type.kind == Struct)
        return type.declaration;
    if (type.kind == Optional && m_types.at(type.inner).kind == Struct)
        return m_types.at(type.inner).declaration;
    return -1;
}

// Lists the structs so that one held by value comes before its holder, and boxes the fields that
// would close a cycle. If A holds B and B holds A, the walk starts at A, enters B, finds A
// unfinished and makes B's field a Boxed<A>; the order is B, A.
QVector<int> SchemaTypes::definitionOrder()
{
    // Depth first, on a stack of its own: a document may chain structs deeper than the call
    // stack goes.
    struct Visit
    {
        int structIndex;
        int field; // the next to look at
    };
    QVector<int> state(m_structs.size(), 0); // not seen, being defined, defined
    QVector<int> order;
    std::vector<Visit> stack;
    // Starts from each struct not yet visited, so those that no other struct holds are listed too.
    for (int root = 0; root < int(m_structs.size()); ++root) {
        if (state.at(root) != 0)
            continue;
        state[root] = 1;
        stack.push_back({ root, 0 });
        while (!stack.empty()) {
            const int index = stack.back().structIndex;
            QVector<Field> &fields = m_structs[index].fields;
            // With the fields exhausted, the structs held by value are already in the order, and
            // this one can follow them.
            if (stack.back().field == int(fields.size())) {
                state[index] = 2;
                order.append(index);
                stack.pop_back();
                continue;
            }
            // Advances before anything is pushed, so the walk resumes at the next field when it
            // returns to this struct. The new entry may move the stack's elements, which is why
            // back() is read afresh in each round.
            Field &field = fields[stack.back().field++];
            const int held = byValueStruct(field.type);
            if (held < 0)
                continue;
            if (state.at(held) == 1) {
                // It is being defined: only a pointer can hold it.
                const Type &type = m_types.at(field.type);
                // Copied before make() appends to m_types, which may move the entries and leave
                // the reference above dangling; nonNull is set after that call.
                const bool nullable = type.kind == Optional;
                // Unwraps an optional first: std::optional<Node> becomes Boxed<Node>, not a box
                // around an optional.
                field.type = make(Boxed, nullable ? type.inner : field.type);
                // A box holds null; the schema may not.
                field.nonNull = !nullable;
            } else if (state.at(held) == 0) {
                // Marked as it is pushed, so a field leading back to it is recognised as a cycle.
                // A struct in state 2 needs nothing, since it is already in the order.
                state[held] = 1;
                stack.push_back({ held, 0 });
            }
        }
    }
    return order;
}
