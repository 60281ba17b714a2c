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
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

class FakeHotSyncClock : public HotSyncClock {
public:
    explicit FakeHotSyncClock(FakeHotSyncLog& log) : log_(log) {}
    void Sleep(std::chrono::milliseconds duration) override
    {
        log_.Add("sleep " + std::to_string(duration.count()));
        now_ += duration;
    }
    std::chrono::milliseconds Now() const { return now_; }

private:
    FakeHotSyncLog& log_;
    std::chrono::milliseconds now_{0};
};

// A sync runs from syncFrom to syncUntil on the fake clock.
class FakeHotSyncManager : public HotSyncManager {
public:
    FakeHotSyncManager(FakeHotSyncLog& log, const FakeHotSyncClock& clock) : log_(log), clock_(clock) {}

    int GetSyncStatus(uint32_t& status) override
    {
        log_.Add("status");
        if (statusFailsFrom >= std::chrono::milliseconds(0) && clock_.Now() >= statusFailsFrom)
            return 1;
        status = (clock_.Now() >= syncFrom && clock_.Now() < syncUntil) ? 1 : 0;
        return 0;
    }
    int SuspendOrResume(bool resume) override
    {
        log_.Add(resume ? "resume" : "suspend");
        return resume ? resumeResult : suspendResult;
    }
    int GetManagerState(uint32_t& state) override
    {
        log_.Add("state");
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
    FakeHotSyncLog& log_;
    const FakeHotSyncClock& clock_;
};

// A fake manager and clock installed for the lifetime of the fixture object.
struct FakeHotSync {
    FakeHotSyncLog log;
    FakeHotSyncClock clock{log};
    FakeHotSyncManager manager{log, clock};
    ScopedHotSync installed{manager, clock};
};
