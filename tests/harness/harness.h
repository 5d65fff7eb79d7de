// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include "choicesource.h"

#include <hostcommands/hostcommands.h>

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <memory>

class JsonRpcClientPlugin;
class JsonRpcObject;

// Drives a plugin with long sequences of incoming messages, caller actions, and slots that act
// again from inside the plugin's signals, and checks after every step that it still agrees with
// a small model of what it should know.
class Harness
{
public:
    // Small payloads keep a fuzzer's inputs quick; seeded runs also send huge ones.
    explicit Harness(ChoiceSource &source, bool smallPayloads = false);
    ~Harness();

    // One step; false once an invariant is broken, failure() says which.
    bool step();
    // Destroys the plugin and checks that every reply went with it; false on a broken invariant.
    bool finish();
    QString failure() const { return m_failure; }

    int steps() const { return m_steps; }
    int messages() const { return m_messages; }

private:
    struct ModelRecord
    {
        QString name;
        quint32 nameUid = 0;
        quint32 nextId = 0;
        bool idsUnknown = false; // requests failed while unbound took ids nobody saw
    };
    struct Peer;

    void act(int depth);
    void deliverMessage();
    void callerAction(int depth);
    void reenter(QObject *sender);
    // What a slot of a caller's reply does: deletes the reply, at once or later, rebinds the
    // plugin, or acts as any slot does.
    void reenterReply(Response *reply);
    void hookProxy(JsonRpcObject *proxy);
    // Cuts every connection of a proxy, its destroyed() to the plugin included, then deletes it
    // at once or later.
    void cutOffProxy(JsonRpcObject *proxy);
    void makePlugin();
    // The plugin destroyed by a slot: everything it had must be gone with it; a new one takes
    // its place, bound as it was.
    void replacePlugin();
    void watchNewReplies();
    void bind(int which);
    bool check();
    // Every reply and proxy went with the plugin.
    void checkNothingOutlived(const QString &plugin);
    void fail(const QString &why);

    void modelMessage(QObject *connection, const Tarvik::Command::Message &message);
    void modelState(QObject *connection, Tarvik::Connection::State state);
    void modelRequest(const OutgoingRequest &request, bool accepted);

    QString pickName();
    QString pickMethod();
    QVariant pickParams();
    QByteArray pickAnswer(const OutgoingRequest *request);
    QByteArray pickNotification();

    ChoiceSource &m_source;
    const bool m_smallPayloads;
    std::unique_ptr<Peer> m_peers[2];
    std::unique_ptr<JsonRpcClientPlugin> m_plugin;
    QVector<QPointer<JsonRpcObject>> m_proxies;
    QList<OutgoingRequest> m_open; // requests the far side has not answered yet

    struct ReplyState
    {
        QPointer<Response> reply;
        int finished = 0;
        bool gone = false;
    };
    QVector<std::shared_ptr<ReplyState>> m_replies;
    QSet<Response *> m_watched;

    QMap<quint32, ModelRecord> m_model;
    int m_bound = 0; // 0 or 1: the peer bound; -1 none
    quint32 m_nameRequestFor = 0;
    bool m_expectingName = false;
    int m_depth = 0;
    int m_steps = 0;
    int m_messages = 0;
    QString m_failure;
};
