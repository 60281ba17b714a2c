// A scripted HotSync Manager and a fake clock for tests: every wait returns at once and moves the
// fake time on; the manager answers from a script over that time and logs every call in order.
#pragma once

#include "platform/hotsync.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

class FakeHotSyncLog {
public:
    void Add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class FakeHotSyncClock : public HotSyncClock {
public:
    explicit FakeHotSyncClock(FakeHotSyncLog& log) : m_log(log) {}
    void Sleep(std::chrono::milliseconds duration) override
    {
        m_log.Add("sleep " + std::to_string(duration.count()));
        m_now += duration;
    }
    std::chrono::milliseconds Now() const { return m_now; }

private:
    FakeHotSyncLog& m_log;
    std::chrono::milliseconds m_now{0};
};

// A sync runs from syncFrom to syncUntil on the fake clock.
class FakeHotSyncManager : public HotSyncManager {
public:
    FakeHotSyncManager(FakeHotSyncLog& log, const FakeHotSyncClock& clock) : m_log(log), m_clock(clock) {}

    int GetSyncStatus(uint32_t& status) override
    {
        m_log.Add("status");
        if (statusFailsFrom >= std::chrono::milliseconds(0) && m_clock.Now() >= statusFailsFrom)
            return 1;
        status = (m_clock.Now() >= syncFrom && m_clock.Now() < syncUntil) ? 1 : 0;
        return 0;
    }
    int SuspendOrResume(bool resume) override
    {
        m_log.Add(resume ? "resume" : "suspend");
        return resume ? resumeResult : suspendResult;
    }
    int GetManagerState(uint32_t& state) override
    {
        m_log.Add("state");
        if (stateWritten)
            state = managerState;
        return stateResult;
    }

    std::chrono::milliseconds syncFrom{0};
    std::chrono::milliseconds syncUntil{0};
    std::chrono::milliseconds statusFailsFrom{-1};  // negative: the status call never fails
    int suspendResult = 0;
    int resumeResult = 0;
    int stateResult = 0;
    bool stateWritten = true;
    uint32_t managerState = 0;

private:
    FakeHotSyncLog& m_log;
    const FakeHotSyncClock& m_clock;
};

// A fake manager and clock installed for the lifetime of the fixture object.
struct FakeHotSync {
    FakeHotSyncLog log;
    FakeHotSyncClock clock{log};
    FakeHotSyncManager manager{log, clock};
    ScopedHotSync installed{manager, clock};
};
