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
    // Windows of postCommand, each reply's finished() connected to a script function.
    void post(int calls, int window);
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
    QJSValue m_post;
    QJSValue m_engineAlone;
    QJSValue m_callAlone;
};
