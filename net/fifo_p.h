// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

// A first-in, first-out queue in one block, which takes no memory before its first item, for
// the many endpoints that sit idle: std::deque takes half a kilobyte even then.
template <typename T> class Fifo
{
public:
    bool empty() const { return m_front == m_items.size(); }
    const T &front() const { return m_items[m_front]; }
    void push_back(const T &item) { m_items.push_back(item); }
    void pop_front()
    {
        // The taken front is dropped once it is half of the block, and all of it when the
        // queue runs empty, so that each item moves at most once on average.
        if (++m_front == m_items.size())
            clear();
        else if (m_front * 2 > m_items.size()) {
            m_items.erase(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_front));
            m_front = 0;
        }
    }
    void clear()
    {
        // A large block, left by a burst, goes; a small one stays for the next items.
        if (m_items.capacity() > 64)
            std::vector<T>().swap(m_items);
        else
            m_items.clear();
        m_front = 0;
    }

private:
    std::vector<T> m_items;
    std::size_t m_front = 0;
};
