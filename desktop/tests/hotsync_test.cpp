// The HotSync Manager layer: the absent default manager, the port sequences against a scripted
// manager on a fake clock, and the PILOTPORT port setting.
#include "platform/hotsync.h"
#include "fake_hotsync.h"
#include "platform/hotsync_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// The sequence tests below spell these values out in their expected logs, such as "sleep 100" or
// "sleep 250", so a changed value has to be changed there too.
TEST(HotSyncTiming, RealValues)
{
    const HotSyncTiming& timing = CurrentHotSyncTiming();
    EXPECT_EQ(timing.syncPollInterval, 100ms);
    EXPECT_EQ(timing.resumeAfterOffline, 125ms);
    EXPECT_EQ(timing.resumeAfterRelease, 250ms);
    EXPECT_EQ(timing.syncStartPollInterval, 500ms);
    EXPECT_EQ(timing.syncStartPolls, 8);
}

TEST(HotSyncDefault, NoManagerMeansNoWaitNoSuspendNoResume)
{
    FakeHotSyncLog log;
    FakeHotSyncClock clock(log);
    CNoHotSyncManager none;
    ScopedHotSync installed(none, clock);

    EXPECT_FALSE(hotsync::WaitAndSuspend());
    hotsync::ResumeIfIdle();
    EXPECT_FALSE(hotsync::SyncStarted());
    EXPECT_FALSE(hotsync::SyncFinished());
    // The clock writes to this log as well, so an empty log also proves that Sleep was not called.
    EXPECT_THAT(log.Entries(), IsEmpty()) << "no wait of any length";
}

TEST(HotSyncDefault, InstalledWhenNothingElseIs)
{
    {
        FakeHotSync fake;
        EXPECT_EQ(&CurrentHotSyncManager(), &fake.manager);
    }
    // The fake installs itself for its own lifetime only. Once the block ends the default must be
    // back; it is recognised by type because the test has no object to compare its address with.
    EXPECT_NE(dynamic_cast<CNoHotSyncManager*>(&CurrentHotSyncManager()), nullptr);
}

TEST(HotSyncSequences, WaitAndSuspendPollsEvery100msWhileASyncRuns)
{
    FakeHotSync fake;
    // Sleeping moves the fake clock on, so the polls happen at 0, 100, 200 and 300 ms. The sync
    // counts as over at 300 ms itself, which gives three sleeps and four polls.
    fake.manager.syncUntil = 300ms;
    EXPECT_TRUE(hotsync::WaitAndSuspend());
    EXPECT_THAT(fake.log.Entries(),
                ElementsAre("status", "sleep 100", "status", "sleep 100", "status", "sleep 100", "status", "suspend"));
}

TEST(HotSyncSequences, WaitAndSuspendCases)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds syncUntil;
        // The time on the fake clock from which the status call fails; the cases use -1ms for a
        // call that keeps working.
        std::chrono::milliseconds statusFailsFrom;
        int suspendResult;
        bool suspended;
        std::vector<std::string> log;
    };
    // In the last case the sync would run for 10 s, but the poll at 100 ms fails. A failed status
    // ends the wait and the suspension is still tried.
    const Case cases[] = {
        {"no sync", 0ms, -1ms, 0, true, {"status", "suspend"}},
        {"suspend refused", 0ms, -1ms, 5, false, {"status", "suspend"}},
        {"status fails while a sync runs", 10s, 100ms, 0, true, {"status", "sleep 100", "status", "suspend"}},
    };
    for (const Case& c : cases) {
        FakeHotSync fake;
        fake.manager.syncUntil = c.syncUntil;
        fake.manager.statusFailsFrom = c.statusFailsFrom;
        fake.manager.suspendResult = c.suspendResult;
        EXPECT_EQ(hotsync::WaitAndSuspend(), c.suspended) << c.name;
        EXPECT_EQ(fake.log.Entries(), c.log) << c.name;
    }
}

TEST(HotSyncSequences, ResumeAfterOfflineWaits125msFirst)
{
    FakeHotSync fake;
    hotsync::ResumeAfterOffline();
    EXPECT_THAT(fake.log.Entries(), ElementsAre("sleep 125", "resume"));
}

TEST(HotSyncSequences, ResumeIfIdleCases)
{
    struct Case {
        const char* name;
        int stateResult;
        // When false, the fake reports success without filling in the state, so the caller's own
        // starting value decides, and that has to mean busy.
        bool stateWritten;
        uint32_t state;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"idle", 0, true, 0, {"state", "sleep 250", "resume"}},
        {"busy", 0, true, 2, {"state"}},
        {"call fails", 3, true, 0, {"state"}},
        {"state left unwritten counts as busy", 0, false, 0, {"state"}},
    };
    for (const Case& c : cases) {
        FakeHotSync fake;
        fake.manager.stateResult = c.stateResult;
        fake.manager.stateWritten = c.stateWritten;
        fake.manager.managerState = c.state;
        hotsync::ResumeIfIdle();
        EXPECT_EQ(fake.log.Entries(), c.log) << c.name;
    }
}

TEST(HotSyncSequences, SyncStartedPollsUpTo8Times500msApart)
{
    // A sleep follows the eighth poll too, so giving up takes 16 entries and 8 x 500 ms = 4 s.
    std::vector<std::string> eightPolls;
    for (int poll = 0; poll < 8; ++poll) {
        eightPolls.push_back("status");
        eightPolls.push_back("sleep 500");
    }
    struct Case {
        const char* name;
        std::chrono::milliseconds syncFrom;
        std::chrono::milliseconds statusFailsFrom;
        bool started;
        std::vector<std::string> log;
    };
    // Polls fall at 0, 500 and 1000 ms, so a sync from 1000 ms is seen by the third. A failing
    // poll ends the search with false at once, whereas WaitAndSuspend goes on to suspend after
    // one.
    const Case cases[] = {
        {"no sync within 4 s", 1h, -1ms, false, eightPolls},
        {"a sync starts at the third poll",
         1000ms,
         -1ms,
         true,
         {"status", "sleep 500", "status", "sleep 500", "status"}},
        {"the second poll fails", 1h, 500ms, false, {"status", "sleep 500", "status"}},
    };
    for (const Case& c : cases) {
        FakeHotSync fake;
        fake.manager.syncFrom = c.syncFrom;
        fake.manager.syncUntil = 2h;
        fake.manager.statusFailsFrom = c.statusFailsFrom;
        EXPECT_EQ(hotsync::SyncStarted(), c.started) << c.name;
        EXPECT_EQ(fake.log.Entries(), c.log) << c.name;
    }
}

TEST(HotSyncSequences, SyncFinishedOnlyWhenTheCallSucceedsWithNoSync)
{
    FakeHotSync fake;
    fake.manager.syncUntil = 100ms;
    EXPECT_FALSE(hotsync::SyncFinished());
    fake.clock.Sleep(100ms);
    EXPECT_TRUE(hotsync::SyncFinished());
    fake.manager.statusFailsFrom = 0ms;
    EXPECT_FALSE(hotsync::SyncFinished()) << "a failing call keeps the wait going";
}

namespace {

// A null value removes the variable, which is a different case from setting it to an empty text.
// The variable is removed again afterwards so that no later test sees it.
std::optional<std::string> PortWith(const char* value)
{
    if (value == nullptr)
        unsetenv("PILOTPORT");
    else
        setenv("PILOTPORT", value, 1);
    std::optional<std::string> port = ReadHotSyncPort();
    unsetenv("PILOTPORT");
    return port;
}

}  // namespace

TEST(HotSyncPort, TakenOnlyWhenItNamesADevice)
{
    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    // A pseudo-terminal provides a real device name without any hardware; the regular file below
    // exists as well but is no device.
    ASSERT_EQ(openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    const std::string file = testing::TempDir() + "/pilotport_not_a_device";
    std::ofstream(file) << "x";

    EXPECT_EQ(PortWith(slaveName), std::string(slaveName));
    EXPECT_EQ(PortWith(nullptr), std::nullopt);
    EXPECT_EQ(PortWith(""), std::nullopt);
    EXPECT_EQ(PortWith("usb:"), std::nullopt);
    EXPECT_EQ(PortWith("net:any"), std::nullopt);
    EXPECT_EQ(PortWith(file.c_str()), std::nullopt);
    EXPECT_EQ(PortWith("/dev/no-such-port"), std::nullopt);
    // Skipping the 5 characters of "/dev/" turns a name such as /dev/pts/3 into pts/3.
    EXPECT_EQ(PortWith(slaveName + 5), std::nullopt) << "a relative name is not looked up";

    // Both ends stay open until here because the slave's name disappears from /dev/pts once the
    // master is closed.
    close(slave);
    close(master);
}
