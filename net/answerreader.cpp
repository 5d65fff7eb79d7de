// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "answerreader_p.h"

#include <QHash>
#include <QJsonDocument>

#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
using rapidjson::SizeType;

// Read in place, in a copy of the text, and recursively: so RapidJSON's reader needs no stack of
// its own, whose first use does arithmetic on a null pointer. The recursion goes no deeper than
// the builder lets it. Numbers come as their text, to be read as Qt reads them.
constexpr unsigned ParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseInsituFlag
    | rapidjson::kParseNumbersAsStringsFlag;
// A UTF-8 sequence's bytes after its first.
constexpr int TailBytes = 3;
// Qt's parser stops at 1024 levels; well short of that, it decides.
constexpr std::size_t MaxDepth = 512;

// A surrogate escaped on its own comes out of RapidJSON as its three bytes, which
// QString::fromUtf8() does not take back; Qt's parser keeps it as the QChar.
bool hasSurrogate(const char *text, SizeType size)
{
    const char *const end = text + size;
    for (const char *at = text; (at = static_cast<const char *>(std::memchr(at, 0xED, end - at)));
         ++at) {
        if (at + 1 < end && static_cast<unsigned char>(at[1]) >= 0xA0)
            return true;
    }
    return false;
}

// As QJsonDocument reads a number: as a qint64 where it is written as a whole number that fits,
// else as a double, which is still a qint64 where it holds a whole number in range. Nothing where
// Qt would fail on it, as on a number too large or too small for a double.
std::optional<QVariant> number(const char *text, SizeType size)
{
    const char *const end = text + size;
    const char *const fraction
        = std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    if (fraction == end) {
        qint64 whole = 0;
        const std::from_chars_result read = std::from_chars(text, end, whole);
        if (read.ec == std::errc() && read.ptr == end)
            return QVariant(qlonglong(whole));
    }
    double value = 0;
    const std::from_chars_result read = std::from_chars(text, end, value);
    if (read.ec != std::errc() || read.ptr != end)
        return std::nullopt;
    if (value == 0) {
        const char *const exponent
            = std::find_if(fraction, end, [](char c) { return c == 'e' || c == 'E'; });
        if (std::any_of(text, exponent, [](char c) { return c >= '1' && c <= '9'; }))
            return std::nullopt; // too small for a double
    }
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0
        && std::trunc(value) == value)
        return QVariant(qlonglong(value));
    return QVariant(value);
}

// Builds the members of the answer, and finds where in the text its result member is: read in
// place, a string comes in the text's buffer, just after its opening quote.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder>
{
public:
    explicit Builder(const char *text)
        : m_text(text)
    {
    }

    bool Null() { return add(QVariant::fromValue(nullptr)); }
    bool Bool(bool value) { return add(value); }
    bool RawNumber(const char *text, SizeType size, bool)
    {
        const std::optional<QVariant> value = number(text, size);
        return value && add(*value);
    }
    bool String(const char *text, SizeType size, bool)
    {
        return !hasSurrogate(text, size) && add(QString::fromUtf8(text, int(size)));
    }
    bool Key(const char *text, SizeType size, bool)
    {
        if (hasSurrogate(text, size))
            return false;
        Level &level = m_levels.back();
        level.key = key(text, size);
        if (m_levels.size() > 1)
            return true;
        const qsizetype quote = text - m_text - 1;
        if (m_resultAt >= 0 && m_afterResult < 0)
            m_afterResult = quote;
        if (level.key == QLatin1String("method"))
            return false; // no answer
        if (level.key == QLatin1String("result")) {
            if (m_resultAt >= 0)
                return false; // twice
            m_resultAt = quote;
        }
        return true;
    }
    bool StartObject() { return start(true); }
    bool EndObject(SizeType)
    {
        Level level = std::move(m_levels.back());
        m_levels.pop_back();
        if (m_levels.empty()) {
            m_members = std::move(level.map);
            return true;
        }
        return add(level.map);
    }
    bool StartArray() { return !m_levels.empty() && start(false); }
    bool EndArray(SizeType)
    {
        const QVariantList list = std::move(m_levels.back().list);
        m_levels.pop_back();
        return add(list);
    }

    QVariantMap takeMembers() { return std::move(m_members); }
    // Where the result member's key starts, or -1 for none; where the member after it starts, or
    // -1 for none.
    qsizetype resultAt() const { return m_resultAt; }
    qsizetype afterResult() const { return m_afterResult; }

private:
    struct Level
    {
        bool isMap = false;
        QVariantMap map;
        QVariantList list;
        QString key; // of the member whose value comes next
    };

    bool start(bool isMap)
    {
        m_levels.emplace_back();
        m_levels.back().isMap = isMap;
        return m_levels.size() <= MaxDepth;
    }
    bool add(const QVariant &value)
    {
        if (m_levels.empty())
            return false; // a lone value: no answer
        Level &level = m_levels.back();
        if (!level.isMap) {
            level.list.append(value);
            return true;
        }
        // Which of a key's values Qt's parser keeps depends on the object: it decides.
        const int size = level.map.size();
        level.map.insert(level.key, value);
        return level.map.size() > size;
    }
    // Thousands of objects have the same few keys: each is made once, and shared.
    QString key(const char *text, SizeType size)
    {
        const QByteArray raw = QByteArray::fromRawData(text, int(size));
        auto found = m_keys.constFind(raw);
        if (found == m_keys.cend())
            found = m_keys.insert(QByteArray(text, int(size)), QString::fromUtf8(text, int(size)));
        return *found;
    }

    const char *const m_text;
    std::vector<Level> m_levels;
    QVariantMap m_members;
    QHash<QByteArray, QString> m_keys;
    qsizetype m_resultAt = -1;
    qsizetype m_afterResult = -1;
};
} // namespace

std::optional<AnswerReader::Read> AnswerReader::read(const QByteArray &text)
{
    // Written over as it is read. RapidJSON checks a UTF-8 sequence's every byte before it
    // looks at them, past the text's end where the text stops inside one: the NULs after it
    // hold those.
    QByteArray buffer(text.size() + TailBytes, '\0');
    std::memcpy(buffer.data(), text.constData(), static_cast<std::size_t>(text.size()));
    rapidjson::InsituStringStream stream(buffer.data());
    Builder builder(buffer.constData());
    rapidjson::Reader reader;
    // The stream ends at a NUL as at its end: one inside the text is Qt's to refuse.
    if (!reader.Parse<ParseFlags>(stream, builder)
        || stream.Tell() != static_cast<std::size_t>(text.size()) || builder.resultAt() < 0)
        return std::nullopt;
    // The members around the result, as they are written: Qt reads them as it always would.
    const QByteArray headText = text.left(builder.resultAt()) + "\"result\":null"
        + (builder.afterResult() < 0 ? QByteArray("}") : ',' + text.mid(builder.afterResult()));
    const QJsonDocument head = QJsonDocument::fromJson(headText);
    if (!head.isObject())
        return std::nullopt;
    return Read { builder.takeMembers(), head.object() };
}
