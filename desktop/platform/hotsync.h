// The HotSync Manager interface: the three operations the program asks of a synchronisation
// manager that shares the serial port with it, the manager that runs on this system (none), and
// the program's sequences around the port (wait for a running sync, suspend, resume).
//
// On Linux no such manager holds the port: the default implementation answers that none runs,
// so nothing waits, nothing is suspended and nothing is resumed. Tests install a scripted
// manager and a clock of their own with ScopedHotSync.
//
// Threads: the sequences run on the thread that calls them (the link client calls
// ResumeAfterOffline on zov's reader thread, the rest on the main thread); the installed
// manager and clock must allow that.
#pragma once

#include <chrono>
#include <cstdint>

// What the program asks of the manager. Each operation returns 0 on success.
class HotSyncManager {
public:
    virtual ~HotSyncManager() = default;
    // On success, status is non-zero while a synchronisation runs.
    virtual int GetSyncStatus(uint32_t& status) = 0;
    // resume false suspends the manager, true resumes it; success means it did as asked.
    virtual int SuspendOrResume(bool resume) = 0;
    // On success, a state of 0 means the manager is idle and may be resumed.
    virtual int GetManagerState(uint32_t& state) = 0;
};

// No manager: every question fails, so no sync is ever waited for and nothing is suspended or resumed.
class CNoHotSyncManager : public HotSyncManager {
public:
    static constexpr int kNotRunning = 1;
    int GetSyncStatus(uint32_t& status) override;
    int SuspendOrResume(bool resume) override;
    int GetManagerState(uint32_t& state) override;
};

// The waits between the steps of the sequences.
class HotSyncClock {
public:
    virtual ~HotSyncClock() = default;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

struct HotSyncTiming {
    std::chrono::milliseconds syncPollInterval{100};       // wait for a running sync; the wait dialog's timer
    std::chrono::milliseconds resumeAfterOffline{125};     // after the handheld ended its sending
    std::chrono::milliseconds resumeAfterRelease{250};     // after the link client let the port go
    std::chrono::milliseconds syncStartPollInterval{500};  // looking for a sync after a session ended
    int syncStartPolls = 8;
};

// The manager, clock and timing in use: the defaults unless a ScopedHotSync is alive.
HotSyncManager& CurrentHotSyncManager();
HotSyncClock& CurrentHotSyncClock();
const HotSyncTiming& CurrentHotSyncTiming();

// Installs a manager and a clock for its lifetime (tests); the previous ones return afterwards.
class ScopedHotSync {
public:
    ScopedHotSync(HotSyncManager& manager, HotSyncClock& clock);
    ScopedHotSync(const ScopedHotSync&) = delete;
    ScopedHotSync& operator=(const ScopedHotSync&) = delete;
    ~ScopedHotSync();

private:
    HotSyncManager* m_previousManager;
    HotSyncClock* m_previousClock;
};

// The program's sequences around the port.
namespace hotsync {

// Before the port is opened: waits, asking every syncPollInterval, while the sync status call
// succeeds and reports a running sync; then asks the manager to suspend. Returns whether the
// suspension succeeded.
bool WaitAndSuspend();

// After the handheld ended its sending, when the suspension had succeeded: waits
// resumeAfterOffline and asks the manager to resume.
void ResumeAfterOffline();

// When the link client lets the port go: asks the manager's state (pre-set to busy); when the
// call succeeds and reports it idle, waits resumeAfterRelease and asks it to resume.
void ResumeIfIdle();

// After a session ended: asks the sync status up to syncStartPolls times, syncStartPollInterval
// apart, stopping early when a call fails or reports a running sync. Returns whether the last
// answer was a running sync.
bool SyncStarted();

// The wait dialog's tick: true when a sync status call succeeds and reports no sync.
bool SyncFinished();

}  // namespace hotsync
