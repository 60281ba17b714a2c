// CZovBuffer: byte queue with a read position and geometric growth.
#include "zov_buffer.h"

#include <algorithm>
#include <cstring>

// Keeps the held bytes in one contiguous run between a read and a write position; Reserve makes
// room behind them by sliding or growing, and Append copies into it. The floor of 16 keeps
// Reserve's doubling from starting at zero.
CZovBuffer::CZovBuffer(std::size_t initialCapacity)
    : m_data(std::make_unique<std::uint8_t[]>(std::max<std::size_t>(initialCapacity, 16))),
      m_capacity(std::max<std::size_t>(initialCapacity, 16))
{
}

std::uint8_t* CZovBuffer::Reserve(std::size_t n)
{
    if (m_capacity - m_end >= n)
        return m_data.get() + m_end;
    std::size_t held = Count();
    // With capacity 4096, 1000 bytes held from 3000 and n 200, only 96 are free at the end, so the
    // bytes slide.
    if (m_capacity - held >= n && m_begin >= held) {
        // Enough room once the held bytes move to the front, and moving them is cheap.
        std::memmove(m_data.get(), m_data.get() + m_begin, held);
    } else {
        std::size_t capacity = m_capacity;
        while (capacity - held < n)
            capacity *= 2;
        auto data = std::make_unique<std::uint8_t[]>(capacity);
        std::memcpy(data.get(), m_data.get() + m_begin, held);
        m_data = std::move(data);
        m_capacity = capacity;
    }
    m_begin = 0;
    m_end = held;
    return m_data.get() + m_end;
}

void CZovBuffer::Append(const void* bytes, std::size_t n)
{
    if (n == 0)
        return;
    // Reserve may free the old storage, so bytes must not point into this buffer.
    std::memcpy(Reserve(n), bytes, n);
    m_end += n;
}

bool CZovBuffer::Take(void* destination, std::size_t n)
{
    if (Count() < n)
        return false;
    std::memcpy(destination, m_data.get() + m_begin, n);
    Drop(n);
    return true;
}
