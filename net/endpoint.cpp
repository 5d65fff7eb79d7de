// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "endpoint.h"
#include "httptransport.h"
#include "streamtransport.h"
#include "websockettransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

#include <optional>

namespace {
// An id the plugin could have written: an integer, as JSON writes it.
std::optional<qint64> integralId(const QJsonValue &id)
{
    if (id.isDouble() && id.toDouble() == double(qint64(id.toDouble())))
        return qint64(id.toDouble());
    return std::nullopt;
}

// The id of a request text. The plugin writes it first, so most texts need no parsing.
std::optional<qint64> requestId(const QByteArray &text)
{
    static const QByteArray prefix = QByteArrayLiteral("{\"id\":");
    if (text.startsWith(prefix)) {
        qint64 id = 0;
        qsizetype i = prefix.size();
        const qsizetype start = i;
        while (i < text.size() && i - start < 18 && text.at(i) >= '0' && text.at(i) <= '9')
            id = id * 10 + (text.at(i++) - '0');
        if (i > start && i < text.size() && (text.at(i) == ',' || text.at(i) == '}'))
            return id;
    }
    return integralId(QJsonDocument::fromJson(text).object().value(QStringLiteral("id")));
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray errorAnswer(const QJsonValue &id, int code, const QString &message)
{
    return compact(
        { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") }, { QStringLiteral("id"), id },
            { QStringLiteral("error"),
                QJsonObject {
                    { QStringLiteral("code"), code }, { QStringLiteral("message"), message } } } });
}
} // namespace

Endpoint::Endpoint(
    const QString &name, const EndpointUrl &url, const NetworkSettings &settings, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_url(url)
    , m_settings(settings)
    , m_reconnectTimer(new QTimer(this))
{
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &Endpoint::connectNow);
    switch (url.kind) {
    case EndpointUrl::Tcp:
    case EndpointUrl::Local:
        m_transport = new StreamTransport(url, settings, this);
        break;
    case EndpointUrl::WebSocket:
        m_transport = new WebSocketTransport(url, settings, this);
        break;
    case EndpointUrl::Http:
        m_transport = new HttpTransport(url, settings, this);
        break;
    }
    connect(m_transport, &Transport::up, this, &Endpoint::transportUp);
    connect(m_transport, &Transport::down, this, &Endpoint::transportDown);
    connect(m_transport, &Transport::message, this, &Endpoint::receive);
    connect(m_transport, &Transport::answered, this, &Endpoint::answerPaired);
}

Endpoint::~Endpoint()
{
    m_transport->close();
}

void Endpoint::start()
{
    if (m_running)
        return;
    m_running = true;
    m_failures = 0;
    m_warned = false;
    connectNow();
}

void Endpoint::stop()
{
    m_running = false;
    m_reconnectTimer->stop();
    m_transport->close();
    m_inFlight.clear();
    m_state = Down;
}

void Endpoint::send(quint32 tag, const QByteArray &text)
{
    if (m_state != Up)
        return;
    if (const std::optional<qint64> id = requestId(text))
        m_inFlight.insert(*id, tag);
    write(text);
}

void Endpoint::connectNow()
{
    if (!m_running)
        return;
    m_state = Connecting;
    m_transport->open();
}

void Endpoint::transportUp()
{
    m_state = Up;
    m_failures = 0;
    m_warned = false;
    emit wentUp();
}

void Endpoint::transportDown(const QString &reason)
{
    const bool wasUp = m_state == Up;
    m_state = Down;
    m_inFlight.clear();
    // One warning for a lost connection or a first failed attempt; the retries that follow are
    // quiet until the endpoint has been up again.
    if (!m_warned) {
        m_warned = true;
        qWarning("jsonrpc-net: %s (%s): %s, reconnecting", qPrintable(m_name),
            qPrintable(m_url.displayString()), qPrintable(reason));
    }
    if (wasUp) {
        emit wentDown(reason);
    } else {
        ++m_failures;
        emit connectFailed(reason);
    }
    scheduleReconnect();
}

int Endpoint::reconnectDelay(int failures, const NetworkSettings &settings, double random)
{
    const qint64 full = qMin<qint64>(
        qint64(qMax(settings.backoffStartMs, 0)) << qBound(0, failures, 30), settings.backoffCapMs);
    return int(full / 2 + qint64(double(full - full / 2) * qBound(0.0, random, 1.0)));
}

void Endpoint::scheduleReconnect()
{
    // A slot may have stopped the endpoint meanwhile.
    if (!m_running)
        return;
    m_reconnectTimer->start(
        reconnectDelay(m_failures, m_settings, QRandomGenerator::global()->generateDouble()));
}

void Endpoint::write(const QByteArray &text)
{
    emit traffic(true, text);
    m_transport->send(text);
}

void Endpoint::receive(const QByteArray &text)
{
    emit traffic(false, text);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (document.isArray()) {
        const QJsonArray batch = document.array();
        for (const QJsonValue &element : batch)
            receiveOne(element, compact(element.toObject()));
        if (batch.isEmpty())
            receiveOne(QJsonValue(), text);
        return;
    }
    receiveOne(document.isObject() ? QJsonValue(document.object()) : QJsonValue(), text);
}

void Endpoint::receiveOne(const QJsonValue &value, const QByteArray &text)
{
    const QJsonObject message = value.toObject();
    if (!value.isObject() || message.value(QStringLiteral("jsonrpc")) != QLatin1String("2.0")) {
        qWarning("jsonrpc-net: %s: not a JSON-RPC 2.0 message, dropped", qPrintable(m_name));
        return;
    }
    const QJsonValue id = message.value(QStringLiteral("id"));
    if (message.contains(QStringLiteral("method"))) {
        if (id.isUndefined()) {
            emit notified(text);
            return;
        }
        // The client offers no methods, and the server must not be left waiting.
        write(errorAnswer(id, -32601, QStringLiteral("Method not found")));
        return;
    }
    const std::optional<qint64> number = integralId(id);
    const auto pending = number ? m_inFlight.find(*number) : m_inFlight.end();
    if (pending == m_inFlight.end()) {
        qWarning(
            "jsonrpc-net: %s: answer matches no request in flight, dropped", qPrintable(m_name));
        return;
    }
    const quint32 tag = *pending;
    m_inFlight.erase(pending);
    emit answered(tag, text);
}

void Endpoint::answerPaired(
    const QByteArray &request, const QByteArray &answer, const QString &failure)
{
    const std::optional<qint64> id = requestId(request);
    const auto pending = id ? m_inFlight.find(*id) : m_inFlight.end();
    if (pending == m_inFlight.end())
        return; // given up already
    const quint32 tag = *pending;
    if (failure.isEmpty()) {
        emit traffic(false, answer);
        const QJsonObject body = QJsonDocument::fromJson(answer).object();
        const QJsonValue answerId = body.value(QStringLiteral("id"));
        // HTTP pairs the answer with its request, so an error whose id the server could not
        // tell (null, as for an invalid request) still belongs to it.
        const bool isError = body.contains(QStringLiteral("error"));
        if (body.value(QStringLiteral("jsonrpc")) == QLatin1String("2.0")
            && (answerId == QJsonValue(double(*id)) || (answerId.isNull() && isError))
            && (body.contains(QStringLiteral("result")) || isError)) {
            m_inFlight.erase(pending);
            emit answered(tag, answer);
            return;
        }
    }
    const QString what
        = failure.isEmpty() ? QStringLiteral("the body is no JSON-RPC answer") : failure;
    qWarning("jsonrpc-net: %s: %s", qPrintable(m_name), qPrintable(what));
    m_inFlight.erase(pending);
    emit answered(tag, errorAnswer(double(*id), -32001, what));
}
