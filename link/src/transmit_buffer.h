// TransmitBuffer: a sending session's queue. Whole messages are laid end to end and taken from
// the front in pieces of any size (as large as the handheld's credit); the buffer knows where
// each message begins, so that a drain that stops, or an answer that goes ahead of the rest of
// the burst, can finish the message a piece has begun first.
// Not locked itself: the sender's queue lock guards it.
#pragma once

#include "zov_buffer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>

class TransmitBuffer {
public:
    using Piece = std::span<const std::uint8_t>;

    /// Adds one message, its pieces laid end to end.
    void AppendMessage(std::initializer_list<Piece> pieces);

    std::size_t Count() const { return m_bytes.Count(); }
    bool Empty() const { return m_bytes.Empty(); }
    const std::uint8_t* Front() const { return m_bytes.Front(); }

    /// Removes the first n bytes (n <= Count()).
    void Drop(std::size_t n);
    /// Whether the first n bytes (0 < n <= Count()) end where a message ends.
    bool EndsMessage(std::size_t n) const;
    /// The bytes from the front to the end of the message a piece has begun; 0 at a message's
    /// beginning.
    std::size_t RestOfStartedMessage() const { return m_frontTaken == 0 ? 0 : m_sizes.front() - m_frontTaken; }

    void Clear();

private:
    CZovBuffer m_bytes;
    std::deque<std::size_t> m_sizes;  // the held messages' sizes, the first one's whole
    std::size_t m_frontTaken = 0;     // bytes of the first message already taken
};
