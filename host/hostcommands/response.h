// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/hostcommands_global.h>

#include <QByteArray>
#include <QObject>
#include <QVariantMap>

class Request;

/// A pending reply to a Request. It ends either with finish(), which parses the answer, or with
/// setError(); both emit finished(), so a caller waiting on that signal ends in either case.
class HOSTCOMMANDS_EXPORT Response : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Response)

public:
    /// The reply to the request, which it does not own.
    explicit Response(Request *request, QObject *parent = nullptr);
    ~Response() override;

    /// The request it answers.
    Q_INVOKABLE Request *request() const { return m_request; }

    /// Parses the answer text, marks the reply finished and emits finished().
    void finish(const QByteArray &text);
    /// Records the error code and emits finished(); isFinished() stays false.
    void setError(int code);

    /// Whether an answer finished it.
    Q_INVOKABLE bool isFinished() const { return m_finished; }
    /// Whether it ended with setError().
    Q_INVOKABLE bool hasError() const { return m_hasError; }
    /// The code setError() gave: 0 when the object went, another when the host refused.
    Q_INVOKABLE int error() const { return m_error; }
    /// The parsed answer: the top-level JSON object, empty before finishing or when the text
    /// was not a JSON object.
    Q_INVOKABLE QVariantMap answer() const { return m_answer; }

Q_SIGNALS:
    /// Emitted once, when the reply ends by an answer or an error.
    void finished();

protected:
    /// Turns the answer text into the answer map; the default reads one JSON object.
    virtual QVariantMap parseAnswer(const QByteArray &text) const;

private:
    Request *const m_request;
    QVariantMap m_answer;
    int m_error = 0;
    bool m_finished = false;
    bool m_hasError = false;
};
