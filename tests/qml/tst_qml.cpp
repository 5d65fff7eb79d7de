// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// The QML module under Qt Quick Test: the QML files beside this one, against a server on
// loopback that they steer through the context property "server".
#include "testserver.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QtQuickTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

class ServerControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url CONSTANT)
    // The test server that runs as a child process, over its stdin and stdout.
    Q_PROPERTY(QString stdioServer READ stdioServer CONSTANT)

public:
    ServerControl()
    {
        m_server.listen();
        m_port = m_server.port();
        m_url = m_server.url();
    }

    QString url() const { return m_url; }
    QString stdioServer() const { return QStringLiteral(STDIO_SERVER); }
    Q_INVOKABLE void close() { m_server.close(); }
    Q_INVOKABLE bool listen() { return m_server.listen(m_port); }
    Q_INVOKABLE void push(const QString &text) { m_server.push(text.toUtf8()); }
    // Every subscription the server has been sent, in order, repeats included.
    Q_INVOKABLE QStringList subscribed() const { return m_server.subscribed; }

private:
    TestServer m_server { TestServer::Tcp };
    quint16 m_port = 0;
    QString m_url;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    // What the QML engine warned of (deprecated forms on Qt 6 among it) fails the run.
    void cleanupTestCase()
    {
        if (m_warnings.isEmpty())
            return;
        std::fprintf(stderr, "FAIL: QML warned:\n%s\n", qPrintable(m_warnings.join('\n')));
        std::exit(1);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                m_warnings.append(warning.toString());
        });
        engine->addImportPath(QStringLiteral(JSONRPC_QML_DIR));
        // Made here, since the setup object comes before the application.
        if (!m_server)
            m_server = std::make_unique<ServerControl>();
        engine->rootContext()->setContextProperty(QStringLiteral("server"), m_server.get());
    }

private:
    std::unique_ptr<ServerControl> m_server;
    QStringList m_warnings;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml, Setup)
#include "tst_qml.moc"
