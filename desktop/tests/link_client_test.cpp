// The link client against the real link library, with a pseudo-terminal pair playing the
// handheld: headers and sessions, strokes and their acknowledgements, the handheld's window and
// commands, going offline alongside the HotSync Manager, and drawing files replayed with the live
// state set aside.
#include "document/link_client.h"
#include "fake_hotsync.h"
#include "recording_sink.h"

#include <pty_pair.h>
#include <raziri/layered_image.h>
#include <raziri/target.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = PtyPair::Bytes;
using namespace std::chrono_literals;

namespace {

// A command byte no handheld sends: its arrival in the log means everything before it was decoded.
constexpr uint8_t kSentinelCommand = 0xEE;
// The text the recording sink logs for that command, with its byte in decimal: 0xEE is 238.
// Exchange compares entries with this text, so the two constants must change together.
const std::string kSentinelEntry = "Command 238";
// A type byte below the first invalid one that names no message.
constexpr uint8_t kUndefinedType = 0x03;

// A header message: version bytes 0x01, 0x0C (1.12), then device byte 0x21. Live, it starts a
// session. In a file, it is the version that loads with LDFLOAD_OK.
const Bytes kHeader = {CLIP_HEADER, 0x01, 0x0C, 0x21};
// Coordinates travel high byte first: 0x000A is 10 and 0x0014 is 20. The colour bytes are red,
// green, blue, but the log prints the COLORREF, which keeps red in its low byte, so FF 00 00 shows
// up as #0000FF.
const Bytes kPoint10x20Red = {CLIP_COORD_POINT, 0x00, 0x0A, 0x00, 0x14, 0xFF, 0x00, 0x00};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Appends the low byte first, the order inside a DIB, while the message fields around it go high
// byte first. PutLE(dib, 40, 4) appends 28 00 00 00. More than 4 bytes would shift a 32-bit value
// by its full width, which is undefined.
void PutLE(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A CLIP_VARIABLE_DATA carrying a 2 x 2 24-bit DIB at (x, y), shown 40 x 40.
Bytes PictureMessage(uint16_t x, uint16_t y)
{
    // The fields written below come to 24 bytes and the 16 zero bytes complete the 40 that biSize
    // promises. With 16 bytes of pixels the DIB is 56 bytes long.
    Bytes dib;
    PutLE(dib, 40, 4);                  // biSize
    PutLE(dib, 2, 4);                   // biWidth
    PutLE(dib, 2, 4);                   // biHeight
    PutLE(dib, 1, 2);                   // biPlanes
    PutLE(dib, 24, 2);                  // biBitCount
    PutLE(dib, 0, 4);                   // BI_RGB
    PutLE(dib, 16, 4);                  // biSizeImage: two rows of 6 bytes padded to 8
    dib.resize(dib.size() + 16, 0x00);  // resolution, colours used and important
    dib.resize(dib.size() + 16, 0x80);  // the pixels
    // Nine bytes stand before the DIB: the kind, then x, y, width and height as 16-bit values,
    // high byte first.
    const Bytes header = {LDFKIND_DIB,
                          static_cast<uint8_t>(x >> 8),
                          static_cast<uint8_t>(x),
                          static_cast<uint8_t>(y >> 8),
                          static_cast<uint8_t>(y),
                          0x00,
                          40,
                          0x00,
                          40};
    // The length counts the position header and the DIB but not the type byte or the length
    // itself: 9 + 56 = 65, sent as 00 00 00 41. A wrong count would make the decoder take picture
    // bytes for messages, or swallow the sentinel behind the picture.
    const uint32_t length = static_cast<uint32_t>(header.size() + dib.size());
    return Concat({{CLIP_VARIABLE_DATA, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                    static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)},
                   header,
                   dib});
}

// Cuts the link library's waits when disconnecting and closing to 5 ms for the whole test program,
// since nearly every test here opens and closes a link.
class ShortLinkPauses : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Starts from the current timings so that the ones not named here keep their values.
        ZovTimings timings = ZovGetTimings();
        timings.disconnectPauseMs = 5;
        timings.closeSettleMs = 5;
        ZovSetTimings(timings);
    }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest owns the environment and deletes it.
const auto* const g_shortPauses = ::testing::AddGlobalTestEnvironment(new ShortLinkPauses);

// The handheld on a pseudo-terminal, the link client connected to it, and a sink that records.
struct LinkBench {
    // The suspend result has to be in place before Connect, because connecting is what suspends
    // the HotSync Manager. The log is cleared at the end so that a test sees just the entries it
    // causes itself, not the status and suspend calls of this first connection.
    explicit LinkBench(int suspendResult = 0)
    {
        hotSync.manager.suspendResult = suspendResult;
        sink.client = &client;
        client.SetSink(&sink);
        // Success is judged by the low byte of the result alone.
        EXPECT_EQ(client.Connect(config) & 0xFF, 0u);
        hotSync.log.Clear();
    }

    // Sends bytes from the handheld and waits until the client has decoded them; returns the log
    // entries they caused and clears the log.
    std::vector<std::string> Exchange(const Bytes& bytes)
    {
        // The sentinel goes out in the same write, behind the bytes under test. The link decodes
        // in order, so once it is logged everything before it has been handled. This works without
        // a session too, because commands reach the sink even when no header was accepted.
        pty.Write(Concat({bytes, {CLIP_COMMAND, kSentinelCommand}}));
        std::vector<std::string> entries;
        // Bounds the wait, so a link that has gone quiet fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        for (;;) {
            entries = hotSync.log.Entries();
            // The sentinel must be the last entry, not just present. Bytes that make the client
            // log something after it would run into the deadline.
            if (!entries.empty() && entries.back() == kSentinelEntry)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the client did not decode the bytes in time";
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        hotSync.log.Clear();
        // After a timeout the sentinel may be absent; then the entries are returned as they are,
        // to show how far the client got.
        if (!entries.empty() && entries.back() == kSentinelEntry)
            entries.pop_back();
        return entries;
    }

    // For events after which the link no longer reads, where a sentinel would never be decoded.
    // Unlike Exchange it leaves the log as it is, so the caller can compare the whole sequence
    // afterwards.
    bool WaitForEntry(const std::string& entry, std::chrono::milliseconds timeout = 3s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& e : hotSync.log.Entries())
                if (e == entry)
                    return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Replays the bytes as a drawing file on the calling thread. What it logs is complete when it
    // returns, so no sentinel is needed.
    uint32_t Load(const Bytes& file)
    {
        CMemFile memory(file);
        return client.LoadFile(&memory);
    }

    // The order of the members matters. The sink refers to the log and the configuration comes
    // from the pty, so both are built first. The client is last and therefore destroyed first: its
    // destructor deregisters, which still uses the port, the sink and the installed HotSync fakes.
    FakeHotSync hotSync;
    PtyPair pty;
    ConnectionConfig config = pty.Config();
    RecordingSink sink{hotSync.log};
    Scrivane_Server client;
};

}  // namespace

TEST(LinkClientHeader, SessionOnlyForVersion112OrADevice2X)
{
    struct Case {
        Bytes header;
        bool session;
    };
    // A session needs either version 1.12 or a device byte from 0x20 to 0x2F. So 2.00 with device
    // 0x25 passes by its device, 1.12 with 0x10 by its version, and 2.00 with 0x10 by neither.
    const Case cases[] = {
        {{CLIP_HEADER, 0x01, 0x0C, 0x21}, true},
        {{CLIP_HEADER, 0x02, 0x00, 0x25}, true},  // another version, device 0x2X
        {{CLIP_HEADER, 0x01, 0x0B, 0x21}, true},  // version 1.11, device 0x21
        {{CLIP_HEADER, 0x02, 0x00, 0x10}, false},
        {{CLIP_HEADER, 0x01, 0x0C, 0x10}, true},  // version 1.12, another device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.header));
        // A new bench for each case, because an accepted header stays in force for the connection.
        LinkBench bench;
        // The quotes are empty because a header carries no identification text; a CLIP_CONNECT
        // message does.
        const std::vector<std::string> started = {"SessionStarted ''"};
        EXPECT_EQ(bench.Exchange(c.header), c.session ? started : std::vector<std::string>{});
        EXPECT_EQ(bench.client.IsSessionActive(), c.session);
        // The device byte is kept even from a header that starts no session.
        EXPECT_EQ(bench.client.GetDeviceByte(), c.header[3]);
        const std::vector<std::string> point = {"Point 10,20 w1 new #0000FF"};
        EXPECT_EQ(bench.Exchange(kPoint10x20Red), c.session ? point : std::vector<std::string>{});
        EXPECT_THAT(bench.Exchange(c.header), IsEmpty()) << "a second header starts no session";
    }
}

TEST(LinkClientHeader, PointsNeedAHeaderEvenInAConnectedSession)
{
    LinkBench bench;
    // CLIP_CONNECT starts a session with its zero-terminated text but does not count as a header.
    // Points are gated by the header, so the first one below is dropped although the session is
    // active.
    EXPECT_THAT(bench.Exchange({CLIP_CONNECT, 'h', 'i', 0x00}), ElementsAre("SessionStarted 'hi'"));
    EXPECT_TRUE(bench.client.IsSessionActive());
    EXPECT_THAT(bench.Exchange(kPoint10x20Red), IsEmpty());
    EXPECT_THAT(bench.Exchange(kHeader), IsEmpty()) << "the session is already running";
    EXPECT_THAT(bench.Exchange(kPoint10x20Red), ElementsAre("Point 10,20 w1 new #0000FF"));
}

TEST(LinkClientHeader, IdentificationTextIsBounded)
{
    LinkBench bench;
    Bytes connect = {CLIP_CONNECT};
    // Far longer than the limit. The surplus has to be read and discarded up to the zero byte;
    // otherwise the letters would be decoded as messages and the sentinel would not arrive
    // cleanly.
    connect.insert(connect.end(), 1000, 'A');
    connect.push_back(0x00);
    EXPECT_THAT(bench.Exchange(connect),
                ElementsAre("SessionStarted '" + std::string(Scrivane_Server::kMaxIdentificationText, 'A') + "'"));
}

TEST(LinkClientStroke, PointsFormStrokesAndStartsAreAcknowledged)
{
    LinkBench bench;
    bench.Exchange(kHeader);
    EXPECT_THAT(bench.Exchange({CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 5}), IsEmpty());
    // Reading the acknowledgement here takes it off the line, so the last check of this test sees
    // just what was sent after it.
    EXPECT_EQ(bench.pty.ReadExactly(1), Bytes{CLIP_ACK});
    // clang-format off
    const Bytes points = {CLIP_COORD_POINT, 0x00, 0x0A, 0x00, 0x14, 0x01, 0x02, 0x03,  // (10, 20)
                          CLIP_COORD_POINT, 0xFF, 0xFF, 0x01, 0x2C, 0x01, 0x02, 0x03,  // (-1, 300)
                          CLIP_TINY_POINT, 0x05, 0x06, 0x02,                           // tiny point, colour 2
                          CLIP_END_FRAGMENT_TRACE};
    // clang-format on
    char tableRed[8];
    // The expected colour is worked out with GETCOL, so the test follows the colour table rather
    // than fixing an entry of it. Six hex digits and the terminating zero fit the 8 bytes.
    std::snprintf(tableRed, sizeof tableRed, "%06X", GETCOL(2));
    // Stroke coordinates are signed 16-bit values: FF FF is -1 and 01 2C is 300. The first point
    // after the start is new and the later ones continue it. A tiny point has one byte for each
    // coordinate and a colour index in place of three colour bytes.
    EXPECT_THAT(bench.Exchange(points), ElementsAre("Point 10,20 w5 new #030201", "Point -1,300 w5 cont #030201",
                                                    std::string("Point 5,6 w5 cont #") + tableRed, "TraceEnded"));
    EXPECT_THAT(bench.Exchange({CLIP_SCREEN_SIZE, 0x00, 0xA0, 0x00, 0xA0}),
                ElementsAre("ScreenSize 160x160", "DrawingRequested"));
    EXPECT_THAT(bench.Exchange(kPoint10x20Red), ElementsAre("Point 10,20 w5 new #0000FF"))
        << "a screen size begins a new stroke";
    // The point just sent left a stroke open. Without this call the next one would be logged as
    // cont, like the second point above.
    bench.client.StartNewStroke();
    EXPECT_THAT(bench.Exchange(kPoint10x20Red), ElementsAre("Point 10,20 w5 new #0000FF"));
    EXPECT_THAT(bench.pty.ReadFor(100ms), IsEmpty()) << "only a stroke start is acknowledged";
}

TEST(LinkClientPicture, PicturesNeedASessionAndAWholeHeader)
{
    LinkBench bench;
    EXPECT_THAT(bench.Exchange(PictureMessage(100, 200)), IsEmpty()) << "no session yet";
    bench.Exchange(kHeader);
    EXPECT_THAT(bench.Exchange(PictureMessage(100, 200)), ElementsAre("Picture 100,200"));
    EXPECT_THAT(bench.Exchange(PictureMessage(0xFFFF, 0x8000)), ElementsAre("Picture 65535,32768"))
        << "a picture's position is unsigned";
    // The payload is 3 bytes, fewer than the 9 of the position header, so no picture is delivered.
    // The message after it has no payload at all. Both are consumed by their stated length, which
    // is why the point that follows still decodes.
    EXPECT_THAT(bench.Exchange({CLIP_VARIABLE_DATA, 0, 0, 0, 3, LDFKIND_DIB, 0x00, 0x01}), IsEmpty());
    EXPECT_THAT(bench.Exchange({CLIP_VARIABLE_DATA, 0, 0, 0, 0}), IsEmpty());
    EXPECT_THAT(bench.Exchange(kPoint10x20Red), ElementsAre("Point 10,20 w1 new #0000FF")) << "the link goes on";
}

TEST(LinkClientEvents, ScreenSizeAndScreenImage)
{
    LinkBench bench;
    // The first size of a connection also asks for the drawing. The second size, further down,
    // reports itself and nothing more.
    EXPECT_THAT(bench.Exchange({CLIP_SCREEN_SIZE, 0x00, 0xA0, 0x01, 0x40}),
                ElementsAre("ScreenSize 160x320", "DrawingRequested"));
    EXPECT_EQ(bench.sink.screenWidth, 160u);
    EXPECT_EQ(bench.sink.screenHeight, 320u);
    EXPECT_TRUE(bench.client.IsScreenKnown());
    EXPECT_THAT(bench.Exchange({CLIP_SCREEN_SIZE, 0x00, 0xA0, 0x00, 0xA0}), ElementsAre("ScreenSize 160x160"));

    // The length bytes 00 01 11 70 make 70000, which needs more than 16 bits. The entry expected
    // below carries 4464, which is 70000 - 65536. All 70000 bytes must be consumed, or the
    // leftover 0x5A bytes would be taken for messages.
    Bytes image = {CLIP_SCREEN_IMAGE, 0x00, 0x01, 0x11, 0x70};  // 65536 + 4464 bytes
    image.resize(image.size() + 65536 + 4464, 0x5A);
    EXPECT_THAT(bench.Exchange(image), ElementsAre("ScreenImage 4464"));
}

TEST(LinkClientEvents, HandheldWindowAndCommands)
{
    struct Case {
        Bytes message;
        std::vector<std::string> entries;
        bool acknowledged;
    };
    // Window amounts are signed 16-bit values: FF FF is -1 and FF F6 is -10. Of these messages the
    // drag alone is acknowledged.
    const Case cases[] = {
        {{CLIP_CLIENT_WINDOW, CLIENTWND_STEP, 0x00, 0x01, 0x00, 0x00}, {"Move 1,0 steps"}, false},
        {{CLIP_CLIENT_WINDOW, CLIENTWND_ZOOM_STEP, 0xFF, 0xFF, 0x00, 0x00}, {"Zoom -1 stepwise"}, false},
        {{CLIP_CLIENT_WINDOW, CLIENTWND_DRAG, 0x00, 0x0A, 0xFF, 0xF6}, {"Move 10,-10 pixels"}, true},
        {{CLIP_CLIENT_WINDOW, CLIENTWND_ZOOM_FIXED, 0x00, 0x00, 0x00, 0x00}, {"Zoom 0 fixed"}, false},
        {{CLIP_CLIENT_WINDOW, 0x04, 0x00, 0x01, 0x00, 0x01}, {}, false},  // no such sub-kind: ignored
        {{CLIP_COMMAND, HHCMD_SEND_MAIL}, {"Command 7"}, false},
        {{CLIP_SET_LAYER, LAYER_FOREGROUND}, {"Layer 2"}, false},
        {{CLIP_SET_LAYER, LAYER_BACKGROUND}, {"Layer 1"}, false},
        {{CLIP_SET_LAYER, LAYER_ALL}, {"Layer 255"}, false},
        {{CLIP_SET_LAYER, 0x00}, {}, false},  // no layer: ignored
        {{CLIP_SET_LAYER, 0x03}, {}, false},
        {{CLIP_CLEAR_SCREEN}, {"ScreenCleared"}, false},
        {{CLIP_OFFER_DRAWING}, {"DrawingOffered"}, false},
        {{CLIP_LINK_CLOSED}, {"LinkClosed"}, false},
        {{CLIP_ACK, CLIP_NACK, CLIP_OK, CLIP_FLOW_CONTROL, 0x01, 0x02, 0x00}, {}, false},
    };
    LinkBench bench;
    bool ackBeforeSinkReturned = false;
    // Looks for output on the wire while the sink is still handling the move. The result is
    // accumulated, so a single early acknowledgement in any of the moves is remembered until the
    // check at the end.
    bench.sink.onMove = [&] { ackBeforeSinkReturned = ackBeforeSinkReturned || bench.pty.WaitReadable(50ms); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.message));
        EXPECT_EQ(bench.Exchange(c.message), c.entries);
        // Reading after every case also empties the line, so an acknowledgement cannot be counted
        // for the next message.
        EXPECT_EQ(bench.pty.ReadFor(50ms, 50ms), c.acknowledged ? Bytes{CLIP_ACK} : Bytes{});
    }
    EXPECT_FALSE(ackBeforeSinkReturned) << "a drag is acknowledged after the sink";
}

TEST(LinkClientSession, DisconnectForgetsTheHeader)
{
    LinkBench bench;
    bench.Exchange(kHeader);
    EXPECT_THAT(bench.Exchange({CLIP_DISCONNECT}), ElementsAre("SessionReset"));
    EXPECT_FALSE(bench.client.IsSessionActive());
    // The empty CLIP_CONNECT starts a session again, which separates the two conditions: the
    // session is active, yet the point is dropped for want of a header.
    EXPECT_THAT(bench.Exchange(Concat({{CLIP_CONNECT, 0x00}, kPoint10x20Red})), ElementsAre("SessionStarted ''"))
        << "no header after the disconnect: the point is dropped";
}

TEST(LinkClientSession, EndSessionResetsAndForgetsTheHeader)
{
    LinkBench bench;
    bench.Exchange(kHeader);
    bench.client.EndSession();
    // Read without waiting: EndSession has told the sink by the time it returns.
    EXPECT_THAT(bench.hotSync.log.Entries(), ElementsAre("SessionReset"));
    EXPECT_FALSE(bench.client.IsSessionActive());
    bench.hotSync.log.Clear();
    EXPECT_THAT(bench.Exchange(kHeader), ElementsAre("SessionStarted ''"));
}

TEST(LinkClientSession, ProtocolErrorFlushesWhatWasReceived)
{
    LinkBench bench;
    bench.pty.Write({kUndefinedType, CLIP_COMMAND, HHCMD_PAGE_UP});
    // Gives the client time to meet the bad byte and flush its input. A sentinel sent too early
    // could be thrown away with the command.
    std::this_thread::sleep_for(100ms);
    EXPECT_THAT(bench.Exchange({}), IsEmpty()) << "the command behind the bad byte was thrown away";
}

TEST(LinkClientOffline, EndOfSendingAcknowledgesGoesOfflineAndResumesHotSync)
{
    struct Case {
        int suspendResult;
        std::vector<std::string> entries;
    };
    // The HotSync Manager is resumed only if this client had managed to suspend it. With the
    // failing result 7, the pause of 125 ms and the resume both drop out.
    const Case cases[] = {
        {0, {"SessionReset", "sleep 125", "resume", "SendingEnded", "LinkClosed"}},
        {7, {"SessionReset", "SendingEnded", "LinkClosed"}},  // the suspension had failed
    };
    for (const Case& c : cases) {
        LinkBench bench(c.suspendResult);
        bench.Exchange(kHeader);
        // Read while the sink is being told: the port is let go once the callback returns, and
        // its output queue with it.
        Bytes wireBeforeSendingEnded;
        bench.sink.onSendingEnded = [&] { wireBeforeSendingEnded = bench.pty.ReadExactly(1); };
        // Written directly, not through Exchange: the link is let go after this message, so a
        // sentinel behind it would never be logged.
        bench.pty.Write({CLIP_END_OF_SENDING});
        // LinkClosed is the last entry in both cases, so the log is complete once it appears.
        EXPECT_TRUE(bench.WaitForEntry("LinkClosed"));
        EXPECT_EQ(wireBeforeSendingEnded, Bytes{CLIP_ACK});
        EXPECT_EQ(bench.hotSync.log.Entries(), c.entries);
        EXPECT_THAT(bench.pty.ReadFor(100ms), IsEmpty()) << "one acknowledgement, then the link is let go";
        EXPECT_FALSE(bench.client.IsSessionActive());
        EXPECT_TRUE(bench.client.IsLinkUp()) << "still registered";
    }
}

TEST(LinkClientOffline, AHangUpEndsTheSessionAndTheLinkIsLostUntilItOpensAgain)
{
    LinkBench bench;
    bench.Exchange(kHeader);
    bench.pty.HangUp();
    EXPECT_TRUE(bench.WaitForEntry("SessionReset"));
    EXPECT_EQ(bench.hotSync.log.Entries(),
              (std::vector<std::string>{"LinkClosed", "SessionReset", "sleep 125", "resume"}))
        << "the port is free again: the HotSync Manager may have it meanwhile";
    EXPECT_FALSE(bench.client.IsSessionActive());
    EXPECT_TRUE(bench.client.IsLinkLost());
    EXPECT_TRUE(bench.client.IsLinkUp()) << "still registered";

    // The old pair has hung up, so the client reconnects through a new one.
    PtyPair back;
    ConnectionConfig config = back.Config();
    EXPECT_EQ(bench.client.Connect(config) & 0xFF, 0u);
    EXPECT_FALSE(bench.client.IsLinkLost());
    // A close the program asked for is no loss.
    bench.client.Connect(config);
    EXPECT_FALSE(bench.client.IsLinkLost());
}

TEST(LinkClientConnect, DisconnectsWaitsForHotSyncSuspendsAndOpens)
{
    LinkBench bench;
    bench.Exchange(kHeader);
    // The sync covers 200 ms from the present fake time. The status calls fall at 0, 100 and 200
    // ms; the end is exclusive, so the first two find a sync running and the third does not. That
    // gives two sleeps of 100 ms before the suspend.
    bench.hotSync.manager.syncFrom = bench.hotSync.clock.Now();
    bench.hotSync.manager.syncUntil = bench.hotSync.clock.Now() + 200ms;
    EXPECT_EQ(bench.client.Connect(bench.config) & 0xFF, 0u);
    // The disconnect of the old link is the one byte expected; opening the new link sends nothing
    // by itself.
    EXPECT_EQ(bench.pty.ReadFor(200ms), Bytes{CLIP_DISCONNECT});
    EXPECT_FALSE(bench.client.IsSessionActive());
    EXPECT_THAT(bench.hotSync.log.Entries(), ElementsAre("LinkClosed", "SessionReset", "status", "sleep 100", "status",
                                                         "sleep 100", "status", "suspend"));
    bench.hotSync.log.Clear();
    EXPECT_THAT(bench.Exchange(kHeader), ElementsAre("SessionStarted ''")) << "the new link works";
}

TEST(LinkClientConnect, MissingPortIsTheLinksResult)
{
    LinkBench bench;
    ConnectionConfig missing = bench.config;
    std::snprintf(missing.portName, sizeof missing.portName, "/dev/no-such-port");
    EXPECT_EQ(bench.client.Connect(missing), LIPRES_OPEN_FAILED);
}

TEST(LinkClientRegistration, DeregisterDisconnectsAndResumesAnIdleHotSync)
{
    LinkBench bench;
    EXPECT_TRUE(bench.client.IsLinkUp());
    bench.client.Deregister();
    EXPECT_FALSE(bench.client.IsLinkUp());
    EXPECT_EQ(bench.pty.ReadFor(200ms), Bytes{CLIP_DISCONNECT});
    const std::vector<std::string> entries = bench.hotSync.log.Entries();
    // Keeps the iterator arithmetic below within the vector. The entries before the last three
    // belong to the disconnect and are not compared.
    ASSERT_GE(entries.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(entries.end() - 3, entries.end()),
                ElementsAre("state", "sleep 250", "resume"));
}

TEST(LinkClientRegistration, DestroyingARegisteredClientDeregistersIt)
{
    FakeHotSync hotSync;
    PtyPair pty;
    ConnectionConfig config = pty.Config();
    {
        // The client lives in an inner scope so that its destructor runs while the pty can still
        // be read. No sink was set, so it reports to the shared empty one.
        Scrivane_Server client;
        EXPECT_EQ(client.GetSink(), &CDefaultReply::Instance());
        ASSERT_EQ(client.Connect(config) & 0xFF, 0u);
    }
    EXPECT_EQ(pty.ReadFor(200ms), Bytes{CLIP_DISCONNECT});
}

TEST(LinkClientRegistration, NullSinkMeansTheEmptySink)
{
    FakeHotSync hotSync;
    Scrivane_Server client;
    RecordingSink sink(hotSync.log);
    client.SetSink(&sink);
    EXPECT_EQ(client.GetSink(), &sink);
    client.SetSink(nullptr);
    EXPECT_EQ(client.GetSink(), &CDefaultReply::Instance());
}

TEST(LinkClientLoadFile, ResultsAndWhatTheyDeliver)
{
    // clang-format off
    const Bytes stroke = {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x02, CLIP_COORD_POINT, 0x00, 0x0A, 0x00,
                          0x14, 0xFF, 0x00, 0x00, CLIP_END_FRAGMENT_TRACE};
    // clang-format on
    struct Case {
        const char* name;
        Bytes file;
        uint32_t result;
        std::vector<std::string> entries;
    };
    // The version check is stricter for files than for a live link: 1.11 with device 0x21 starts a
    // live session above but is a wrong version here, though its contents are still delivered.
    // Without a header the points are dropped while the end of the trace is still reported.
    // Entries from before an error stay delivered, and a wrong version outranks an error.
    const Case cases[] = {
        {"a drawing", Concat({kHeader, stroke}), LDFLOAD_OK, {"Point 10,20 w2 new #0000FF (file)", "TraceEnded"}},
        {"wrong version",
         Concat({{CLIP_HEADER, 0x01, 0x0B, 0x21}, stroke}),
         LDFLOAD_WRONG_VERSION,
         {"Point 10,20 w2 new #0000FF (file)", "TraceEnded"}},
        {"no header", stroke, LDFLOAD_NO_HEADER, {"TraceEnded"}},
        {"empty", {}, LDFLOAD_NO_HEADER, {}},
        {"an undefined type byte stops the replay", Concat({kHeader, {kUndefinedType}, stroke}), LDFLOAD_ERRORS, {}},
        {"an invalid type byte stops the replay", Concat({kHeader, {0xC8}, stroke}), LDFLOAD_ERRORS, {}},
        {"wrong version comes before errors",
         Concat({{CLIP_HEADER, 0x02, 0x00, 0x25}, {kUndefinedType}}),
         LDFLOAD_WRONG_VERSION,
         {}},
        {"a picture",
         Concat({kHeader, {CLIP_START_FRAGMENT_TRACE}, PictureMessage(100, 200)}),
         LDFLOAD_OK,
         {"Picture 100,200 (file)"}},
        // clang-format off
        {"a picture payload too short for its position",
         Concat({kHeader, {CLIP_START_FRAGMENT_TRACE, CLIP_VARIABLE_DATA, 0, 0, 0, 3, LDFKIND_DIB, 0x00, 0x01}}),
         LDFLOAD_ERRORS, {}},
        // clang-format on
        // clang-format off
        {"a picture without pixels",
         Concat({kHeader, {CLIP_VARIABLE_DATA, 0, 0, 0, 9, LDFKIND_DIB, 0, 1, 0, 2, 0, 3, 0, 4}}), LDFLOAD_ERRORS, {}},
        // clang-format on
        {"a payload of another kind is not a picture",
         Concat({kHeader, {CLIP_VARIABLE_DATA, 0, 0, 0, 1, LDFKIND_TEXT}}),
         LDFLOAD_OK,
         {}},
        {"a layer byte that names no layer is ignored",
         Concat({kHeader, {CLIP_SET_LAYER, 0x07, CLIP_SET_LAYER, LAYER_BACKGROUND}}),
         LDFLOAD_OK,
         {"Layer 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkBench bench;
        EXPECT_EQ(bench.Load(c.file), c.result);
        EXPECT_EQ(bench.hotSync.log.Entries(), c.entries);
        EXPECT_THAT(bench.pty.ReadFor(100ms), IsEmpty())
            << "a replay sends nothing, not even a stroke's acknowledgement";
    }
}

TEST(LinkClientLoadFile, AReplayEndsAtItsFirstError)
{
    // A drawing's header, then endless bytes that are no message (a device, a file gone wrong).
    class Endless final : public CFile {
    public:
        std::size_t Read(void* buffer, std::size_t count) override
        {
            // A replay that ignored the error would stop here and fail the check on the number of
            // reads, instead of running forever.
            if (++reads > 1000)
                return 0;
            auto* bytes = static_cast<uint8_t*>(buffer);
            std::fill(bytes, bytes + count, 0xC8);
            // The header opens every block, cut to the block's size if that is smaller, so the bad
            // bytes start right behind it.
            std::copy(kHeader.begin(), kHeader.begin() + std::min(count, kHeader.size()), bytes);
            return count;
        }
        int reads = 0;
    } file;
    LinkBench bench;
    EXPECT_EQ(bench.client.LoadFile(&file), LDFLOAD_ERRORS);
    // The error lies in the first block, so a replay that stops at it has no reason to ask for a
    // second.
    EXPECT_EQ(file.reads, 1);
}

TEST(LinkClientLoadFile, LiveStateIsTheSameAfterwards)
{
    LinkBench bench;
    EXPECT_EQ(bench.Load(Concat({kHeader, {CLIP_SET_LINE_WIDTH, 9}})), LDFLOAD_OK);
    EXPECT_FALSE(bench.client.IsSessionActive());
    EXPECT_FALSE(bench.client.IsFileMode());
    EXPECT_EQ(bench.client.GetDeviceByte(), 0x00);

    // Now with a live session whose device byte, 0x25, differs from the file's 0x21, so that a
    // leak from the replay would show.
    bench.Exchange({CLIP_HEADER, 0x02, 0x00, 0x25, CLIP_SCREEN_SIZE, 0x00, 0xA0, 0x00, 0xA0});
    EXPECT_EQ(bench.Load(Concat({kHeader, {CLIP_SET_LINE_WIDTH, 9}})), LDFLOAD_OK);
    EXPECT_TRUE(bench.client.IsSessionActive());
    EXPECT_TRUE(bench.client.IsScreenKnown());
    EXPECT_EQ(bench.client.GetDeviceByte(), 0x25);
    // Width 1 shows that the file's width of 9 did not reach the live pen, and the point being
    // accepted at all shows that the live header is still in force.
    EXPECT_THAT(bench.Exchange(kPoint10x20Red), ElementsAre("Point 10,20 w1 new #0000FF"))
        << "the live header and pen width are kept";
}

TEST(LinkClientLoadFile, OnlyTheReplayingThreadSeesTheReplayState)
{
    LinkBench bench;
    // Each flag starts at the opposite of what is expected, so the test also fails if the callback
    // never runs.
    bool replayingSeesFileMode = false;
    bool otherSeesFileMode = true;
    bool otherSeesSession = true;
    bench.sink.onTraceEnded = [&] {
        replayingSeesFileMode = bench.client.IsFileMode();
        std::thread other([&] {
            otherSeesFileMode = bench.client.IsFileMode();
            otherSeesSession = bench.client.IsSessionActive();
        });
        // Joined inside the callback, so the other thread looks while the replay is still under
        // way.
        other.join();
    };
    EXPECT_EQ(bench.Load(Concat({kHeader, {CLIP_END_FRAGMENT_TRACE}})), LDFLOAD_OK);
    EXPECT_TRUE(replayingSeesFileMode);
    EXPECT_FALSE(otherSeesFileMode) << "the reader thread keeps the live state";
    // The file's header counts for the replay alone; no live header was received, so the other
    // thread sees no session.
    EXPECT_FALSE(otherSeesSession);
}

TEST(LinkClientLoadFile, ANestedReplayGivesTheOuterReplayItsStateBack)
{
    LinkBench bench;
    uint32_t innerResult = 0;
    // The second load starts from inside the first, while the outer replay still has a point to
    // deliver. The inner file differs in version and sets pen width 7, so either leaking outwards
    // would change the outer result or the width of that last point.
    bench.sink.onTraceEnded = [&] {
        bench.sink.onTraceEnded = nullptr;
        innerResult = bench.Load(Concat({{0x16, 0x01, 0x0B, 0x21}, {CLIP_SET_LINE_WIDTH, 7, CLIP_END_FRAGMENT_TRACE}}));
    };
    EXPECT_EQ(bench.Load(Concat({kHeader, {CLIP_END_FRAGMENT_TRACE}, kPoint10x20Red})), LDFLOAD_OK)
        << "the outer file's header still counts";
    EXPECT_EQ(innerResult, LDFLOAD_WRONG_VERSION);
    // One TraceEnded comes from each file, then the outer file's point with its own width of 1.
    EXPECT_EQ(bench.hotSync.log.Entries(),
              (std::vector<std::string>{"TraceEnded", "TraceEnded", "Point 10,20 w1 new #0000FF (file)"}))
        << "the inner file's pen width stays in the inner replay";
    EXPECT_FALSE(bench.client.IsFileMode());
}

TEST(LinkClientLoadFile, HostileRecordingChangesNothingLiveAndSendsNothing)
{
    LinkBench bench;
    bench.Exchange(kHeader);
    // Well-formed messages that, on a live link, would start or end sessions, move the window,
    // request acknowledgements or let the port go. The replay has to read past each of them, so
    // the result is still LDFLOAD_OK.
    const Bytes hostile = Concat({
        kHeader,
        {CLIP_END_OF_SENDING},
        {CLIP_FLOW_CONTROL, 0x00, 0x00, 0x00},  // a credit query
        {CLIP_FLOW_CONTROL, 0x01, 0x00, 0x01},  // a credit grant
        {CLIP_COMMAND, HHCMD_SEND_MAIL},
        {CLIP_CLIENT_WINDOW, CLIENTWND_STEP, 0x00, 0x01, 0x00, 0x00},
        {CLIP_CLIENT_WINDOW, CLIENTWND_DRAG, 0x00, 0x0A, 0x00, 0x00},
        {CLIP_CONNECT_ACK_REQUEST, 'x', 0x00},
        {CLIP_CONNECT, 'x', 0x00},
        {CLIP_SCREEN_SIZE, 0x00, 0x10, 0x00, 0x10},
        {CLIP_CLEAR_SCREEN, CLIP_OFFER_DRAWING, CLIP_LINK_CLOSED, CLIP_DISCONNECT},
        {CLIP_SCREEN_IMAGE, 0x00, 0x00, 0x00, 0x01, 0xFF},
    });
    EXPECT_EQ(bench.Load(hostile), LDFLOAD_OK);
    EXPECT_THAT(bench.hotSync.log.Entries(), IsEmpty()) << "no sink call, no HotSync resume";
    EXPECT_THAT(bench.pty.ReadFor(200ms), IsEmpty());
    // The disconnect in the file left the live session running, and its screen size did not become
    // the handheld's.
    EXPECT_TRUE(bench.client.IsSessionActive());
    EXPECT_FALSE(bench.client.IsScreenKnown());
    EXPECT_THAT(bench.Exchange(kPoint10x20Red), ElementsAre("Point 10,20 w1 new #0000FF"))
        << "the live link is still up";
}

TEST(ReplyInterface, EmptySinkTakesObjectsOverAndIgnoresEvents)
{
    // One shared instance, so the tests above can recognise the empty sink by its address.
    CDefaultReply& empty = CDefaultReply::Instance();
    EXPECT_EQ(&empty, &CDefaultReply::Instance());
    empty.ObjectReceived(CreateSketchPoint(1, nullptr));  // deleted, not leaked
    empty.LinkClosed();
    empty.SessionStarted("");
    EXPECT_EQ(empty.screenWidth, 0u);
    EXPECT_EQ(empty.screenHeight, 0u);
}
