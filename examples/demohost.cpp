// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "demohost.h"
#include "farsidecontrol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJSEngine>
#include <QTimer>

#include <cstdio>

// Lets a script print, wait, quit and steer the simulated far side. Waiting runs nested event
// loops, and quit() has to end these as well as the script and the application's own loop, so
// m_quit is checked before each wait. Steering calls pass through canSteer() first, which throws
// into the script when there is no far side.
DemoHost::DemoHost(QJSEngine *engine, FarSideControl *farSide, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_farSide(farSide)
{
}

void DemoHost::print(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void DemoHost::quit(int code)
{
    // The first exit code stands.
    if (m_quit)
        return;
    m_quit = true;
    m_exitCode = code;
    // Stops the running script; the signal ends a loop in wait(), and exit() the application's.
    m_engine->setInterrupted(true);
    emit quitRequested();
    QCoreApplication::exit(code);
}

void DemoHost::wait(int ms)
{
    if (m_quit)
        return;
    QEventLoop loop;
    QTimer::singleShot(qMax(0, ms), &loop, &QEventLoop::quit);
    connect(this, &DemoHost::quitRequested, &loop, &QEventLoop::quit);
    loop.exec();
}

bool DemoHost::waitFor(const QJSValue &condition, int timeout_ms)
{
    const QDeadlineTimer deadline(qMax(0, timeout_ms));
    QJSValue test = condition;
    while (!m_quit) {
        // Tested before the deadline, so a timeout of 0 still gets one try.
        const QJSValue met = test.call();
        if (met.isError()) {
            m_engine->throwError(met.toString());
            return false;
        }
        if (met.toBool())
            return true;
        if (deadline.hasExpired())
            return false;
        // Steps of at most 20 ms: a timeout of 50 waits about 20, 20 and 10, testing after each.
        wait(int(qMin<qint64>(deadline.remainingTime(), 20)));
    }
    return false;
}

bool DemoHost::canSteer(const char *call)
{
    if (m_farSide)
        return true;
    m_engine->throwError(
        QStringLiteral("host.%1() steers the simulated far side, which --remote replaces")
            .arg(QLatin1String(call)));
    return false;
}

bool DemoHost::disconnectObject(const QString &name)
{
    // The && keeps a null m_farSide from being used.
    return canSteer("disconnectObject") && m_farSide->disconnectObject(name);
}

bool DemoHost::reconnectObject(const QString &name)
{
    return canSteer("reconnectObject") && m_farSide->reconnectObject(name);
}

void DemoHost::dropLink()
{
    if (canSteer("dropLink"))
        m_farSide->dropLink();
}

void DemoHost::restoreLink()
{
    if (canSteer("restoreLink"))
        m_farSide->restoreLink();
}
