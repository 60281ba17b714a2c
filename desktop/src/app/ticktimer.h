// A repeating timer behind a small interface, so that code driven by periodic ticks can be run
// by a test tick by tick; the real one is a QTimer on the calling (main) thread.
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

class TickTimer {
public:
    virtual ~TickTimer() = default;
    // Starts calling tick every period until Stop(); false when no timer could be made.
    virtual bool Start(std::chrono::milliseconds period, std::function<void()> tick) = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
};

class QtTickTimer final : public TickTimer {
public:
    bool Start(std::chrono::milliseconds period, std::function<void()> tick) override;
    void Stop() override;
    bool Running() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

// A timer that ticks only when told to (tests).
class ManualTickTimer final : public TickTimer {
public:
    bool Start(std::chrono::milliseconds period, std::function<void()> tick) override;
    void Stop() override;
    // Calls the tick once if the timer runs; false when it does not.
    bool Tick();

    bool Running() const override { return static_cast<bool>(m_tick); }

    bool refuseStart = false;
    std::chrono::milliseconds Period() const { return m_period; }

private:
    std::function<void()> m_tick;
    std::chrono::milliseconds m_period{0};
};
