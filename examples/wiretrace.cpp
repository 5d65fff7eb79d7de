// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "wiretrace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

// Turns each JSON-RPC text on the wire into one labelled line for the print callback. An outgoing
// request is remembered by object and id with its send time; the incoming response with the same
// pair removes that entry and is shown with the method and elapsed time. Texts must therefore be
// passed in the order they cross the wire.
WireTrace::WireTrace(std::function<void(const QByteArray &line)> print)
    : m_print(std::move(print))
{
    m_clock.start();
}

void WireTrace::text(const QString &object, bool outgoing, const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    QString what = QStringLiteral("text");
    if (document.isArray()) {
        what = QStringLiteral("batch of %1").arg(document.array().size());
    } else if (document.isObject()) {
        const QJsonObject message = document.object();
        const QJsonValue id = message.value(QLatin1String("id"));
        // QJsonDocument holds only an array or object, so the id is wrapped and the brackets cut
        // off: [7] gives 7, while ["7"] keeps its quotes, so the two ids stay distinct keys.
        const QString idText
            = QString::fromUtf8(QJsonDocument(QJsonArray { id }).toJson(QJsonDocument::Compact))
                  .mid(1)
                  .chopped(1);
        const QString key = object + QLatin1Char(' ') + idText;
        const QString method = message.value(QLatin1String("method")).toString();
        if (message.contains(QLatin1String("method"))) {
            if (id.isUndefined()) {
                what = QStringLiteral("notification '%1'").arg(method);
            } else {
                what = QStringLiteral("request '%1 - (%2)'").arg(method, idText);
                if (outgoing)
                    m_sent.insert(key, { m_clock.nsecsElapsed(), method });
            }
        } else {
            // An outgoing response answers the server's own request, whose id may equal one of
            // ours, so it must not consume that entry.
            const auto sent = outgoing ? m_sent.end() : m_sent.find(key);
            if (sent == m_sent.end()) {
                what = QStringLiteral("response (%1)").arg(idText);
            } else {
                // In one arg(): the method is the server's text, never a format.
                what = QStringLiteral("response '%1 - (%2)' in %3 ms")
                           .arg(sent->method, idText,
                               QString::number(
                                   double(m_clock.nsecsElapsed() - sent->atNs) / 1e6, 'f', 2));
                m_sent.erase(sent);
            }
        }
    }
    // Only the printed copy is cut to 2000 bytes; the parsing above saw the whole text.
    m_print("   " + QByteArray(outgoing ? "=> " : "<= ") + object.toUtf8() + ' ' + what.toUtf8()
        + ": " + text.left(2000));
}
