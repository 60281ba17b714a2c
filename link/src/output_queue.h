// OutputQueue: the messages waiting to go out on a serial port, written to
// the device as it takes bytes. A message is kept whole: once its first byte
// has been taken, the rest follows before anything else, so the handheld
// never sees a message cut short while the link stays open. A sending
// session's drain queues pieces that may end inside a message; the pieces
// that follow, up to the one that ends that message, count as its rest.
#pragma once

#include "port_result.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

class OutputQueue {
public:
    using Piece = std::span<const std::uint8_t>;
    using Clock = std::chrono::steady_clock;

    /// Waits up to timeout until everything queued has gone out (the previous
    /// message): ok, timed out, or stopped when the queue was stopped meanwhile.
    PortResult WaitEmpty(std::chrono::milliseconds timeout);
    /// Queues one message, its pieces laid end to end (endsMessage false: the
    /// first part of one, whose rest comes next); stopped (and nothing queued)
    /// once stopped.
    PortResult Append(std::initializer_list<Piece> pieces, bool endsMessage = true);
    /// Writes to the non-blocking fd as much as it takes now; failed (and the
    /// queue dropped) when the device refuses bytes for good.
    PortResult WriteTo(int fd);
    bool Empty() const;

    /// Drops the messages the device has not started to take, when it has
    /// taken nothing for stall (the rest of one it has started stays); true
    /// when it did.
    bool DropUnstartedAfterStall(Clock::duration stall);
    /// Drops everything and refuses more (the port is closing); wakes every wait.
    void Stop();

private:
    struct Entry {
        std::vector<std::uint8_t> bytes;
        bool endsMessage;  // false: a piece that stops inside a message
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_emptied;
    std::deque<Entry> m_messages;
    std::size_t m_headWritten = 0;     // bytes of the first message already taken
    bool m_lineInMessage = false;      // the bytes taken so far stop inside a message
    Clock::time_point m_lastProgress;  // the device last took bytes, or the queue last filled
    bool m_stopped = false;
};
