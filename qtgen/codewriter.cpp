// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "codewriter.h"

#include <limits>

namespace {
// A string as the content of a UTF-16 literal (u"", which QStringLiteral makes): escaped,
// control characters in octal, and what is beyond ASCII as the character it is (\u, \U), so
// that the literal holds exactly the text. A lone surrogate, which no character names, is its
// code unit in hex, the literal cut after it so that no digit that follows is read as its.
QString escaped(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit == u'"' || unit == u'\\' || unit == u'?') {
            out += QLatin1Char('\\') + QChar(unit);
        } else if (unit >= 0x20 && unit < 0x7f) {
            out += QChar(unit);
        } else if (unit < 0x80) {
            out += QStringLiteral("\\%1").arg(int(unit), 3, 8, QLatin1Char('0'));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate()) {
            out += QStringLiteral("\\U%1").arg(
                QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()), 8, 16, QLatin1Char('0'));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            out += QStringLiteral("\\x%1\"\"").arg(int(unit), 4, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(int(unit), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

QString literal(const QString &text)
{
    return QStringLiteral("QStringLiteral(\"%1\")").arg(escaped(text));
}

// Doc comment lines at the indent. Nothing of a document's text may go on into code: control
// characters become spaces, a line ends in neither white space nor '\' (which would splice the
// next line in), and "??" is cut apart ("??/" is a trigraph of '\').
QString comment(const QString &indent, const QStringList &paragraphs)
{
    QString out;
    for (const QString &paragraph : paragraphs) {
        if (paragraph.trimmed().isEmpty())
            continue;
        if (!out.isEmpty())
            out += indent + QLatin1String("///\n");
        const QStringList lines = paragraph.split(QLatin1Char('\n'));
        for (QString line : lines) {
            for (QChar &c : line) {
                if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
                    || c == QChar::ParagraphSeparator)
                    c = QLatin1Char(' ');
            }
            while (line.contains(QLatin1String("??")))
                line.replace(QLatin1String("??"), QLatin1String("? ?"));
            while (!line.isEmpty()
                && (line.endsWith(QLatin1Char('\\')) || line.at(line.size() - 1).isSpace()))
                line.chop(1);
            out += indent + QLatin1String("///");
            if (!line.isEmpty())
                out += QLatin1Char(' ') + line;
            out += QLatin1Char('\n');
        }
    }
    return out;
}

QString boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A statement that writes a member of an object, or a param of an object of params.
QString writeMember(const QString &object, const QString &key, bool required, const QString &value)
{
    return QStringLiteral("    JsonRpc::Values::writeMember(%1, %2, %3, %4);\n")
        .arg(object, literal(key), boolean(required), value);
}

// A QML method's arguments: the params as script values, and the callback unless the method is
// a notification; and one more, so that one argument too many is seen, not dropped.
QStringList qmlArguments(const ApiModel::Method &method)
{
    QStringList arguments;
    const int count = int(method.params.size()) + (method.result < 0 ? 0 : 1) + 1;
    for (int i = 0; i < count; ++i)
        arguments.append(QStringLiteral("a%1").arg(i));
    return arguments;
}

bool byValue(SchemaTypes::Kind kind)
{
    return kind == SchemaTypes::Bool || kind == SchemaTypes::Integer || kind == SchemaTypes::Number
        || kind == SchemaTypes::Enum;
}
} // namespace

CodeWriter::CodeWriter(ApiModel &model, const Options &options)
    : m_model(model)
    , m_options(options)
    , m_order(model.types.definitionOrder())
{
}

QString CodeWriter::anyValueNote(int type) const
{
    // A list or an optional of what has no faithful type says so of its items.
    const SchemaTypes &types = m_model.types;
    while (types.type(type).inner >= 0)
        type = types.type(type).inner;
    const SchemaTypes::Type &held = types.type(type);
    if (held.kind != SchemaTypes::Variant || held.note.isEmpty())
        return {};
    return QStringLiteral("Any JSON value: the schema has no faithful C++ type (%1).")
        .arg(held.note);
}

QString CodeWriter::qmlTypeName() const
{
    // QML's types begin with a capital letter.
    return Identifiers::upperFirst(m_options.nameSpace);
}

QString CodeWriter::paramType(int type) const
{
    const QString spelled = m_model.types.spell(type);
    return byValue(m_model.types.type(type).kind) ? spelled
                                                  : QStringLiteral("const %1 &").arg(spelled);
}

QString CodeWriter::paramList(const ApiModel::Method &method, bool defaults) const
{
    // In the document's order, so that a param turning required reorders no call; the
    // optional ones after the last required one may be left out.
    int lastRequired = -1;
    for (int i = 0; i < int(method.params.size()); ++i) {
        if (method.params.at(i).required)
            lastRequired = i;
    }
    QStringList list;
    for (int i = 0; i < int(method.params.size()); ++i) {
        const ApiModel::Param &param = method.params.at(i);
        QString each = paramType(param.type);
        if (!each.endsWith(QLatin1Char('&')))
            each += QLatin1Char(' ');
        each += param.identifier;
        if (defaults && i > lastRequired)
            each += QLatin1String(" = {}");
        list.append(each);
    }
    return list.join(QLatin1String(", "));
}

QString CodeWriter::argumentList(const ApiModel::Method &method) const
{
    QStringList list;
    for (const ApiModel::Param &param : method.params)
        list.append(param.identifier);
    return list.join(QLatin1String(", "));
}

void CodeWriter::writeEnum(QString &out, const SchemaTypes::EnumType &declaration) const
{
    QStringList strings;
    for (const QString &string : declaration.strings)
        strings.append(QLatin1Char('"') + string + QLatin1Char('"'));
    out += comment({},
        { declaration.description,
            QStringLiteral("In JSON one of the strings %1.")
                .arg(strings.join(QLatin1String(", "))) });
    out += QStringLiteral("enum class %1 {\n").arg(declaration.name);
    for (const QString &enumerator : declaration.enumerators)
        out += QStringLiteral("    %1,\n").arg(enumerator);
    out += QStringLiteral("};\nQ_ENUM_NS(%1)\n").arg(declaration.name);
    out += QStringLiteral("bool jsonRpcRead(const QVariant &value, %1 &out, JsonRpc::ReadFailure "
                          "&failure);\nQVariant jsonRpcWrite(%1 value);\n"
                          "constexpr bool jsonRpcReadsAnywhere(const %1 *) { return true; }\n\n")
               .arg(declaration.name);
}

void CodeWriter::writeStruct(QString &out, const SchemaTypes::StructType &declaration) const
{
    const SchemaTypes &types = m_model.types;
    out += comment({},
        { declaration.description,
            QStringLiteral(
                "Read from JSON with JsonRpc::fromVariant<%1>() or fromJson(), written with "
                "JsonRpc::toVariant() or toJson(). QML reads its properties; those of "
                "other than plain types as JSON values.")
                .arg(declaration.name) });
    out += QStringLiteral("struct %1\n{\n    Q_GADGET\n").arg(declaration.name);
    for (const SchemaTypes::Field &field : declaration.fields) {
        if (field.accessor.isEmpty())
            out += QStringLiteral("    Q_PROPERTY(%1 %2 MEMBER %2)\n")
                       .arg(types.spell(field.type), field.member);
        else
            out += QStringLiteral("    Q_PROPERTY(QVariant %1 READ %2)\n")
                       .arg(field.member, field.accessor);
    }
    out += QLatin1String("\npublic:\n");
    for (const SchemaTypes::Field &field : declaration.fields) {
        QStringList notes { field.description };
        if (field.key != field.member)
            notes.append(QStringLiteral("In JSON \"%1\".").arg(field.key));
        const SchemaTypes::Type &type = types.type(field.type);
        notes.append(anyValueNote(field.type));
        if (field.required && type.kind == SchemaTypes::Optional)
            notes.append(QStringLiteral("Required, and may be null."));
        out += comment(QStringLiteral("    "), notes);
        out += QStringLiteral("    %1 %2 {};\n").arg(types.spell(field.type), field.member);
    }
    for (const SchemaTypes::Field &field : declaration.fields) {
        if (!field.accessor.isEmpty())
            out += QStringLiteral("    QVariant %1() const { return JsonRpc::toVariant(%2); }\n")
                       .arg(field.accessor, field.member);
    }
    out += QLatin1String("};\n");
    out += QStringLiteral("bool jsonRpcRead(const QVariant &value, %1 &out, JsonRpc::ReadFailure "
                          "&failure);\nQVariant jsonRpcWrite(const %1 &value);\n"
                          "constexpr bool jsonRpcReadsAnywhere(const %1 *) { return true; }\n\n")
               .arg(declaration.name);
}

void CodeWriter::writeClient(QString &out) const
{
    const SchemaTypes &types = m_model.types;
    QStringList about { m_model.title
            + (m_model.version.isEmpty() ? QString()
                                         : QStringLiteral(", version ") + m_model.version),
        m_model.description,
        QStringLiteral("Calls the methods of the remote object given, which outlives it. Each "
                       "method's reply ends as JsonRpc::Reply does, and with "
                       "JsonRpc::Error::BadResult for a result of another shape than the "
                       "document gives it.") };
    out += comment({}, about);
    out += QLatin1String(
        "class Client\n{\npublic:\n"
        "    explicit Client(JsonRpc::RemoteObject *object)\n"
        "        : m_object(object)\n    {\n    }\n\n"
        "    JsonRpc::RemoteObject *remoteObject() const { return m_object; }\n"
        "    /// The time-out of each call in ms; negative, the default, leaves it "
        "to the client.\n"
        "    void setTimeout(int timeoutMs) { m_timeout = timeoutMs; }\n"
        "    int timeout() const { return m_timeout; }\n");
    for (const ApiModel::Method &method : m_model.methods) {
        QStringList notes { method.summary, method.description };
        if (method.identifier != method.name
            && !method.identifier.startsWith(QLatin1String("notify")))
            notes.append(QStringLiteral("The method \"%1\".").arg(method.name));
        for (const ApiModel::Param &param : method.params) {
            QString note = param.description;
            const QString unfaithful = anyValueNote(param.type);
            if (!unfaithful.isEmpty())
                note += (note.isEmpty() ? QString() : QStringLiteral(" ")) + unfaithful;
            if (!note.isEmpty())
                notes.append(QStringLiteral("%1: %2").arg(param.identifier, note));
        }
        if (method.result >= 0 && !anyValueNote(method.result).isEmpty())
            notes.append(QStringLiteral("The result: %1").arg(anyValueNote(method.result)));
        if (method.deprecated)
            notes.append(QStringLiteral("Deprecated."));
        out += QLatin1Char('\n');
        if (method.result < 0) {
            notes.prepend(QStringLiteral("Sends the notification \"%1\"; false when the object is "
                                         "not connected.")
                              .arg(method.name));
            out += comment(QStringLiteral("    "), notes);
            out += QStringLiteral("    bool %1(%2) const;\n")
                       .arg(method.identifier, paramList(method, true));
            continue;
        }
        const QString result = types.spell(method.result);
        out += comment(QStringLiteral("    "), notes);
        out += QStringLiteral("    JsonRpc::TypedReply<%1> *%2(%3) const;\n")
                   .arg(result, method.identifier, paramList(method, true));
        out += QStringLiteral("    /// %1(), waiting in a nested event loop for the end.\n")
                   .arg(method.identifier);
        out += QStringLiteral("    JsonRpc::TypedResult<%1> %2AndWait(%3) const;\n")
                   .arg(result, method.identifier, paramList(method, true));
    }
    out += QLatin1String("\nprivate:\n    JsonRpc::RemoteObject *m_object;\n"
                         "    int m_timeout = -1;\n};\n\n");
}

void CodeWriter::writeQmlClient(QString &out) const
{
    out += comment({},
        { QStringLiteral(
            "The QML type %1 of import %2 1.0: bound to a remote object by client (a JsonRpcClient "
            "or a JsonRpc::Client) and name, as RemoteObject is. Each method takes the params in "
            "the document's order, fewer where the last ones are optional, and then "
            "callback(result, error), as RemoteObject.call() does, or without one returns a "
            "Promise; "
            "notifications return whether they went out.")
                .arg(qmlTypeName(), m_options.qmlUri) });
    out += QStringLiteral("class QmlClient : public JsonRpc::RemoteObjectBinding\n{\n"
                          "    Q_OBJECT\n    QML_NAMED_ELEMENT(%1)\n")
               .arg(qmlTypeName());
    // Qt 6 gives the namespace's enums to QML under the type's name (Shapes.Colour.Red). A QML
    // module's type registrar names the namespace to QML; registered at start-up, a namespace
    // named as the type is found only from the global scope.
    if (!m_model.types.enums().isEmpty())
        out += QStringLiteral("#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)\n"
                              "    QML_EXTENDED_NAMESPACE(%1%2)\n#endif\n")
                   .arg(
                       m_options.qmlModule ? QString() : QStringLiteral("::"), m_options.nameSpace);
    out += QLatin1String("\npublic:\n    explicit QmlClient(QObject *parent = nullptr);\n");
    for (const ApiModel::Method &method : m_model.methods) {
        QStringList arguments;
        for (const QString &argument : qmlArguments(method))
            arguments.append(QStringLiteral("const QJSValue &%1 = QJSValue()").arg(argument));
        out += QStringLiteral("    Q_INVOKABLE %1 %2(%3);\n")
                   .arg(method.result < 0 ? QStringLiteral("bool") : QStringLiteral("QJSValue"),
                       method.identifier, arguments.join(QLatin1String(", ")));
    }
    out += QLatin1String("};\n\n");
}

QString CodeWriter::header()
{
    QString out;
    out += QStringLiteral("// Generated by jsonrpc-qtgen from %1; regenerated when it changes, so "
                          "not to be edited.\n#pragma once\n\n")
               .arg(m_options.source);
    out += QLatin1String("#include <jsonrpcqt/remoteobject.h>\n#include <jsonrpcqt/typedreply.h>\n"
                         "#include <jsonrpcqt/typedvalue.h>\n");
    if (!m_options.qmlUri.isEmpty())
        out += QLatin1String("#include <jsonrpcqt/remoteobjectbinding.h>\n\n#include <QJSValue>\n"
                             "#include <QtQml/qqml.h>\n");
    else
        out += QLatin1Char('\n');
    out += QLatin1String("#include <QList>\n#include <QMetaType>\n#include <QString>\n"
                         "#include <QVariant>\n\n#include <optional>\n\n");
    out += QStringLiteral("namespace %1 {\n\n").arg(m_options.nameSpace);
    // The enums are Q_ENUMs of the namespace: QMetaEnum, and QML, know them by name.
    if (!m_model.types.enums().isEmpty())
        out += QLatin1String("Q_NAMESPACE\n\n");
    if (!m_model.errors.isEmpty()) {
        out += QLatin1String("/// The error codes the document names.\nnamespace Errors {\n");
        for (const ApiModel::ErrorConstant &error : qAsConst(m_model.errors)) {
            out += comment({}, { error.message });
            const bool fits = error.code >= std::numeric_limits<int>::min()
                && error.code <= std::numeric_limits<int>::max();
            // The least qint64 has no literal: its digits alone are too large.
            const QString value = fits ? QString::number(error.code)
                : error.code == std::numeric_limits<qint64>::min()
                ? QStringLiteral("Q_INT64_C(-9223372036854775807) - 1")
                : QStringLiteral("Q_INT64_C(%1)").arg(error.code);
            out += QStringLiteral("constexpr %1 %2 = %3;\n")
                       .arg(fits ? QStringLiteral("int") : QStringLiteral("qint64"), error.name,
                           value);
        }
        out += QLatin1String("} // namespace Errors\n\n");
    }
    const SchemaTypes &types = m_model.types;
    for (const SchemaTypes::EnumType &declaration : types.enums())
        writeEnum(out, declaration);
    for (const SchemaTypes::StructType &declaration : types.structs())
        out += QStringLiteral("struct %1;\n").arg(declaration.name);
    if (!types.structs().isEmpty())
        out += QLatin1Char('\n');
    for (const int index : qAsConst(m_order))
        writeStruct(out, types.structs().at(index));
    writeClient(out);
    if (!m_options.qmlUri.isEmpty())
        writeQmlClient(out);
    out += QStringLiteral("} // namespace %1\n").arg(m_options.nameSpace);
    if (!types.structs().isEmpty())
        out += QLatin1Char('\n');
    for (const SchemaTypes::StructType &declaration : types.structs())
        out += QStringLiteral("Q_DECLARE_METATYPE(%1::%2)\n")
                   .arg(m_options.nameSpace, declaration.name);
    return out;
}

void CodeWriter::writeParamsFunction(QString &out, const ApiModel::Method &method) const
{
    out += QStringLiteral("QVariant %1(%2)\n{\n")
               .arg(method.paramsFunction, paramList(method, false));
    if (method.structure == ApiModel::ByName) {
        out += QLatin1String("    QVariantMap params;\n");
        for (const ApiModel::Param &param : method.params)
            out += writeMember(
                QStringLiteral("params"), param.name, param.required, param.identifier);
        out += QLatin1String("    return params;\n}\n\n");
        return;
    }
    // By position: the optional params at the end that have no value are left out.
    int kept = 0;
    for (int i = 0; i < int(method.params.size()); ++i) {
        if (method.params.at(i).required)
            kept = i + 1;
    }
    out += QLatin1String("    QVariantList params;\n");
    for (const ApiModel::Param &param : method.params)
        out += QStringLiteral("    params.append(JsonRpc::toVariant(%1));\n").arg(param.identifier);
    if (kept < int(method.params.size()))
        out += QStringLiteral(
            "    while (params.size() > %1 && JsonRpc::Values::isNull(params.constLast()))\n"
            "        params.removeLast();\n")
                   .arg(kept);
    out += QLatin1String("    return params;\n}\n\n");
}

void CodeWriter::writeQmlMethod(QString &out, const ApiModel::Method &method) const
{
    const SchemaTypes &types = m_model.types;
    const QStringList names = qmlArguments(method);
    QStringList arguments;
    for (const QString &name : names)
        arguments.append(QLatin1String("const QJSValue &") + name);
    const bool notification = method.result < 0;
    out += QStringLiteral("%1 QmlClient::%2(%3)\n{\n")
               .arg(notification ? QStringLiteral("bool") : QStringLiteral("QJSValue"),
                   method.identifier, arguments.join(QLatin1String(", ")));
    out += QStringLiteral("    JsonRpc::Qml::Call call(this, \"%1\", %2, { %3 });\n")
               .arg(escaped(m_options.nameSpace), QString::number(method.params.size()),
                   names.join(QLatin1String(", ")));
    const QString failed
        = notification ? QStringLiteral("return false;") : QStringLiteral("return call.failed();");
    for (int i = 0; i < int(method.params.size()); ++i) {
        const ApiModel::Param &param = method.params.at(i);
        out += QStringLiteral("    %1 %2 {};\n").arg(types.spell(param.type), param.identifier);
        out += QStringLiteral("    if (!call.read(%1, %2, %3, %4))\n        %5\n")
                   .arg(QString::number(i), literal(param.name), boolean(param.required),
                       param.identifier, failed);
    }
    out += QStringLiteral("    JsonRpc::RemoteObject *object = call.object();\n"
                          "    if (!object)\n        %1\n"
                          "    Client client(object);\n")
               .arg(failed);
    if (notification) {
        out += QStringLiteral("    return client.%1(%2);\n}\n\n")
                   .arg(method.identifier, argumentList(method));
        return;
    }
    out += QStringLiteral("    client.setTimeout(call.timeout());\n"
                          "    return call.follow(client.%1(%2));\n}\n\n")
               .arg(method.identifier, argumentList(method));
}

QString CodeWriter::source()
{
    const SchemaTypes &types = m_model.types;
    const QString ns = m_options.nameSpace;
    QString out;
    out += QStringLiteral("// Generated by jsonrpc-qtgen from %1; regenerated when it changes, so "
                          "not to be edited.\n#include \"%2.h\"\n\n")
               .arg(m_options.source, m_options.stem);
    if (!m_options.qmlUri.isEmpty())
        out += QLatin1String("#include <jsonrpcqt/qmlcall.h>\n\n#include <QCoreApplication>\n"
                             "#include <QtQml>\n\n");
    out += QStringLiteral("namespace %1 {\n\nnamespace {\n").arg(ns);
    for (const SchemaTypes::EnumType &declaration : types.enums()) {
        QStringList strings;
        for (const QString &string : declaration.strings)
            strings.append(literal(string));
        out += QStringLiteral("const QStringList &stringsOf%1()\n{\n"
                              "    static const QStringList strings { %2 };\n"
                              "    return strings;\n}\n\n")
                   .arg(declaration.name, strings.join(QLatin1String(", ")));
    }
    for (const ApiModel::Method &method : qAsConst(m_model.methods))
        writeParamsFunction(out, method);
    out += QLatin1String("} // namespace\n\n");

    for (const SchemaTypes::EnumType &declaration : types.enums()) {
        out += QStringLiteral(
            "bool jsonRpcRead(const QVariant &value, %1 &out, JsonRpc::ReadFailure &failure)\n{\n"
            "    int index = -1;\n"
            "    if (!JsonRpc::Values::readEnum(value, stringsOf%1(), index, failure))\n"
            "        return false;\n"
            "    out = %1(index);\n    return true;\n}\n\n"
            "QVariant jsonRpcWrite(%1 value)\n{\n    return stringsOf%1().at(int(value));\n}\n\n")
                   .arg(declaration.name);
    }
    for (const SchemaTypes::StructType &declaration : types.structs()) {
        out += QStringLiteral(
            "bool jsonRpcRead(const QVariant &value, %1 &out, JsonRpc::ReadFailure &failure)\n{\n"
            "    QVariantMap object;\n"
            "    return JsonRpc::Values::readObject(value, object, failure)")
                   .arg(declaration.name);
        for (const SchemaTypes::Field &field : declaration.fields)
            out += QStringLiteral("\n        && JsonRpc::Values::%1(object, %2, %3, out.%4, "
                                  "failure)")
                       .arg(field.nonNull ? QStringLiteral("readNonNullMember")
                                          : QStringLiteral("readMember"),
                           literal(field.key), boolean(field.required), field.member);
        out += QLatin1String(";\n}\n\n");
        out += QStringLiteral(
            "QVariant jsonRpcWrite(const %1 &value)\n{\n    QVariantMap object;\n")
                   .arg(declaration.name);
        for (const SchemaTypes::Field &field : declaration.fields)
            out += writeMember(QStringLiteral("object"), field.key, field.required,
                QLatin1String("value.") + field.member);
        out += QLatin1String("    return object;\n}\n\n");
    }

    for (const ApiModel::Method &method : qAsConst(m_model.methods)) {
        const QString call
            = QStringLiteral("%1, %2(%3)")
                  .arg(literal(method.name), method.paramsFunction, argumentList(method));
        if (method.result < 0) {
            out += QStringLiteral("bool Client::%1(%2) const\n{\n"
                                  "    return m_object->notify(%3);\n}\n\n")
                       .arg(method.identifier, paramList(method, false), call);
            continue;
        }
        const QString result = types.spell(method.result);
        out += QStringLiteral("JsonRpc::TypedReply<%1> *Client::%2(%3) const\n{\n"
                              "    return m_object->callTyped<%1>(%4, m_timeout);\n}\n\n")
                   .arg(result, method.identifier, paramList(method, false), call);
        out += QStringLiteral("JsonRpc::TypedResult<%1> Client::%2AndWait(%3) const\n{\n"
                              "    return m_object->callTypedAndWait<%1>(%4, m_timeout);\n}\n\n")
                   .arg(result, method.identifier, paramList(method, false), call);
    }

    if (!m_options.qmlUri.isEmpty()) {
        out += QLatin1String("QmlClient::QmlClient(QObject *parent)\n"
                             "    : JsonRpc::RemoteObjectBinding(parent)\n{\n}\n\n");
        for (const ApiModel::Method &method : qAsConst(m_model.methods))
            writeQmlMethod(out, method);
    }
    out += QStringLiteral("} // namespace %1\n").arg(ns);
    // In a QML module, the module registers the type it declares.
    if (!m_options.qmlUri.isEmpty() && !m_options.qmlModule) {
        const QString function = QStringLiteral("registerQmlTypesOf%1").arg(ns);
        out += QStringLiteral(
            "\nnamespace {\n"
            "// Registered as the application starts, without a call from main().\n"
            "void %1()\n{\n"
            "#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)\n"
            "    qmlRegisterTypesAndRevisions<%2::QmlClient>(\"%3\", 1);\n"
            "#else\n"
            "    qmlRegisterType<%2::QmlClient>(\"%3\", 1, 0, \"%4\");\n"
            "#endif\n}\n"
            "} // namespace\nQ_COREAPP_STARTUP_FUNCTION(%1)\n")
                   .arg(function, ns, escaped(m_options.qmlUri), qmlTypeName());
    }
    return out;
}
