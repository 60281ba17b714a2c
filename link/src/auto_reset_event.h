// AutoResetEvent: a signal that releases one wait and then clears itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class AutoResetEvent {
public:
    void Set();
    /// True when the event was set (before or during the wait); clears it.
    bool WaitFor(std::chrono::milliseconds timeout);
    void Reset();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};
