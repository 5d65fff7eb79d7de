// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QQmlEngine>
#include <QJSValue>
#include <QString>

class QObject;

// The same calls made from a script: the demo's kind of engine (a QQmlEngine) given the plugin
// object, as a host gives it, holding one script value for its life as the README asks of hosts.
class ScriptRoute
{
public:
    ScriptRoute(QObject *plugin, const QString &target);
    Q_DISABLE_COPY(ScriptRoute)

    // sendCommand in a script loop.
    void send(int calls);
    // How a script reads the results of calls in flight together.
    enum Reading {
        Ignored, // each reply's finished() connected to a new function, the result not read
        OwnFunction, // the same, the function reading its reply's result()
        SharedFunction, // one function for every reply, connected with the reply as its this
    };
    // Windows of postCommand, read that way.
    void post(int calls, int window, Reading reading = Ignored);
    // The engine's own share of send(): as many calls of a C++ method that takes the same
    // arguments and answers the same map at once.
    void callAlone(int calls);
    // The engine's own share of post(): as many new objects handed to the script, each with a
    // function connected to a signal that is then emitted, and released with deleteLater(),
    // with none of the plugin's work.
    void engineAlone(int calls, int window);

private:
    QQmlEngine m_engine;
    QJSValue m_held;
    QJSValue m_send;
    QJSValue m_post[3];
    QJSValue m_engineAlone;
    QJSValue m_callAlone;
};
