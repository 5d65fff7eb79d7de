// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "wideintegers_p.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace {
constexpr qint64 ExactIntegerLimit = qint64(1) << 53;

// Builds the values as RapidJSON's reader takes the text apart, numbers handed over as their
// text.
class VariantBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, VariantBuilder>
{
public:
    bool Null() { return add(QVariant::fromValue(nullptr)); }
    bool Bool(bool value) { return add(value); }
    bool RawNumber(const char *text, rapidjson::SizeType length, bool)
    {
        return add(number(text, length));
    }
    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        return add(QString::fromUtf8(text, int(length)));
    }
    bool Key(const char *text, rapidjson::SizeType length, bool)
    {
        m_open.back().key = QString::fromUtf8(text, int(length));
        return true;
    }
    bool StartObject()
    {
        m_open.push_back({ true, {}, {}, {} });
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray()
    {
        m_open.push_back({ false, {}, {}, {} });
        return true;
    }
    bool EndArray(rapidjson::SizeType) { return close(); }

    QVariant take() { return std::move(m_value); }

private:
    struct Open
    {
        bool object;
        QVariantMap map;
        QVariantList list;
        QString key;
    };

    static QVariant number(const char *text, rapidjson::SizeType length)
    {
        const char *end = text + length;
        if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })
            == end) {
            qint64 integer = 0;
            const std::from_chars_result read = std::from_chars(text, end, integer);
            // Qt reads an integer that a qint64 holds as one, then makes it a double.
            if (read.ec == std::errc() && read.ptr == end) {
                if (integer > ExactIntegerLimit || integer < -ExactIntegerLimit)
                    return qlonglong(integer);
                return double(integer);
            }
        }
        return QByteArray::fromRawData(text, int(length)).toDouble();
    }
    bool add(QVariant &&value)
    {
        if (m_open.empty())
            m_value = std::move(value);
        else if (m_open.back().object)
            m_open.back().map.insert(m_open.back().key, std::move(value));
        else
            m_open.back().list.append(std::move(value));
        return true;
    }
    bool close()
    {
        Open done = std::move(m_open.back());
        m_open.pop_back();
        return add(done.object ? QVariant(std::move(done.map)) : QVariant(std::move(done.list)));
    }

    std::vector<Open> m_open;
    QVariant m_value;
};
} // namespace

bool WideIntegers::mayHold(const QByteArray &text)
{
    // Sixteen digits in a row hold an aligned eight-byte word of digits: the text is looked at a
    // word at a time, and a run measured only around such a word.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char *const begin = text.constData();
    const char *const end = begin + text.size();
    const char *word = begin + ((8 - (reinterpret_cast<quintptr>(begin) & 7)) & 7);
    for (; word + 8 <= end; word += 8) {
        quint64 bytes;
        std::memcpy(&bytes, word, 8);
        // Each byte '0' to '9' becomes 0 to 9; what has a high nibble, or is 10 or more once
        // 0x76 is added, is no digit.
        const quint64 low = bytes ^ 0x3030303030303030u;
        if (((low & 0xf0f0f0f0f0f0f0f0u) | ((low + 0x7676767676767676u) & 0x8080808080808080u))
            != 0)
            continue;
        const char *from = word;
        while (from > begin && isDigit(from[-1]))
            --from;
        const char *to = word + 8;
        while (to < end && isDigit(*to))
            ++to;
        if (to - from >= 16)
            return true;
    }
    return false;
}

QVariant WideIntegers::read(const QByteArray &text)
{
    // Iterative, so that no depth of nesting can take the stack.
    rapidjson::MemoryStream stream(text.constData(), std::size_t(text.size()));
    rapidjson::Reader reader;
    VariantBuilder builder;
    if (reader
            .Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag
                | rapidjson::kParseValidateEncodingFlag>(stream, builder)
            .IsError())
        return {};
    return builder.take();
}
