// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// libFuzzer entry: the input's bytes are the harness's choices, so the fuzzer explores message
// sequences, caller actions and re-entrant slots. A broken invariant aborts with its description.
#include "harness.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_dispatch";
    static char *argv[] = { name, nullptr };
    // Qt's own event dispatcher turns the loop over for less than GLib's.
    static const bool plainDispatcher = qputenv("QT_NO_GLIB", "1");
    static QCoreApplication app(argc, argv);
    Q_UNUSED(plainDispatcher)

    ByteSource source(data, size);
    Harness harness(source, true);
    while (!source.exhausted() && harness.step()) { }
    if (harness.failure().isEmpty())
        harness.finish();
    if (!harness.failure().isEmpty()) {
        std::fprintf(stderr, "broken invariant after %d steps: %s\n", harness.steps(),
            qPrintable(harness.failure()));
        std::abort();
    }
    return 0;
}
