// Client registration, the library object and its version.
#include "byte_strings.h"
#include "client_log.h"
#include "link_fixture.h"

#include <cstring>
#include <future>
#include <thread>

namespace {

// Checks registering and deregistering a client, the memory layout of the records, the version and
// the default timings. The plain tests register ProbeCallback with a RegistrationProbe as client
// data, and the callback notes what it was given in that probe. The tests on RegistrationOnTheLine
// use the fixture's log and a pty, and register the log again after deregistering it. Timings set
// through ZovSetTimings outlast a test, so a test that changes them puts the defaults back.
struct RegistrationProbe {
    int calls = 0;
    bool sawZeroRecord = false;
    void* clientData = nullptr;
    std::thread::id thread;
};

// Finds its probe through the client data in the record. Each call overwrites the notes of the one
// before, so a test has to check them before it triggers the next callback.
void ProbeCallback(int code, void* record)
{
    auto* fixed = static_cast<LIPRECORD*>(record);
    auto* probe = static_cast<RegistrationProbe*>(fixed->clientData);
    ++probe->calls;
    probe->clientData = fixed->clientData;
    probe->thread = std::this_thread::get_id();
    LIPRECORD zero{};
    // True only for the two registration codes with all 36 record bytes zero. Any other code
    // resets it to false.
    probe->sawZeroRecord = (code == LIPCODE_REGISTERED || code == LIPCODE_DEREGISTERED) &&
                           std::memcmp(fixed->bytes, zero.bytes, sizeof zero.bytes) == 0;
}

}  // namespace

TEST(Registration, RecordsKeepTheirLayoutWithPointerSizedClientData)
{
    // The checks run at compile time, so a changed layout stops the build. Offsets are given
    // relative to the pointer size: with 8-byte pointers clientCode is at 8 and coordPoint.x at
    // 10.
    static_assert(offsetof(LIPRECORD, clientData) == 0);
    static_assert(offsetof(LIPRECORD, clientCode) == sizeof(void*));
    static_assert(offsetof(LIPRECORD, coordPoint.x) == sizeof(void*) + 2);
    static_assert(offsetof(LIPRECORD, clientWindow.a) == sizeof(void*) + 2);
    // result has the same offset as clientCode, so the two overlay each other and a record carries
    // one or the other.
    static_assert(offsetof(LIPRECORD, result) == sizeof(void*));
    static_assert(sizeof(LIPRECORD::bytes) == 36);
    static_assert(offsetof(LDFVARIABLE, length) == 4 && sizeof(LDFVARIABLE) == 8);
    static_assert(offsetof(LIPVARRECORD, variable) == sizeof(void*));
    SUCCEED();
}

TEST(Registration, TheVersionIsOnePointTwelve)
{
    // The major number is in the high byte and the minor in the low one: 1 * 256 + 12 = 268.
    EXPECT_EQ(ZovGetVersion(), 268u);
    EXPECT_EQ(GetDLLVersion(), 268u);
}

TEST(Registration, TheRealTimingsAreTheDefaults)
{
    // A default-constructed ZovTimings carries these values, so setting ZovTimings{} restores them
    // after a test.
    ZovTimings t;
    EXPECT_EQ(t.creditWaitMs, 500);
    EXPECT_EQ(t.fruitlessWaitLimit, 10);
    EXPECT_EQ(t.readerStopMs, 2000);
    EXPECT_EQ(t.closeSettleMs, 100);
    EXPECT_EQ(t.disconnectPauseMs, 256);
    EXPECT_EQ(t.writeWaitMs, 800);
    EXPECT_EQ(t.outputWaitMs, 500);
    EXPECT_EQ(t.idleMessageMs, 2000);
    EXPECT_EQ(ZovGetMessageCap(), 256u * 1024 * 1024);
}

TEST(Registration, RegisteringCallsBackFirstOnTheCallersThread)
{
    RegistrationProbe probe;
    CZovApp* app = RegisterZovClient(&ProbeCallback, &probe);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(probe.calls, 1) << "LIPCODE_REGISTERED arrives before RegisterZovClient returns";
    EXPECT_EQ(probe.clientData, &probe);
    EXPECT_TRUE(probe.sawZeroRecord);
    EXPECT_EQ(probe.thread, std::this_thread::get_id());

    // A null callback returns the same object and leaves the client registered.
    EXPECT_EQ(RegisterZovClient(nullptr, nullptr), app);
    EXPECT_EQ(probe.calls, 1);

    // Both pauses are set to zero so that the deregistration below does not wait.
    ZovTimings quick;
    quick.disconnectPauseMs = 0;
    quick.closeSettleMs = 0;
    ZovSetTimings(quick);
    app->DeregisterClient();
    EXPECT_EQ(probe.calls, 2);
    EXPECT_TRUE(probe.sawZeroRecord);

    // Without a client, deregistering calls nothing.
    app->DeregisterClient();
    EXPECT_EQ(probe.calls, 2);
    ZovSetTimings(ZovTimings{});
}

TEST(Registration, ComponentEntryPointsOfferNothing)
{
    // Starts as a non-null value so that the null check afterwards proves the call wrote to it.
    void* object = reinterpret_cast<void*>(1);
    // The expected value is the standard COM code CLASS_E_CLASSNOTAVAILABLE. The cast makes the
    // signed result comparable with it.
    EXPECT_EQ(static_cast<std::uint32_t>(DllGetClassObject(nullptr, nullptr, &object)), 0x80040111u);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), 0);
    EXPECT_EQ(DllRegisterServer(), 0);
}

class RegistrationOnTheLine : public LinkTest {};

TEST_F(RegistrationOnTheLine, DeregisteringWithoutAClientSendsNothing)
{
    Connect();
    app->DeregisterClient();  // the fixture's client: sends 02 and closes
    ASSERT_TRUE(log.WaitForCode(LIPCODE_DEREGISTERED));
    // Takes the disconnect byte of the first call off the line, so that the read after the second
    // call sees only what that call sends.
    pty.ReadFor(std::chrono::milliseconds(50));
    app->DeregisterClient();
    EXPECT_TRUE(pty.ReadFor(std::chrono::milliseconds(50)).empty());
    RegisterZovClient(&ClientLog::Callback, &log);
}

TEST_F(RegistrationOnTheLine, ANewRegistrationCollectsIntoAFreshBuffer)
{
    app->DeregisterClient();
    RegisterZovClient(&ClientLog::Callback, &log);
    // Drops the records of the deregistration and the new registration.
    log.Clear();
    Connect();
    ByteString payload(5000, 0x33);
    pty.Write(LengthPrefixed(CLIP_VARIABLE_DATA, payload));
    ASSERT_TRUE(log.WaitForCode(LIPCODE_VARIABLE_DATA));
    // The data record follows its length record, so the newest delivery is the one with the
    // payload.
    EXPECT_EQ(log.Deliveries().back().payload, payload);
}

TEST_F(RegistrationOnTheLine, DeregisteringSendsDisconnectAndReportsTheClosedLink)
{
    Connect();
    // The handheld's side reads in the background while the deregistration sends its byte and
    // closes the link.
    auto handheld = std::async(std::launch::async, [this] { return pty.ReadExactly(1); });
    app->DeregisterClient();
    EXPECT_EQ(handheld.get(), ByteString{CLIP_DISCONNECT});
    std::vector<int> codes = log.Codes();
    // No wait is needed: both callbacks have been made when DeregisterClient returns.
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0], LIPCODE_LINK_CLOSED) << "the still-registered client hears the link close";
    EXPECT_EQ(codes[1], LIPCODE_DEREGISTERED);
    RegisterZovClient(&ClientLog::Callback, &log);
}
