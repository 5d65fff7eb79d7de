// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "answerreader_p.h"

#include <QHash>
#include <QJsonDocument>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
using rapidjson::SizeType;

// Numbers come as their text, to be read as Qt reads them.
constexpr unsigned ParseFlags = rapidjson::kParseValidateEncodingFlag
    | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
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
    const char *const exponent
        = std::find_if(text, end, [](char c) { return c == 'e' || c == 'E'; });
    if (value == 0 && std::any_of(text, exponent, [](char c) { return c >= '1' && c <= '9'; }))
        return std::nullopt; // too small for a double
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0
        && std::trunc(value) == value)
        return QVariant(qlonglong(value));
    return QVariant(value);
}

// Builds the members of the answer, and writes its head beside: every member but the result,
// which is written as null.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder>
{
public:
    Builder()
        : m_head(m_headText)
    {
    }

    bool Null()
    {
        if (writesHead())
            m_head.Null();
        return add(QVariant::fromValue(nullptr));
    }
    bool Bool(bool value)
    {
        if (writesHead())
            m_head.Bool(value);
        return add(value);
    }
    bool RawNumber(const char *text, SizeType size, bool)
    {
        std::optional<QVariant> value = number(text, size);
        if (!value)
            return false;
        if (writesHead())
            m_head.RawValue(text, size, rapidjson::kNumberType);
        return add(*value);
    }
    bool String(const char *text, SizeType size, bool)
    {
        if (hasSurrogate(text, size))
            return false;
        if (writesHead())
            m_head.String(text, size);
        return add(QString::fromUtf8(text, int(size)));
    }
    bool Key(const char *text, SizeType size, bool)
    {
        if (hasSurrogate(text, size))
            return false;
        Level &level = m_levels.back();
        level.key = key(text, size);
        if (m_levels.size() == 1) {
            if (level.key == QLatin1String("method"))
                return false; // no answer
            if (level.key == QLatin1String("result")) {
                m_head.Key(text, size);
                m_head.Null();
                m_hasResult = m_inResult = true;
                return true;
            }
        }
        if (writesHead())
            m_head.Key(text, size);
        return true;
    }
    bool StartObject() { return start(true); }
    bool EndObject(SizeType)
    {
        if (writesHead())
            m_head.EndObject();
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
        if (writesHead())
            m_head.EndArray();
        const QVariantList list = std::move(m_levels.back().list);
        m_levels.pop_back();
        return add(list);
    }

    bool hasResult() const { return m_hasResult; }
    QVariantMap takeMembers() { return std::move(m_members); }
    QByteArray headText() const
    {
        return QByteArray::fromRawData(m_headText.GetString(), int(m_headText.GetSize()));
    }

private:
    struct Level
    {
        bool isMap = false;
        QVariantMap map;
        QVariantList list;
        QString key; // of the member whose value comes next
    };

    bool writesHead() const { return !m_inResult; }
    bool start(bool isMap)
    {
        if (writesHead())
            isMap ? m_head.StartObject() : m_head.StartArray();
        m_levels.emplace_back();
        m_levels.back().isMap = isMap;
        return m_levels.size() <= MaxDepth;
    }
    bool add(const QVariant &value)
    {
        if (m_levels.empty())
            return false; // a lone value: no answer
        Level &level = m_levels.back();
        if (level.isMap)
            level.map.insert(level.key, value);
        else
            level.list.append(value);
        if (m_levels.size() == 1)
            m_inResult = false;
        return true;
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

    std::vector<Level> m_levels;
    QVariantMap m_members;
    QHash<QByteArray, QString> m_keys;
    rapidjson::StringBuffer m_headText;
    rapidjson::Writer<rapidjson::StringBuffer> m_head;
    bool m_hasResult = false;
    bool m_inResult = false; // the result's value is under way
};
} // namespace

std::optional<AnswerReader::Read> AnswerReader::read(const QByteArray &text)
{
    const auto size = static_cast<std::size_t>(text.size());
    rapidjson::MemoryStream stream(text.constData(), size);
    Builder builder;
    rapidjson::Reader reader;
    // The stream ends at a NUL as at its end: one inside the text is Qt's to refuse.
    if (!reader.Parse<ParseFlags>(stream, builder) || stream.Tell() != size || !builder.hasResult())
        return std::nullopt;
    const QJsonDocument head = QJsonDocument::fromJson(builder.headText());
    if (!head.isObject())
        return std::nullopt;
    return Read { builder.takeMembers(), head.object() };
}
