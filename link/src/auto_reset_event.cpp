// AutoResetEvent: mutex and condition variable in the shape of an auto-reset event.
#include "auto_reset_event.h"

void AutoResetEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_one();
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return m_set; }))
        return false;
    m_set = false;
    return true;
}

void AutoResetEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}
