// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// libFuzzer entry for the checks made of an HTTP response's head: the bytes are cut into lines
// as the HTTP client hands them over. Whatever the lines, a refusal is final and says why, the
// status is a three-digit one once accepted, what was taken never passes the head's bound, and
// the same lines after reset() give the same verdict. A broken promise aborts.
#include "httpresponsehead_p.h"

#include <QByteArrayList>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr qint64 BodyLimit = 4096;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

struct Verdict
{
    bool accepted;
    int status;
    QString reason;
    QString failure;
};

Verdict run(HttpResponseHead &head, const QByteArray &bytes)
{
    qint64 fed = 0;
    bool accepted = true;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', at);
        end = end < 0 ? bytes.size() : end + 1;
        const bool took = head.feed(bytes.constData() + at, size_t(end - at));
        check(accepted || !took, "a refusal is final");
        if (took) {
            fed += end - at;
            check(fed <= HttpResponseHead::MaxHeadBytes, "the head stays within its bound");
            check(head.status() == 0 || (head.status() >= 100 && head.status() <= 999),
                "a status has three digits");
        }
        accepted = accepted && took;
        at = end;
    }
    check(accepted == head.failure().isEmpty(), "a refusal says why");
    return { accepted, head.status(), head.reason(), head.failure() };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    HttpResponseHead head(BodyLimit);
    const Verdict first = run(head, bytes);
    head.reset();
    const Verdict again = run(head, bytes);
    check(first.accepted == again.accepted && first.status == again.status
            && first.reason == again.reason && first.failure == again.failure,
        "reset() forgets everything");
    return 0;
}
