// The serial port and the reader thread, with a pty playing the handheld.
#include "byte_strings.h"
#include "link_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Fills in only the name, speed and data bits; stop bits and parity stay 0 from the braces. The
// zeroed array also supplies the terminator, because strncpy is given one byte less than portName
// holds and cuts a longer name.
ConnectionConfig ConfigNamed(const std::string& name)
{
    ConnectionConfig config{};
    std::strncpy(config.portName, name.c_str(), sizeof config.portName - 1);
    config.baudRate = 57600;
    config.dataBits = 8;
    return config;
}

std::string TempPath(const char* leaf)
{
    return (std::string(::testing::TempDir()) + "/" + leaf + std::to_string(::getpid()));
}

// User and system time of the whole process, summed over its threads, so the reader thread's work
// shows up although the test's thread is the one asking.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

class PortTest : public LinkTest {};

TEST_F(PortTest, NamesThatAreNotASerialTtyAreRefusedUntouched)
{
    std::string regular = TempPath("zov-regular");
    {
        std::ofstream(regular) << "keep";
    }
    std::string fifo = TempPath("zov-fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::vector<std::string> names = {
        "", "/dev/does-not-exist", "COM250", regular, fifo, "/dev/null", "../etc/passwd", "/tmp",
    };
    for (const std::string& name : names) {
        ConnectionConfig bad = ConfigNamed(name);
        EXPECT_EQ(app->InitialiseConnection(bad), LIPRES_OPEN_FAILED) << name;
        EXPECT_EQ(LipxStartSending(), 0) << name << ": a failed open must leave the link closed";
    }
    // Nothing was written into the regular file.
    std::ifstream in(regular);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "keep");
    ::unlink(regular.c_str());
    ::unlink(fifo.c_str());
    // A failed open reports no link closed: there was never a reader thread.
    EXPECT_FALSE(log.WaitForCode(LIPCODE_LINK_CLOSED, 100ms));
}

// The result code is the same for each case, so errno has to tell the cases apart, and
// ZovPortDevice has to name the device even when it cannot be opened.
TEST_F(PortTest, AFailedOpenLeavesErrnoSayingWhyAndTheDeviceCanBeNamed)
{
    std::string regular = TempPath("zov-regular-errno");
    {
        std::ofstream(regular) << "keep";
    }
    // A flock lock belongs to the open file description, so this separate descriptor competes with
    // the link's own even inside one process. It makes the pty case below fail with EBUSY.
    int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    // COM names count from 1 and ttyS names from 0, so COM250 and ttyS249 are the same device.
    const struct {
        std::string name;
        std::string device;
        int error;
    } cases[] = {
        {"/dev/does-not-exist", "/dev/does-not-exist", ENOENT},
        {"COM250", "/dev/ttyS249", ENOENT},
        {"ttyS249", "/dev/ttyS249", ENOENT},
        {regular, regular, ENOTTY},
        {"/dev/null", "/dev/null", ENOTTY},
        {pty.SlavePath(), pty.SlavePath(), EBUSY},
        {"../etc/passwd", "", ENOENT},
    };
    for (const auto& c : cases) {
        ConnectionConfig config = ConfigNamed(c.name);
        EXPECT_EQ(ZovPortDevice(config), c.device) << c.name;
        // Cleared first, so that a value left by an earlier case cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(app->InitialiseConnection(config), LIPRES_OPEN_FAILED) << c.name;
        EXPECT_EQ(errno, c.error) << c.name << ": " << std::strerror(errno);
    }
    ::close(holder);
    ::unlink(regular.c_str());
}

TEST_F(PortTest, AnUnterminatedNameIsRefused)
{
    ConnectionConfig bad{};
    // All of portName is filled, the last byte too, so no terminator stands anywhere in the array.
    // ConfigNamed cannot build such a name, because it keeps that byte zero.
    std::memset(bad.portName, 'a', sizeof bad.portName);
    bad.baudRate = 57600;
    bad.dataBits = 8;
    EXPECT_EQ(app->InitialiseConnection(bad), LIPRES_OPEN_FAILED);
}

TEST_F(PortTest, EveryByteValueCrossesBothWaysUnchanged)
{
    Connect();
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);

    // Desktop to handheld: one variable-data message carrying every value.
    ClipVariableData(0, nullptr, 256, all.data());
    Bytes line = pty.ReadExactly(5 + 256);
    // Checked with ASSERT because begin() + 5 on a shorter read would point past the end. The 5
    // bytes are the message code and the length before the payload.
    ASSERT_EQ(line.size(), 5u + 256);
    EXPECT_EQ(Bytes(line.begin() + 5, line.end()), all);

    // Handheld to desktop: the same payload as a variable-data message.
    pty.Write(LengthPrefixed(CLIP_VARIABLE_DATA, all));
    ASSERT_TRUE(log.WaitForCode(LIPCODE_VARIABLE_DATA));
    auto deliveries = log.Deliveries();
    EXPECT_EQ(deliveries.back().payload, all);
}

TEST_F(PortTest, ASecondOpenOfTheSamePortFailsCleanly)
{
    Connect();
    // Another opener of the same device while the link holds it.
    int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the port must be locked against other openers";
    ::close(fd);
    ClipOK();
    EXPECT_EQ(pty.ReadExactly(1), Bytes{CLIP_OK});
}

TEST_F(PortTest, APortHeldByAnotherOpenerIsRefused)
{
    int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ConnectionConfig c = pty.Config();
    EXPECT_EQ(app->InitialiseConnection(c), LIPRES_OPEN_FAILED);
    EXPECT_EQ(LipxStartSending(), 0);
    ::close(fd);
    // Closing fd gave up its lock, so the same port opens now; the refused attempt must have left
    // nothing behind that hinders it.
    Connect();
}

TEST_F(PortTest, SettingsTheLinkAccepts)
{
    struct Setting {
        const char* name;
        std::uint32_t baud;
        std::uint8_t dataBits, stopBits, parity;
    };
    const Setting settings[] = {
        {"parity odd is carried, not applied", 9600, 8, 0, 1},
        {"parity even is carried, not applied", 9600, 8, 0, 2},
        {"seven data bits, two stop bits", 19200, 7, 2, 0},
        {"14400 through termios2", 14400, 8, 0, 0},
        {"28800 through termios2", 28800, 8, 0, 0},
        {"128000 through termios2", 128000, 8, 0, 0},
        {"256000 through termios2", 256000, 8, 0, 0},
    };
    for (const Setting& s : settings) {
        ConnectionConfig c = pty.Config(s.baud);
        c.dataBits = s.dataBits;
        c.stopBits = s.stopBits;
        c.parity = s.parity;
        EXPECT_EQ(app->InitialiseConnection(c), LIPRES_OK) << s.name;
        termios line{};
        // Line settings belong to the terminal, not to a descriptor, so the fixture's own slave
        // descriptor shows what the link has set.
        ASSERT_EQ(tcgetattr(pty.SlaveFd(), &line), 0);
        EXPECT_EQ(line.c_cflag & PARENB, 0u) << s.name << ": never any parity";
        // (A pty keeps eight data bits whatever it is told, so the size is not checked here.)
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, s.stopBits != 0) << s.name;
        EXPECT_EQ(line.c_cflag & HUPCL, 0u) << s.name << ": closing must not hang up the handheld";
        EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u) << s.name << ": 0x11 and 0x13 are messages";
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u) << s.name;
        EXPECT_EQ(line.c_oflag & OPOST, 0u) << s.name;
        ClipAck();
        EXPECT_EQ(pty.ReadExactly(1), Bytes{CLIP_ACK}) << s.name;
    }
}

TEST_F(PortTest, ImpossibleSettingsGiveConfigFailedAndAClosedLink)
{
    ConnectionConfig c = pty.Config();
    // The termios sizes end at CS8, so 9 data bits cannot be set. The device itself opens, which
    // is why the result is LIPRES_CONFIG_FAILED and not LIPRES_OPEN_FAILED.
    c.dataBits = 9;
    EXPECT_EQ(app->InitialiseConnection(c), LIPRES_CONFIG_FAILED);
    EXPECT_EQ(LipxStartSending(), 0);
    // The port was let go: a good open follows.
    Connect();
}

TEST_F(PortTest, GoingOfflineEndsTheReaderWhichReportsLinkClosed)
{
    Connect();
    std::thread::id self = std::this_thread::get_id();
    app->ZovGoOffline();
    ASSERT_TRUE(log.WaitForCode(LIPCODE_LINK_CLOSED, 1000ms));
    auto deliveries = log.Deliveries();
    EXPECT_NE(deliveries.back().thread, self) << "LIPCODE_LINK_CLOSED comes on the reader thread";
    // Offline: nothing goes out any more.
    ClipAck();
    EXPECT_TRUE(pty.ReadFor(100ms).empty());
}

TEST_F(PortTest, ASecondConnectClosesTheFirst)
{
    Connect();
    PtyPair second;
    ConnectionConfig c = second.Config();
    ASSERT_EQ(app->InitialiseConnection(c), LIPRES_OK);
    EXPECT_TRUE(log.WaitForCode(LIPCODE_LINK_CLOSED));
    ClipAck();
    EXPECT_EQ(second.ReadExactly(1), Bytes{CLIP_ACK});
    EXPECT_TRUE(pty.ReadFor(50ms).empty());
}

// The hook runs on the reader thread, and DeregisterClient closes the link that this thread
// serves. Were the close to wait for the reader's end there, it would wait for itself.
TEST_F(PortTest, CloseAndDeregisterFromInsideTheCallbackDoNotWaitForThemselves)
{
    Connect();
    log.SetHook([this](int code, void*) {
        if (code == LIPCODE_OK)
            app->DeregisterClient();
    });
    // The handheld reads as a real one does; a close purges what the line has not taken.
    auto handheld = std::async(std::launch::async, [this] { return pty.ReadExactly(1); });
    pty.Write({CLIP_OK});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_DEREGISTERED, 2000ms));
    EXPECT_EQ(handheld.get(), Bytes{CLIP_DISCONNECT});
    // Re-register for the fixture's teardown.
    log.SetHook(nullptr);
    RegisterZovClient(&ClientLog::Callback, &log);
    Connect();
}

TEST_F(PortTest, ACloseGivesUpOnACallbackThatOutlastsItsWait)
{
    // The close may wait 50 ms while the callback sleeps for 300 ms, so a result under 250 ms
    // tells a close that gave up from one that sat the callback out.
    AdjustTimings([](ZovTimings& t) { t.readerStopMs = 50; });
    Connect();
    std::atomic<bool> entered{false};
    log.SetHook([&](int code, void*) {
        if (code == LIPCODE_OK) {
            entered = true;
            std::this_thread::sleep_for(300ms);
        }
    });
    pty.Write({CLIP_OK});
    // Closing before the callback has begun could find an idle reader, which has nothing to
    // outlast the wait with, and the test would prove nothing.
    while (!entered)
        std::this_thread::sleep_for(1ms);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(LipxDeregister(), LIPRES_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 250ms) << "the close waits only as long as it may";

    // A new link works, and the old reader, when it comes back, reports nothing on it.
    PtyPair second;
    ConnectionConfig c = second.Config();
    ASSERT_EQ(app->InitialiseConnection(c), LIPRES_OK);
    // By the end of this sleep the callback's 300 ms are over and the old reader has run on, so a
    // late LIPCODE_LINK_CLOSED from it would stand in the log before the ACK.
    std::this_thread::sleep_for(400ms);
    second.Write({CLIP_ACK});
    // LipxDeregister closes the link but leaves the client registered: no LIPCODE_DEREGISTERED is
    // in the list below, and the ACK still arrives.
    ASSERT_TRUE(log.WaitForCode(LIPCODE_ACK));
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_OK, LIPCODE_ACK})) << "no closing report lands on the new link";
}

TEST_F(PortTest, BytesQueuedTogetherReachTheParserInOnePass)
{
    Connect();
    // A replay holds the receive lock, so the reader cannot take the burst
    // until the whole of it waits in the driver's queue.
    CMemFile replay(std::vector<std::uint8_t>{CLIP_NACK});
    // The hook runs on two threads: for the NACK on this one, inside the replay, and for the ACKs
    // on the reader. If the 64 ACKs arrive in one pass, the flush at the first one drops the other
    // 63; spread over several passes, a later pass would report another.
    log.SetHook([this](int code, void*) {
        if (code == LIPCODE_NACK) {
            pty.Write(Bytes(64, CLIP_ACK));
            std::this_thread::sleep_for(50ms);
        } else if (code == LIPCODE_ACK) {
            SlipFlushBuffers();  // drops the rest of this pass
        }
    });
    LipxLoadFile(&replay, 0);
    ASSERT_TRUE(log.WaitForCode(LIPCODE_ACK));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_NACK, LIPCODE_ACK}));
}

TEST_F(PortTest, AnUnpluggedLineIsRetriedWithoutSpinning)
{
    // On the heap, so that the test can destroy the pair while the link still has its slave open.
    PtyPair* lost = new PtyPair();
    ConnectionConfig c = lost->Config();
    ASSERT_EQ(app->InitialiseConnection(c), LIPRES_OK);
    delete lost;  // the handheld's side goes away: the line hangs up
    double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(500ms);
    double used = ProcessCpuSeconds() - before;
    // A thread that spins through the 500 ms would use close to 0.5 s of processor time; 0.2 s
    // leaves room for ordinary retries.
    EXPECT_LT(used, 0.2) << "the reader thread spins on a dead line";
    EXPECT_EQ(LipxDeregister(), LIPRES_OK);
}

TEST_F(PortTest, ADeviceThatIsNotATtyIsRefusedWithoutBeingOpened)
{
    // A node of the null device of our own, so that opens of it can be watched undisturbed.
    std::string node = TempPath("zov-null");
    // Making a device node takes privileges that a test run often lacks, so a refusal skips the
    // test rather than failing it.
    if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    // Non-blocking, because the test hopes to find no event: the read below then returns -1 at
    // once, where a blocking one would wait for an event.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, node.c_str(), IN_OPEN), 0);

    ConnectionConfig c = ConfigNamed(node);
    errno = 0;
    EXPECT_EQ(app->InitialiseConnection(c), LIPRES_OPEN_FAILED);
    EXPECT_EQ(errno, ENOTTY);
    char events[256];
    // A queued event takes at least the size of an inotify_event, so a result below 1 means that
    // nobody opened the node.
    EXPECT_LT(::read(watch, events, sizeof events), 1) << "the device was opened before it was known to be a tty";
    ::close(watch);
    ::unlink(node.c_str());

    // A pseudo-terminal is known by its major number and taken.
    Connect();
}

TEST_F(PortTest, AHangUpEndsTheLinkOnceAndTheNextLinkStartsClean)
{
    Connect();
    pty.Write({CLIP_OK, CLIP_COORD_POINT, 0x00, 0x10});  // and half a point
    ASSERT_TRUE(log.WaitForCode(LIPCODE_OK));
    std::this_thread::sleep_for(50ms);
    pty.HangUp();
    ASSERT_TRUE(log.WaitForCode(LIPCODE_LINK_CLOSED, 3000ms)) << "an unplugged adapter is reported";
    std::this_thread::sleep_for(100ms);
    std::vector<Delivery> d = log.Deliveries();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].code, LIPCODE_LINK_CLOSED);
    EXPECT_EQ(d[1].fixed.linkClosed.hungUp, 1) << "the client can tell a hang-up from a close";
    EXPECT_EQ(LipxStartSending(), 0) << "the link is offline";

    // The device comes back (a new line): the first message arrives whole and alone.
    PtyPair back;
    ConnectionConfig c = back.Config();
    ASSERT_EQ(app->InitialiseConnection(c), LIPRES_OK);
    // Had the half point stayed in the receive buffer, these bytes would be taken for its missing
    // end and no header would come.
    back.Write({CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_HEADER));
    d = log.Deliveries();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[2].fixed.header.versionMinor, 12);
    // Its own close is an ordinary one.
    app->ZovGoOffline();
    ASSERT_TRUE(log.WaitForCount(4));
    EXPECT_EQ(log.Deliveries()[3].fixed.linkClosed.hungUp, 0);
}

TEST_F(PortTest, AHandheldThatStopsReadingForSecondsStillGetsEveryMessageWhole)
{
    Connect();
    constexpr int kMessages = 100;          // more than a pseudo-terminal ever holds
    constexpr std::size_t kPayload = 1005;  // 1010 bytes a message
    ByteString expected;
    // Each message is filled with its own number, so a lost, cut or swapped one changes the
    // stream. 100 messages of 1010 bytes make 101000 bytes.
    for (int i = 0; i < kMessages; ++i)
        expected =
            Concat({expected, LengthPrefixed(CLIP_VARIABLE_DATA, ByteString(kPayload, static_cast<std::uint8_t>(i)))});
    // A thread of its own, so that a send that has to wait for the line does not keep this one
    // from reading the other end.
    std::thread sender([] {
        for (int i = 0; i < kMessages; ++i) {
            ByteString payload(kPayload, static_cast<std::uint8_t>(i));
            ClipVariableData(0, nullptr, static_cast<std::uint32_t>(payload.size()), payload.data());
        }
    });
    std::this_thread::sleep_for(2500ms);  // the handheld reads nothing meanwhile
    ByteString line = pty.ReadFor(30s, 2s);
    // Joined only after the read: the sender may need the handheld to take bytes before it can
    // finish.
    sender.join();
    EXPECT_EQ(line.size(), expected.size());
    EXPECT_TRUE(line == expected) << "a message was cut or lost";
}

TEST_F(PortTest, ClosesAndReopensStayWithinTheirBoundWhileACallbackOutlastsThem)
{
    // The 1500 ms limits below lie between the 200 ms a close may wait and the 3000 ms the
    // callback takes.
    AdjustTimings([](ZovTimings& t) { t.readerStopMs = 200; });
    Connect();
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};
    log.SetHook([&](int code, void*) {
        if (code == LIPCODE_OK) {
            entered = true;
            std::this_thread::sleep_for(3000ms);
            returned = true;
        }
    });
    // The ACK sits behind the OK whose callback blocks the reader, and it must not be delivered
    // once that callback returns.
    pty.Write({CLIP_OK, CLIP_ACK});
    while (!entered)
        std::this_thread::sleep_for(1ms);

    auto started = std::chrono::steady_clock::now();
    app->DeregisterClient();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms) << "deregistering waited for the callback";
    EXPECT_TRUE(log.WaitForCode(LIPCODE_DEREGISTERED, 0ms));
    RegisterZovClient(&ClientLog::Callback, &log);

    started = std::chrono::steady_clock::now();
    EXPECT_EQ(app->InitialiseConnection(config), LIPRES_OK) << "the port given up on is free again";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms) << "reopening waited for the callback";
    pty.Write({CLIP_NACK});
    EXPECT_TRUE(log.WaitForCode(LIPCODE_NACK));

    while (!returned)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_OK, LIPCODE_DEREGISTERED, LIPCODE_REGISTERED, LIPCODE_NACK}))
        << "the reader given up on calls nobody once its callback returns";
}

TEST_F(PortTest, FlushesRacingTheReadersEndNeverSwallowItsLinkClosed)
{
    // One round may miss the moment in which a flush meets the closing report, so the race is run
    // 50 times.
    for (int round = 0; round < 50; ++round) {
        Connect();
        log.Clear();
        std::atomic<bool> stop{false};
        std::thread flusher([&] {
            while (!stop)
                SlipFlushBuffers();
        });
        app->ZovGoOffline();
        // Kept in a variable and asserted after the join: an ASSERT leaves the test at once, and
        // destroying a thread that has not been joined ends the process.
        bool closed = log.WaitForCode(LIPCODE_LINK_CLOSED, 1000ms);
        std::this_thread::sleep_for(20ms);
        stop = true;
        flusher.join();
        ASSERT_TRUE(closed) << "round " << round;
        std::vector<int> codes = log.Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), LIPCODE_LINK_CLOSED), 1) << "round " << round;
    }
}

TEST_F(PortTest, AMessageTooLargeForTheLineGoesOutWholeWithNothingSentAfterIt)
{
    // Far more than the line holds: the port's own thread writes the rest as the handheld reads.
    Connect();
    // 256 * 1024 payload bytes and the 5 before them make 262149. No call into the link follows
    // the send, so whatever does not fit at first has to be written without one.
    const ByteString payload = Repeat(0x42, 256 * 1024);
    ClipVariableData(0, nullptr, static_cast<std::uint32_t>(payload.size()), payload.data());
    const ByteString expected = LengthPrefixed(CLIP_VARIABLE_DATA, payload);
    EXPECT_TRUE(pty.ReadExactly(expected.size(), 20s) == expected) << "the message waited for a later send";
}

TEST_F(PortTest, AStalledLineKeepsTheMessageItBeganWhenTheQueueBehindItIsDropped)
{
    // A line that takes nothing for three waits of 20 ms drops what it has not begun.
    AdjustTimings([](ZovTimings& t) {
        t.outputWaitMs = 20;
        t.fruitlessWaitLimit = 3;
    });
    Connect();
    const ByteString payload = Repeat(0x42, 256 * 1024);
    ClipVariableData(0, nullptr, static_cast<std::uint32_t>(payload.size()), payload.data());
    // 300 ms is well beyond the 3 * 20 = 60 ms after which the line counts as stalled, so the drop
    // has happened before the OK is queued.
    std::this_thread::sleep_for(300ms);  // the handheld reads nothing meanwhile
    ClipOK();
    const ByteString expected = Concat({LengthPrefixed(CLIP_VARIABLE_DATA, payload), {CLIP_OK}});
    EXPECT_TRUE(pty.ReadExactly(expected.size(), 20s) == expected) << "the message the line was in was cut";
}
