// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>

// A JSON-RPC server for the benchmark, on 127.0.0.1 and a thread of its own, fast enough that
// clients are measured rather than it: every request gets a canned answer under its id, but
// "hold", which gets none, "echo", whose answer is its params, and "completion" of [N], which
// gets an LSP completion list of N items. It speaks a stream of JSON texts, one a line, or HTTP/1.1
// with keep-alive; the lines also on a Unix socket.
class BenchServer
{
public:
    enum Protocol { Lines, Http, UnixLines };

    explicit BenchServer(Protocol protocol);
    ~BenchServer();
    Q_DISABLE_COPY(BenchServer)

    quint16 port() const { return m_port; }
    // The Unix socket's.
    std::string path() const { return m_path; }
    // CPU time its thread has used so far.
    double cpuSeconds() const;
    // The result "completion" answers with: an LSP CompletionList of that many items, of about
    // 240 bytes each, as a language server sends one.
    static const std::string &completionList(int items);

private:
    void run();

    const Protocol m_protocol;
    int m_listener = -1;
    int m_wake[2] = { -1, -1 };
    quint16 m_port = 0;
    std::string m_path;
    clockid_t m_clock {};
    std::atomic<bool> m_ready { false };
    std::thread m_thread;
};
