// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "scriptroute.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>
#include <utility>
#include <vector>

// Compiles a set of JavaScript functions once in one engine and then runs them with different
// counts. The constructor publishes the object and the target as the globals client and target,
// which the functions look up when they run. send() and post() make their calls through client,
// while callAlone() and engineAlone() run similar loops against a local Maker. The windowed
// functions only connect to signals, so their C++ callers have to make those signals come before
// the next window.
ScriptRoute::ScriptRoute(QObject *plugin, const QString &target)
    : m_held(m_engine.newObject())
{
    // Set before newQObject() wraps the object: one with no parent and no stated ownership would
    // become the engine's, to be deleted by its garbage collector.
    QQmlEngine::setObjectOwnership(plugin, QQmlEngine::CppOwnership);
    m_engine.globalObject().setProperty(QStringLiteral("client"), m_engine.newQObject(plugin));
    m_engine.globalObject().setProperty(QStringLiteral("target"), target);
    // The outer parentheses make this an expression, so evaluate() gives back the function itself
    // without running it.
    m_send = m_engine.evaluate(QStringLiteral(R"(
        (function (calls) {
            for (var i = 0; i < calls; ++i) {
                if (client.sendCommand(target, "add", [1, 2]).result !== 3)
                    return false;
            }
            return true;
        }))"));
    // The functions of one window share finished, and the last of them ends the wait.
    m_post[Ignored] = m_engine.evaluate(QStringLiteral(R"(
        (function (window, loop) {
            var finished = 0;
            for (var i = 0; i < window; ++i) {
                client.postCommand(target, "add", [1, 2]).finished.connect(function () {
                    if (++finished === window)
                        loop.quit();
                });
            }
        }))"));
    // let gives each round its own reply; with var all the functions would read the last one. A
    // window of 4 quits at the fourth answer with a sum of 12.
    m_post[OwnFunction] = m_engine.evaluate(QStringLiteral(R"(
        (function (window, loop) {
            var finished = 0;
            var sum = 0;
            for (var i = 0; i < window; ++i) {
                let reply = client.postCommand(target, "add", [1, 2]);
                reply.finished.connect(function () {
                    sum += reply.result();
                    if (++finished === window && sum === 3 * window)
                        loop.quit();
                });
            }
        }))"));
    // Connecting with reply as the first argument makes it this inside done, so one function can
    // serve the whole window and var is enough.
    m_post[SharedFunction] = m_engine.evaluate(QStringLiteral(R"(
        (function (window, loop) {
            var finished = 0;
            var sum = 0;
            function done() {
                sum += this.result();
                if (++finished === window && sum === 3 * window)
                    loop.quit();
            }
            for (var i = 0; i < window; ++i) {
                var reply = client.postCommand(target, "add", [1, 2]);
                reply.finished.connect(reply, done);
            }
        }))"));
    m_engineAlone = m_engine.evaluate(QStringLiteral(R"(
        (function (window, maker) {
            var finished = 0;
            for (var i = 0; i < window; ++i) {
                maker.make().objectNameChanged.connect(function () {
                    ++finished;
                });
            }
            return finished;
        }))"));
    m_callAlone = m_engine.evaluate(QStringLiteral(R"(
        (function (calls, maker) {
            for (var i = 0; i < calls; ++i) {
                if (maker.call(target, "add", [1, 2]).result !== 3)
                    return false;
            }
            return true;
        }))"));
    // A script that does not compile gives an error value, which is not callable, so it stops here
    // and not in the middle of a run.
    for (const QJSValue &post : m_post) {
        if (!post.isCallable())
            std::abort();
    }
    if (!m_send.isCallable() || !m_engineAlone.isCallable() || !m_callAlone.isCallable())
        std::abort();
}

void ScriptRoute::send(int calls)
{
    if (!m_send.call({ calls }).toBool())
        std::abort();
}

namespace {
// Hands out objects as the plugin hands out replies: parented, so the engine never owns them.
class Maker : public QObject
{
    Q_OBJECT
public:
    // What sendCommand hands back, at once.
    Q_INVOKABLE QVariant call(const QString &, const QString &, const QVariant &params)
    {
        // [1, 2] has two elements, so the result is the 3 that the script checks for.
        return QVariantMap { { QStringLiteral("result"), params.toList().size() + 1 } };
    }
    Q_INVOKABLE QObject *make()
    {
        auto *one = new QObject(&m_owner);
        m_made.push_back(one);
        return one;
    }
    // Emits each one's signal, as an answer would, and releases it.
    void finishAll()
    {
        // The list is emptied before the walk, so the next window starts with none of these
        // objects.
        for (QObject *one : std::exchange(m_made, {})) {
            // The signal comes only when the name changes, here from empty to done.
            one->setObjectName(QStringLiteral("done"));
            one->deleteLater();
        }
    }

private:
    QObject m_owner;
    std::vector<QObject *> m_made;
};
} // namespace

void ScriptRoute::callAlone(int calls)
{
    Maker maker;
    // The maker is on the stack, so the engine must never delete it.
    QQmlEngine::setObjectOwnership(&maker, QQmlEngine::CppOwnership);
    if (!m_callAlone.call({ calls, m_engine.newQObject(&maker) }).toBool())
        std::abort();
}

void ScriptRoute::engineAlone(int calls, int window)
{
    Maker maker;
    QQmlEngine::setObjectOwnership(&maker, QQmlEngine::CppOwnership);
    const QJSValue wrapped = m_engine.newQObject(&maker);
    // Whole windows only: 10 calls in windows of 4 make 12. The window must be above zero for the
    // loop to end.
    for (int done = 0; done < calls; done += window) {
        m_engineAlone.call({ window, wrapped });
        maker.finishAll();
        // No event loop runs here, so without this the released objects would pile up from window
        // to window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void ScriptRoute::post(int calls, int window, Reading reading)
{
    for (int done = 0; done < calls; done += window) {
        QEventLoop loop;
        QQmlEngine::setObjectOwnership(&loop, QQmlEngine::CppOwnership);
        // The script's quit() must come from within exec(), since one made before it is not
        // remembered.
        m_post[reading].call({ window, m_engine.newQObject(&loop) });
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

#include "scriptroute.moc"
