// OutputQueue: the messages waiting to go out on a serial port, written to
// the device as it takes bytes. A message is kept whole: once its first byte
// has been taken, the rest follows before anything else, so the handheld
// never sees a message cut short while the link stays open.
#pragma once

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
    enum class Written { Some, Nothing, Failed };

    /// Waits up to timeout until everything queued has gone out (the previous
    /// message); false when the queue was stopped meanwhile.
    bool WaitEmpty(std::chrono::milliseconds timeout);
    /// Queues one message, its pieces laid end to end; false (and nothing
    /// queued) once stopped.
    bool Append(std::initializer_list<Piece> pieces);
    /// Writes to the non-blocking fd as much as it takes now.
    Written WriteTo(int fd);
    bool Empty() const;

    /// Drops the messages the device has not started to take, when it has
    /// taken nothing for stall; true when it did.
    bool DropUnstartedAfterStall(Clock::duration stall);
    /// Drops everything and refuses more (the port is closing); wakes every wait.
    void Stop();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_emptied;
    std::deque<std::vector<std::uint8_t>> m_messages;
    std::size_t m_headWritten = 0;      // bytes of the first message already taken
    Clock::time_point m_lastProgress;   // the device last took bytes, or the queue last filled
    bool m_stopped = false;
};
