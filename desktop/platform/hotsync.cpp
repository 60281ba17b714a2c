// The default (absent) HotSync Manager, the installed manager and clock, and the port sequences.
#include "platform/hotsync.h"

#include <atomic>
#include <thread>

// Holds the manager, clock and timing in use and runs the sequences that share the serial port
// with a synchronisation manager. Each sequence fetches the manager and clock through atomic
// pointers, which ScopedHotSync swaps. With the default manager the sequences that begin with a
// question end at once, as every answer is a failure; ResumeAfterOffline asks nothing first and so
// sleeps in any case.
int CNoHotSyncManager::GetSyncStatus(uint32_t&)
{
    return kNotRunning;
}
int CNoHotSyncManager::SuspendOrResume(bool)
{
    return kNotRunning;
}
int CNoHotSyncManager::GetManagerState(uint32_t&)
{
    return kNotRunning;
}

namespace {

class CSystemHotSyncClock : public HotSyncClock {
public:
    void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// Constant-initialised, so they outlive every dynamically initialised static object (the link
// client resumes the manager from its destructor at exit).
constinit CNoHotSyncManager g_noManager;
constinit CSystemHotSyncClock g_systemClock;
constinit const HotSyncTiming g_timing;
// Read on the reader thread (ResumeAfterOffline) while a test may install on the main thread.
std::atomic<HotSyncManager*> g_manager{&g_noManager};
std::atomic<HotSyncClock*> g_clock{&g_systemClock};

}  // namespace

HotSyncManager& CurrentHotSyncManager()
{
    return *g_manager.load();
}
HotSyncClock& CurrentHotSyncClock()
{
    return *g_clock.load();
}
const HotSyncTiming& CurrentHotSyncTiming()
{
    return g_timing;
}

ScopedHotSync::ScopedHotSync(HotSyncManager& manager, HotSyncClock& clock)
    : m_previousManager(g_manager.exchange(&manager)), m_previousClock(g_clock.exchange(&clock))
{
}

// Puts back what the constructor displaced, so nested instances must end in reverse order, or a
// pointer to a departed manager would be installed again.
ScopedHotSync::~ScopedHotSync()
{
    g_manager.store(m_previousManager);
    g_clock.store(m_previousClock);
}

namespace hotsync {

bool WaitAndSuspend()
{
    HotSyncManager& manager = CurrentHotSyncManager();
    for (;;) {
        uint32_t status = 0;
        // A failed call ends the wait just as an idle answer does; a sync that keeps running is
        // waited for without limit.
        if (manager.GetSyncStatus(status) != 0 || status == 0)
            break;
        CurrentHotSyncClock().Sleep(CurrentHotSyncTiming().syncPollInterval);
    }
    return manager.SuspendOrResume(false) == 0;
}

void ResumeAfterOffline()
{
    CurrentHotSyncClock().Sleep(CurrentHotSyncTiming().resumeAfterOffline);
    CurrentHotSyncManager().SuspendOrResume(true);
}

void ResumeIfIdle()
{
    HotSyncManager& manager = CurrentHotSyncManager();
    // Non-zero beforehand, so a call that succeeds without setting the state does not lead to a
    // resume.
    uint32_t state = 1;
    if (manager.GetManagerState(state) != 0 || state != 0)
        return;
    CurrentHotSyncClock().Sleep(CurrentHotSyncTiming().resumeAfterRelease);
    manager.SuspendOrResume(true);
}

bool SyncStarted()
{
    const HotSyncTiming& timing = CurrentHotSyncTiming();
    HotSyncManager& manager = CurrentHotSyncManager();
    // With 8 polls 500 ms apart, a caller is held for up to 4 seconds when no sync begins.
    for (int poll = 0; poll < timing.syncStartPolls; ++poll) {
        uint32_t status = 0;
        if (manager.GetSyncStatus(status) != 0)
            return false;
        if (status != 0)
            return true;
        CurrentHotSyncClock().Sleep(timing.syncStartPollInterval);
    }
    return false;
}

bool SyncFinished()
{
    uint32_t status = 0;
    // Here a failed call means not finished, whereas in WaitAndSuspend it ends the waiting.
    return CurrentHotSyncManager().GetSyncStatus(status) == 0 && status == 0;
}

}  // namespace hotsync
