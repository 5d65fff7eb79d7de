// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>

// The wire as vscode-jsonrpc's trace tells it, a line a text: which object, what the text is
// (a request, a notification, an answer, with its method and id), and for an answer the time
// since its request.
class WireTrace
{
public:
    explicit WireTrace(std::function<void(const QByteArray &line)> print);

    void text(const QString &object, bool outgoing, const QByteArray &text);

private:
    struct Sent
    {
        qint64 atNs;
        QString method;
    };
    // The requests not answered yet, by object and their id's JSON.
    QHash<QString, Sent> m_sent;
    QElapsedTimer m_clock;
    const std::function<void(const QByteArray &line)> m_print;
};
