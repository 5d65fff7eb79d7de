// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <random>

// Where the harness takes its decisions from: a seeded generator, or the bytes of a fuzzer input.
class ChoiceSource
{
public:
    virtual ~ChoiceSource() = default;
    // A number below bound (bound > 0).
    virtual quint32 pick(quint32 bound) = 0;
    virtual bool exhausted() const = 0;
    bool chance(quint32 percent) { return pick(100) < percent; }
};

class SeededSource : public ChoiceSource
{
public:
    explicit SeededSource(quint64 seed)
        : m_random(seed)
    {
    }
    quint32 pick(quint32 bound) override
    {
        return std::uniform_int_distribution<quint32>(0, bound - 1)(m_random);
    }
    bool exhausted() const override { return false; }

private:
    std::mt19937_64 m_random;
};

// Reads each choice from the next bytes; once they run out every choice is 0.
class ByteSource : public ChoiceSource
{
public:
    ByteSource(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    quint32 pick(quint32 bound) override
    {
        quint32 value = 0;
        for (quint32 span = bound - 1; span && m_position < m_size; span >>= 8)
            value = (value << 8) | m_data[m_position++];
        return value % bound;
    }
    bool exhausted() const override { return m_position >= m_size; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};
