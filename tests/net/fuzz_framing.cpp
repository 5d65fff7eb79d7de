// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// libFuzzer entry for one framer (the stream splitter, or the Content-Length reader with
// FUZZ_CONTENT_LENGTH): the first byte chooses how the rest is cut into chunks. Whatever the cut,
// the framer must hand out the same messages as when fed the whole, stop at the same point,
// keep every message within the limit, and read back what it framed. A broken promise aborts.
#include "contentlengthframer_p.h"
#include "jsonstreamsplitter_p.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
constexpr qint64 Limit = 4096;

std::unique_ptr<Framer> makeFramer()
{
#ifdef FUZZ_CONTENT_LENGTH
    return std::make_unique<ContentLengthFramer>(Limit);
#else
    return std::make_unique<JsonStreamSplitter>(Limit);
#endif
}

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Feeds the bytes in chunks; true if the stream stayed well framed.
bool feedChunked(Framer &framer, const QByteArray &bytes, int chunk, QByteArrayList *messages)
{
    for (int at = 0; at < bytes.size(); at += chunk) {
        if (!framer.feed(bytes.mid(at, chunk), messages))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int chunk = 1 + data[0] % 17;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));

    const auto whole = makeFramer();
    QByteArrayList wholeMessages;
    const bool wholeFine = whole->feed(bytes, &wholeMessages);

    const auto cut = makeFramer();
    QByteArrayList cutMessages;
    const bool cutFine = feedChunked(*cut, bytes, chunk, &cutMessages);

    check(wholeFine == cutFine, "the same verdict however the bytes are cut");
    check(
        wholeMessages == cutMessages || !wholeFine, "the same messages however the bytes are cut");
    for (const QByteArray &message : qAsConst(cutMessages)) {
        check(message.size() <= Limit, "every message within the limit");
#ifndef FUZZ_CONTENT_LENGTH
        check(message.startsWith('{') || message.startsWith('['), "a text starts a structure");
        check(message.endsWith('}') || message.endsWith(']'), "a text ends a structure");
#endif
    }

    // What the framer writes, it reads back, one message per frame.
    if (!wholeMessages.isEmpty()) {
        const auto reader = makeFramer();
        QByteArray framed;
        for (const QByteArray &message : qAsConst(wholeMessages))
            framed += reader->frame(message);
        QByteArrayList again;
        check(feedChunked(*reader, framed, chunk, &again), "framed messages read back");
        check(again == wholeMessages, "framed messages read back the same");
    }
    return 0;
}
