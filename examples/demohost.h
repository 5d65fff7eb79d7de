// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QJSValue>
#include <QObject>

class FarSideControl;
class QJSEngine;

// The "host" object a demo script sees: output, waiting, the end of the program, and control
// of the simulated far side, when there is one.
class DemoHost : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DemoHost)

public:
    // Without a far side to control (real servers), the calls that steer it throw.
    DemoHost(QJSEngine *engine, FarSideControl *farSide, QObject *parent = nullptr);

    bool hasQuit() const { return m_quit; }
    int exitCode() const { return m_exitCode; }

    Q_INVOKABLE void print(const QString &text);
    // Ends the program with the code: the script stops here.
    Q_INVOKABLE void quit(int code = 0);
    // Runs the event loop for that long, so answers and notifications come in.
    Q_INVOKABLE void wait(int ms);
    // Runs the event loop until condition() is true or timeout_ms has passed; true if it became
    // true.
    Q_INVOKABLE bool waitFor(const QJSValue &condition, int timeout_ms);

    Q_INVOKABLE bool disconnectObject(const QString &name);
    Q_INVOKABLE bool reconnectObject(const QString &name);
    Q_INVOKABLE void dropLink();
    Q_INVOKABLE void restoreLink();

signals:
    void quitRequested();

private:
    bool canSteer(const char *call);

    QJSEngine *const m_engine;
    FarSideControl *const m_farSide;
    int m_exitCode = 0;
    bool m_quit = false;
};
