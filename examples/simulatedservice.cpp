// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "simulatedservice.h"
#include "simulatedobject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Answers one request text in stages: parse it, check its form, drop notifications, handle the
// built-in methods, and leave other names to the object's call(). A stage that answers also
// returns, so later stages can rely on the earlier checks. Outcomes pass through withEnvelope(),
// which adds the version and id.
QJsonObject withEnvelope(QJsonObject outcome, const QJsonValue &id)
{
    outcome.insert(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    outcome.insert(QStringLiteral("id"), id);
    return outcome;
}
} // namespace

void serveRequest(SimulatedObject *object, const QByteArray &text,
    const std::function<void(const QJsonObject &answer)> &answer)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return answer(withEnvelope(
            SimulatedObject::error(-32700, QStringLiteral("Parse error")), QJsonValue::Null));
    // For an array or scalar object() is empty, so the lookups are undefined and a batch is
    // refused whole.
    const QJsonObject call = document.object();
    const QJsonValue id = call.value(QStringLiteral("id"));
    const QJsonValue method = call.value(QStringLiteral("method"));
    if (!document.isObject() || call.value(QStringLiteral("jsonrpc")) != QLatin1String("2.0")
        || !method.isString())
        return answer(
            withEnvelope(SimulatedObject::error(-32600, QStringLiteral("Invalid Request")),
                id.isUndefined() ? QJsonValue::Null : id));
    // Tested before dispatch, so a subscribe without an id changes nothing; an explicit null id is
    // still answered.
    if (id.isUndefined())
        return; // a notification wants no answer

    const QString name = method.toString();
    const QJsonValue params = call.value(QStringLiteral("params"));
    if (name == QLatin1String("getObjectName"))
        return answer(withEnvelope(SimulatedObject::result(object->name()), id));
    if (name == QLatin1String("subscribe") || name == QLatin1String("unsubscribe")) {
        const QJsonArray outer = params.toArray();
        // [["a","b"]] passes; ["a"] is refused, as are missing or named params, which toArray()
        // turns into an empty array.
        if (outer.size() != 1 || !outer.at(0).isArray())
            return answer(withEnvelope(SimulatedObject::invalidParams(), id));
        const bool subscribe = name == QLatin1String("subscribe");
        // Unknown event names are skipped; the answer stays true.
        for (const QJsonValue &event : outer.at(0).toArray()) {
            if (object->events().contains(event.toString()))
                object->setSubscribed(event.toString(), subscribe);
        }
        return answer(withEnvelope(SimulatedObject::result(true), id));
    }
    // Captured by value, since the outcome may come after this function returns.
    object->call(name, params,
        [answer, id](const QJsonObject &outcome) { answer(withEnvelope(outcome, id)); });
}

QJsonObject eventNotification(const QString &event, const QJsonValue &params)
{
    return { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("method"), event }, { QStringLiteral("params"), params } };
}
