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
    static QCoreApplication app(argc, argv);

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
