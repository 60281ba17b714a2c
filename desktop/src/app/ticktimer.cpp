// Repeating timers: the QTimer one and the one that tests step by hand.
#include "app/ticktimer.h"

#include <utility>

bool QtTickTimer::Start(std::chrono::milliseconds period, std::function<void()> tick)
{
    Stop();
    m_connection = QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
    m_timer.start(period);
    return m_timer.isActive();
}

void QtTickTimer::Stop()
{
    m_timer.stop();
    QObject::disconnect(m_connection);
}

bool ManualTickTimer::Start(std::chrono::milliseconds period, std::function<void()> tick)
{
    if (refuseStart)
        return false;
    m_period = period;
    m_tick = std::move(tick);
    return true;
}

void ManualTickTimer::Stop()
{
    m_tick = nullptr;
}

bool ManualTickTimer::Tick()
{
    if (!m_tick)
        return false;
    // A copy, so that a tick that stops the timer does not destroy the function it runs in.
    const auto tick = m_tick;
    tick();
    return true;
}
