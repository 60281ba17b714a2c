// TransmitBuffer: a session's messages and where each one begins.
#include "transmit_buffer.h"

#include <algorithm>

void TransmitBuffer::AppendMessage(std::initializer_list<Piece> pieces)
{
    std::size_t size = 0;
    for (Piece piece : pieces) {
        m_bytes.Append(piece.data(), piece.size());
        size += piece.size();
    }
    // A message of no bytes gets no entry, so m_sizes is empty exactly when m_bytes is.
    if (size > 0)
        m_sizes.push_back(size);
}

void TransmitBuffer::Drop(std::size_t n)
{
    m_bytes.Drop(n);
    // With messages of 5 and 3 bytes and 2 already taken, Drop(4) uses up the first one's last 3
    // bytes and leaves m_frontTaken at 1.
    while (n > 0) {
        std::size_t taken = std::min(n, m_sizes.front() - m_frontTaken);
        n -= taken;
        m_frontTaken += taken;
        if (m_frontTaken == m_sizes.front()) {
            m_sizes.pop_front();
            m_frontTaken = 0;
        }
    }
}

bool TransmitBuffer::EndsMessage(std::size_t n) const
{
    std::size_t end = m_frontTaken + n;  // counted from the first message's beginning
    // Sizes 5 and 3 with 2 taken: n = 6 gives end 8, then 3, so true.
    for (std::size_t size : m_sizes) {
        if (end <= size)
            return end == size;
        end -= size;
    }
    return true;
}

void TransmitBuffer::Clear()
{
    m_bytes.Clear();
    m_sizes.clear();
    m_frontTaken = 0;
}
