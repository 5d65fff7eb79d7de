// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "apimodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {
// What the client classes have of their own, besides QObject's.
const char *const clientMembers[] = { "Client", "QmlClient", "remoteObject", "timeout",
    "setTimeout", "m_object", "m_timeout", "client", "setClient", "name", "setName", "connected",
    "isConnected", "callTimeout", "clientChanged", "nameChanged", "connectedChanged", "typedClient",
    "rebind", "update", "m_client", "m_name", "m_connected", "m_reset", "m_objects",
    // QObject's
    "metaObject", "qt_metacast", "qt_metacall", "tr", "trUtf8", "event", "eventFilter",
    "objectName", "setObjectName", "isWidgetType", "isWindowType", "isQuickItemType",
    "signalsBlocked", "blockSignals", "thread", "moveToThread", "startTimer", "killTimer",
    "findChild", "findChildren", "children", "setParent", "installEventFilter", "removeEventFilter",
    "connect", "disconnect", "dumpObjectTree", "dumpObjectInfo", "setProperty", "property",
    "dynamicPropertyNames", "bindingStorage", "destroyed", "objectNameChanged", "parent",
    "inherits", "deleteLater", "sender", "senderSignalIndex", "receivers", "isSignalConnected",
    "timerEvent", "childEvent", "customEvent", "connectNotify", "disconnectNotify", "d_ptr",
    "staticQtMetaObject", "QPrivateSignal",
    // What QML gives every object, which a method of the QML type would hide.
    "destroy", "toString" };
} // namespace

ApiModel::ApiModel(const Document &document)
    : types(document, namespaceScope)
    , m_document(document)
{
    // Reserved before read() names any type, so that a schema called Client cannot take the name.
    for (const char *name : { "Client", "QmlClient", "Errors", "registerQmlTypes" })
        namespaceScope.reserve(QString::fromLatin1(name));
}

// Stops at the first fault with its text in error, which must not be null; what was read up to
// there stays in the model. Naming the members comes last, since each method read may add types.
bool ApiModel::read(QString *error)
{
    const QJsonObject root = m_document.root();
    if (!root.value(QLatin1String("openrpc")).isString()) {
        *error = m_document.message(
            {}, QStringLiteral("no OpenRPC document: it has no \"openrpc\" version"));
        return false;
    }
    // Absent or of another kind, info reads as an empty object and the three texts stay empty;
    // that is no error.
    const QJsonObject info = root.value(QLatin1String("info")).toObject();
    title = info.value(QLatin1String("title")).toString();
    version = info.value(QLatin1String("version")).toString();
    description = info.value(QLatin1String("description")).toString();
    const QJsonValue list = root.value(QLatin1String("methods"));
    if (!list.isArray()) {
        *error = m_document.message(QStringLiteral("/methods"),
            QStringLiteral("no OpenRPC document: \"methods\" is no array"));
        return false;
    }
    const QJsonArray all = list.toArray();
    QHash<QString, QString> seen;
    for (int i = 0; i < all.size(); ++i) {
        // The place in the list, which the messages below give. The method itself may be elsewhere
        // once follow() has been through it, and readMethod() gets that place.
        const QString pointer = Document::child(QStringLiteral("/methods"), i);
        Document::Place method;
        if (!m_document.follow({ all.at(i), pointer }, &method, error))
            return false;
        const QString name = method.value.toObject().value(QLatin1String("name")).toString();
        if (!method.value.isObject() || name.isEmpty()) {
            *error = m_document.message(pointer, QStringLiteral("a method has a name"));
            return false;
        }
        // With entries 0 and 3 both named "add", the error is placed at entry 3 and tells where
        // entry 0 is.
        if (seen.contains(name)) {
            *error = m_document.message(pointer,
                QStringLiteral("the method \"%1\" is there already, at %2")
                    .arg(name, seen.value(name)));
            return false;
        }
        seen.insert(name, pointer);
        if (!readMethod(method, error))
            return false;
    }
    nameMembers();
    return true;
}

void ApiModel::nameMembers()
{
    // Once every type is known: a member or a param named as a type would change what the
    // type's name means where it is declared.
    types.nameMembers();
    // A scope on top of the types' names, so a member clashes neither with a type nor with what
    // the client classes have already: a method called "connect" cannot keep its plain name.
    Identifiers::Scope members(&namespaceScope);
    for (const char *member : clientMembers)
        members.reserve(QString::fromLatin1(member));
    // The source's own functions, beside the types' names.
    Identifiers::Scope functions(&namespaceScope);
    for (Method &method : methods) {
        const QString identifier = Identifiers::plain(method.name);
        // A negative result marks a notification: "log" becomes notifyLog. Any other method needs
        // two names at once, "add" and "addAndWait", so the two are taken as a pair.
        method.identifier = method.result < 0
            ? members.take(QLatin1String("notify") + Identifiers::upperFirst(identifier))
            : members.takePair(identifier, QStringLiteral("AndWait"));
        // Built from the identifier just taken and not from the method's name, so it follows any
        // change made there to tell methods apart.
        method.paramsFunction = functions.take(
            QLatin1String("paramsOf") + Identifiers::upperFirst(method.identifier));
        // Nor as what the functions' bodies use: the client's members, the QML type's locals
        // and arguments.
        Identifiers::Scope params(&namespaceScope);
        for (const char *local : { "m_object", "m_timeout", "call", "object", "client", "params" })
            params.reserve(QString::fromLatin1(local));
        // Runs up to and including the number of params: two params reserve a0, a1 and a2, and
        // none still reserves a0.
        for (int i = 0; i <= int(method.params.size()); ++i)
            params.reserve(QStringLiteral("a%1").arg(i));
        // The scope is new for each method, so two methods may both have a param "id"; within one
        // method the params take their names in order.
        for (Param &param : method.params)
            param.identifier = params.take(Identifiers::plain(param.name));
    }
}

// Appends the method once all of it has been read. The types and errors met on the way go into the
// model at once, and stay there when a later part fails.
bool ApiModel::readMethod(const Document::Place &place, QString *error)
{
    const QJsonObject object = place.value.toObject();
    Method method;
    method.name = object.value(QLatin1String("name")).toString();
    method.summary = object.value(QLatin1String("summary")).toString();
    method.description = object.value(QLatin1String("description")).toString();
    method.deprecated = object.value(QLatin1String("deprecated")).toBool();
    // The presence of the key alone decides: a result that is null still makes this a call with an
    // answer.
    const bool notification = !object.contains(QLatin1String("result"));
    // The start of the names suggested for types the schemas leave unnamed: for a method "add"
    // with a param "left", AddLeft and AddResult.
    const QString hint = Identifiers::pascal(method.name);

    // Absent or "either" leaves the structure as Method sets it up. Another string, or a value
    // that is no string, is refused.
    const QJsonValue structure = object.value(QLatin1String("paramStructure"));
    if (structure == QJsonValue(QStringLiteral("by-name")))
        method.structure = ByName;
    else if (structure == QJsonValue(QStringLiteral("by-position")))
        method.structure = ByPosition;
    else if (!structure.isUndefined() && structure != QJsonValue(QStringLiteral("either"))) {
        *error
            = m_document.message(Document::child(place.pointer, QStringLiteral("paramStructure")),
                QStringLiteral("is \"by-name\", \"by-position\" or \"either\""));
        return false;
    }

    const QString paramsPointer = Document::child(place.pointer, QStringLiteral("params"));
    // Anything but an array, absence included, gives an empty list, and so a method without
    // params.
    const QJsonArray params = object.value(QLatin1String("params")).toArray();
    QHash<QString, QString> seen;
    for (int i = 0; i < params.size(); ++i) {
        const QString pointer = Document::child(paramsPointer, i);
        Document::Place descriptor;
        if (!m_document.follow({ params.at(i), pointer }, &descriptor, error))
            return false;
        const QJsonObject fields = descriptor.value.toObject();
        Param param;
        param.name = fields.value(QLatin1String("name")).toString();
        if (param.name.isEmpty()) {
            *error = m_document.message(pointer, QStringLiteral("a param has a name"));
            return false;
        }
        if (seen.contains(param.name)) {
            *error = m_document.message(pointer,
                QStringLiteral("the param \"%1\" is there already, at %2")
                    .arg(param.name, seen.value(param.name)));
            return false;
        }
        seen.insert(param.name, pointer);
        // False when the key is absent, so a param is optional unless the document says otherwise.
        param.required = fields.value(QLatin1String("required")).toBool();
        param.description = fields.value(QLatin1String("description")).toString();
        if (param.description.isEmpty())
            param.description = fields.value(QLatin1String("summary")).toString();
        const QJsonValue schema = fields.value(QLatin1String("schema"));
        // A missing schema becomes true, the JSON Schema that accepts every value, rather than an
        // error. The pointer is the one follow() arrived at, so that a fault is reported where the
        // schema is.
        param.type
            = types.typeOf({ schema.isUndefined() ? QJsonValue(true) : schema,
                               Document::child(descriptor.pointer, QStringLiteral("schema")) },
                hint + Identifiers::pascal(param.name));
        // A negative index means failure, with the reason kept by types. It is checked before
        // optionalOf() below, which so gets valid indexes alone.
        if (param.type < 0) {
            *error = types.error();
            return false;
        }
        if (!param.required)
            param.type = types.optionalOf(param.type);
        method.params.append(param);
    }

    if (!notification) {
        const QString pointer = Document::child(place.pointer, QStringLiteral("result"));
        Document::Place descriptor;
        if (!m_document.follow(
                { object.value(QLatin1String("result")), pointer }, &descriptor, error))
            return false;
        const QJsonValue schema = descriptor.value.toObject().value(QLatin1String("schema"));
        // Servers that describe themselves name the meta-schema by its URL: a document, as any
        // JSON value, rather than no client at all.
        const QString external = schema.toObject().value(QLatin1String("$ref")).toString();
        // Just this method is let off, and just for a reference that does not start with "#". One
        // such as "#/components/schemas/Doc" goes through typeOf(), as do the external references
        // of other methods.
        if (method.name == QLatin1String("rpc.discover") && !external.isEmpty()
            && !external.startsWith(QLatin1Char('#'))) {
            method.result = types.anyValue(
                QStringLiteral("the OpenRPC document, whose schema %1 is outside the document")
                    .arg(external));
        } else {
            method.result
                = types.typeOf({ schema.isUndefined() ? QJsonValue(true) : schema,
                                   Document::child(descriptor.pointer, QStringLiteral("schema")) },
                    hint + QLatin1String("Result"));
        }
        if (method.result < 0) {
            *error = types.error();
            return false;
        }
    }

    const QString errorsPointer = Document::child(place.pointer, QStringLiteral("errors"));
    const QJsonArray errorList = object.value(QLatin1String("errors")).toArray();
    for (int i = 0; i < errorList.size(); ++i) {
        // The constants go into one list for the whole model, not into the method, so methods that
        // name the same error share it.
        if (!readError({ errorList.at(i), Document::child(errorsPointer, i) }, error))
            return false;
    }
    methods.append(method);
    return true;
}

bool ApiModel::readError(const Document::Place &place, QString *error)
{
    Document::Place target;
    if (!m_document.follow(place, &target, error))
        return false;
    const QJsonObject object = target.value.toObject();
    const QJsonValue code = object.value(QLatin1String("code"));
    if (!code.isDouble()) {
        *error = m_document.message(target.pointer, QStringLiteral("an error has a code"));
        return false;
    }
    // An integer that a qint64 holds: -2^63 does; 2^63, the double nearest 2^63 - 1, does not.
    const double value = code.toDouble();
    // Comes before the conversion to qint64, which is undefined for a double out of range. -32601
    // and 5.0 pass, 1.5 does not.
    if (value != std::trunc(value) || !(value >= -9223372036854775808.0)
        || !(value < 9223372036854775808.0)) {
        *error = m_document.message(Document::child(target.pointer, QStringLiteral("code")),
            QStringLiteral("an error's code is an integer of at most 64 bits"));
        return false;
    }
    ErrorConstant constant;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Above 2^53 a double skips integers: 9007199254740993 would become 9007199254740992.
    // toInteger() keeps the integer as parsed, and falls back on the double where there is none.
    constant.code = code.toInteger(qint64(value));
#else
    constant.code = qint64(value);
#endif
    constant.message = object.value(QLatin1String("message")).toString();
    // An error defined among the components is named by its key there, which the document chose as
    // a name. One written out in the method has just its message to go by.
    const QString prefix = QStringLiteral("/components/errors/");
    QString name
        = target.pointer.startsWith(prefix) ? target.pointer.mid(prefix.size()) : constant.message;
    // The same code with the same message is the same error, and the first one keeps its name. The
    // same code with another message gets a constant of its own.
    for (const ErrorConstant &known : qAsConst(errors)) {
        if (known.code == constant.code && known.message == constant.message)
            return true;
    }
    // A message is cut to its first words: a constant is no sentence. A name taken already is
    // told apart by its code, which does not change when other errors come or go.
    if (!target.pointer.startsWith(prefix)) {
        static const QRegularExpression separator(QStringLiteral("[^A-Za-z0-9]+"));
        static const QStringList articles { QStringLiteral("a"), QStringLiteral("an"),
            QStringLiteral("the") };
        QStringList words;
        // Articles are dropped in any case and do not count towards the four words: "The user was
        // not found in the store" leaves "user was not found". A message without ASCII letters or
        // digits leaves nothing, and the code names the constant below.
        for (const QString &word : name.split(separator, Qt::SkipEmptyParts)) {
            if (words.size() < 4 && !articles.contains(word.toLower()))
                words.append(word);
        }
        name = words.join(QLatin1Char(' '));
    }
    // An identifier cannot hold a minus sign: an error without a usable name becomes Code_32601
    // for -32601, and Code5 for 5.
    const QString number
        = QString::number(constant.code).replace(QLatin1Char('-'), QLatin1Char('_'));
    QString identifier
        = name.isEmpty() ? QLatin1String("Code") + number : Identifiers::pascal(name);
    // A second NotFound, with the code -32601, becomes NotFound_32601. The underscore is added
    // here, so the sign is left out of the number.
    if (m_errorNames.isTaken(identifier))
        identifier += QLatin1Char('_') + QString::number(qAbs(constant.code));
    constant.name = m_errorNames.take(identifier);
    errors.append(constant);
    return true;
}
