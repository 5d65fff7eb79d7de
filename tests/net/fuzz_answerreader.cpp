// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// libFuzzer entry for the answer reader against Qt's own parse: whatever the bytes, what the
// reader reads Qt reads too, into the same values type for type, and the head is Qt's reading
// with the result null. A difference aborts.
#include "answerreader_p.h"
#include "samevariant.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

namespace {
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const std::optional<AnswerReader::Read> read = AnswerReader::read(text);
    if (!read)
        return 0;
    QJsonParseError error;
    QJsonObject expected = QJsonDocument::fromJson(text, &error).object();
    check(error.error == QJsonParseError::NoError, "what it reads, Qt reads");
    check(sameVariant(read->members, expected.toVariantMap()), "the members are Qt's");
    expected.insert(QStringLiteral("result"), QJsonValue::Null);
    check(sameVariant(read->head.toVariantMap(), expected.toVariantMap()),
        "the head is Qt's, the result null");
    return 0;
}
