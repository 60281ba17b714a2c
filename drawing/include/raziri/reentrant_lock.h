// ReentrantLock: a lock that the thread holding it may take again. The drawing is locked once per
// object by callers that often hold it already (a replay holds it from its first object to its
// end); taken again by its owner the lock costs a comparison and a count, not a call.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

class ReentrantLock {
public:
    ReentrantLock() = default;
    ReentrantLock(const ReentrantLock&) = delete;
    ReentrantLock& operator=(const ReentrantLock&) = delete;

    void lock()
    {
        const std::thread::id self = std::this_thread::get_id();
        // Only the owner ever finds its own id here: it stored it, and takes it out before it lets go.
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        m_mutex.lock();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }

    // By the owner only.
    void unlock()
    {
        if (--m_depth != 0)
            return;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    std::size_t m_depth = 0;  // the owner's holds
};
