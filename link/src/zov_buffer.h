// CZovBuffer: the byte queue behind the link's receive and transmit buffers
// (and a replay's own buffer; the transmit buffer adds where messages begin).
// Bytes go in at the end and come out at the front; a read position avoids
// moving the rest on every take, and the storage grows geometrically. Not
// locked itself: the owner's lock guards it (the receive lock for the receive
// buffer, the sender's queue lock for the transmit buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CZovBuffer {
public:
    static constexpr std::size_t kInitialCapacity = 4096;

    explicit CZovBuffer(std::size_t initialCapacity = kInitialCapacity);

    std::size_t Count() const { return m_end - m_begin; }
    bool Empty() const { return m_end == m_begin; }
    std::size_t Capacity() const { return m_capacity; }
    const std::uint8_t* Front() const { return m_data.get() + m_begin; }

    /// Adds n bytes at the end, growing as needed.
    void Append(const void* bytes, std::size_t n);
    /// Copies the first n bytes out and removes them; false when fewer are held.
    bool Take(void* destination, std::size_t n);
    /// Removes the first n bytes (n <= Count()).
    void Drop(std::size_t n)
    {
        m_begin += n;
        if (m_begin >= m_end)
            m_begin = m_end = 0;
    }
    /// Removes and returns the first byte (the buffer must not be empty).
    std::uint8_t TakeByte()
    {
        std::uint8_t byte = m_data[m_begin++];
        if (m_begin == m_end)
            m_begin = m_end = 0;
        return byte;
    }

    /// Room for at least n bytes at the end, for a read straight into the buffer;
    /// Commit tells how many arrived.
    std::uint8_t* Reserve(std::size_t n);
    void Commit(std::size_t n) { m_end += n; }

    void Clear() { m_begin = m_end = 0; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_capacity;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};
