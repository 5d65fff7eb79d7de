// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "testpeer.h"

#include <QJsonDocument>

// Plays the remote end of a connection inside the test process. Requests come in through
// receive(), which counts them, records them and passes them to the test's responder. Replies go
// back as messages from make(), delivered at once by send() or queued by connection.post(). A
// reply carries the object id and uid of its request, and resultText() also repeats the JSON id.
TestPeer::TestPeer()
{
    connection.setPeer(this);
}

TestPeer::~TestPeer() = default;

bool TestPeer::receive(HostConnection *, const OutgoingRequest &request)
{
    // Counted before the refusal, so a refused request shows in received but not in requests.
    ++received;
    if (refuse)
        return false;
    requests.append(request);
    if (responder)
        responder(request);
    return true;
}

Tarvik::Command::Message TestPeer::make(
    qint32 type, quint32 objectId, quint32 uid, const QVariant &data, qint32 tag)
{
    Tarvik::Command::Message message;
    message.uid = uid;
    message.objectId = objectId;
    message.type = type;
    message.tag = tag;
    message.data = data;
    return message;
}

void TestPeer::answer(const OutgoingRequest &request, const QByteArray &text)
{
    send(make(1, request.objectId, request.uid, text));
}

QByteArray TestPeer::resultText(const OutgoingRequest &request, const QVariant &result)
{
    const QJsonObject sent = QJsonDocument::fromJson(request.text).object();
    const QVariantMap answerMap {
        { QStringLiteral("id"), sent.value(QStringLiteral("id")).toVariant() },
        { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("result"), result }
    };
    return QJsonDocument::fromVariant(answerMap).toJson(QJsonDocument::Compact);
}

void TestPeer::answerResult(const OutgoingRequest &request, const QVariant &result)
{
    answer(request, resultText(request, result));
}

void TestPeer::postResult(const OutgoingRequest &request, const QVariant &result)
{
    connection.post(make(1, request.objectId, request.uid, resultText(request, result)));
}

void TestPeer::notifyEvent(quint32 objectId, const QString &event, const QVariant &params)
{
    QVariantMap body { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("method"), event } };
    // An invalid QVariant leaves "params" out instead of sending null.
    if (params.isValid())
        body.insert(QStringLiteral("params"), params);
    notify(objectId, QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact));
}

void TestPeer::connectObject(quint32 objectId, const QString &name)
{
    announce(objectId);
    // Needs the name request to have been recorded while announce() ran; with refuse set, last()
    // would not be it.
    answerResult(last(), name);
}

QJsonObject TestPeer::json(int index) const
{
    return QJsonDocument::fromJson(requests.at(index).text).object();
}
