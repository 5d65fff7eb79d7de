// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

// A first-in, first-out queue in one block, which takes no memory before its first item, for
// the many endpoints that sit idle: std::deque takes half a kilobyte even then. Running empty
// keeps the block for the next burst, regrowing it each time costing more than the items' own
// work; release() gives it back.
template <typename T> class Fifo
{
public:
    bool empty() const { return m_front == m_items.size(); }
    const T &front() const { return m_items[m_front]; }
    // Whether its block is one small enough to keep for good.
    bool holdsLittle() const { return m_items.capacity() <= 64; }
    void push_back(const T &item) { m_items.push_back(item); }
    void pop_front()
    {
        // The taken front is dropped once it is half of the block, and all of it when the
        // queue runs empty, so that each item moves at most once on average.
        if (++m_front == m_items.size()) {
            m_items.clear();
            m_front = 0;
        } else if (m_front * 2 > m_items.size()) {
            m_items.erase(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_front));
            m_front = 0;
        }
    }
    // Empties the queue and frees its block.
    void release()
    {
        std::vector<T>().swap(m_items);
        m_front = 0;
    }

private:
    std::vector<T> m_items;
    std::size_t m_front = 0;
};
