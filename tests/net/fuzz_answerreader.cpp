// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// libFuzzer entry for the answer reader against Qt's own parse: whatever the bytes, what the
// reader reads Qt reads too, into the same values type for type, and the head is Qt's reading
// with the result null. A difference aborts.
#include "qtreading.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const std::optional<AnswerReader::Read> read = AnswerReader::read(text);
    if (!read)
        return 0;
    const QString difference = differenceFromQt(text, *read);
    if (!difference.isEmpty()) {
        std::fprintf(stderr, "broken: %s\n", qPrintable(difference));
        std::abort();
    }
    return 0;
}
