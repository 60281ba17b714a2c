// The message builders' bytes, taken from a recording and from the line.
#include "byte_strings.h"
#include "link_fixture.h"

#include <cstring>
#include <functional>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// What fn sends, recorded into memory on this thread.
Bytes Recorded(const std::function<void()>& fn)
{
    // The redirect takes a pointer to this local, so it has to be cancelled before the function
    // returns.
    CMemFile file;
    LipxSetRedirect(&file, false);
    fn();
    LipxCancelRedirect(false);
    return file.Bytes();
}

struct BuilderCase {
    const char* name;
    std::function<std::uint32_t()> build;
    Bytes expected;
};

}  // namespace

TEST(Builders, SendTheirBytesAndReturnOkWithTheLinkClosed)
{
    // Wide arguments are cut to the field they go into and sent high byte first: 511 as one byte
    // is 0xFF, -1 as two is 0xFF 0xFF, and 300 is 0x01 0x2C. The length of the standard text is
    // 13: one kind byte, four 16-bit numbers, three letters and the closing zero.
    const std::vector<BuilderCase> cases = {
        {"connect",
         [] { return ClipConnect(7); },
         {CLIP_CONNECT, 'W', 'I', 'N', '3', '2', ' ', 'Z', 'O', 'V', '.', 'D', 'L', 'L', 0x00}},
        {"start trace", [] { return ClipStartFragmentTrace(); }, {CLIP_START_FRAGMENT_TRACE}},
        {"end trace", [] { return ClipEndFragmentTrace(); }, {CLIP_END_FRAGMENT_TRACE}},
        {"line width low byte", [] { return ClipSetLineWidth(511); }, {CLIP_SET_LINE_WIDTH, 0xFF}},
        {"clear", [] { return ClipClearScreen(); }, {CLIP_CLEAR_SCREEN}},
        {"ack", [] { return ClipAck(); }, {CLIP_ACK}},
        {"nack", [] { return ClipNack(); }, {CLIP_NACK}},
        {"header", [] { return ClipHeader(); }, {CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld}},
        {"tiny point", [] { return ClipTinyPoint(0x1FF, 2, 3); }, {CLIP_TINY_POINT, 0xFF, 0x02, 0x03}},
        {"coord point",
         [] { return ClipCoordPoint(-1, 300, RGB(1, 2, 3)); },
         {CLIP_COORD_POINT, 0xFF, 0xFF, 0x01, 0x2C, 0x01, 0x02, 0x03}},
        {"ok", [] { return ClipOK(); }, {CLIP_OK}},
        {"layer all", [] { return ClipSetLayer(255); }, {CLIP_SET_LAYER, 0xFF}},
        {"standard text",
         [] { return ClipStandardText("abc", 1, 2, 3, 4); },
         {CLIP_VARIABLE_DATA, 0x00, 0x00, 0x00, 0x0D, LDFKIND_TEXT, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 'a',
          'b', 'c', 0x00}},
    };
    for (const BuilderCase& c : cases) {
        std::uint32_t result = 0;
        Bytes bytes = Recorded([&] { result = c.build(); });
        EXPECT_EQ(bytes, c.expected) << c.name;
        EXPECT_EQ(result, LIPRES_OK) << c.name;
        // Without a link and without a recording nothing goes anywhere, and it still succeeds.
        EXPECT_EQ(c.build(), LIPRES_OK) << c.name;
    }
}

TEST(Builders, VariableDataCountsTheFirstLengthAsSixteenBits)
{
    // The first length, 65540, keeps its low 16 bits, which is 4, so the total is 4 + 10 = 14
    // (0x0E) and only four 0xAA bytes follow. The array is longer than 65540, so the length passed
    // never exceeds the data behind it.
    Bytes part1(70000, 0xAA);
    Bytes part2(10, 0xBB);
    Bytes bytes = Recorded([&] { ClipVariableData(65536 + 4, part1.data(), 10, part2.data()); });
    Bytes expected = {CLIP_VARIABLE_DATA, 0x00, 0x00, 0x00, 0x0E, 0xAA, 0xAA, 0xAA, 0xAA};
    expected.resize(expected.size() + part2.size(), 0xBB);
    EXPECT_EQ(bytes, expected);
}

TEST(Builders, NullPartsAreCountedButNotSent)
{
    // The header announces 3 bytes although none follow, so the recording ends after the type byte
    // and the four length bytes.
    Bytes bytes = Recorded([] { ClipVariableData(0, nullptr, 3, nullptr); });
    EXPECT_EQ(bytes, (Bytes{CLIP_VARIABLE_DATA, 0x00, 0x00, 0x00, 0x03}));
}

TEST(Builders, ColourHelpersSplitTheChannels)
{
    constexpr COLORREF colour = RGB(0x12, 0x34, 0x56);
    // Red sits in the lowest byte and blue in the third, so the hex value reads in the reverse
    // order of the arguments. These checks run at compile time.
    static_assert(colour == 0x00563412);
    static_assert(GetRValue(colour) == 0x12 && GetGValue(colour) == 0x34 && GetBValue(colour) == 0x56);
}

TEST(Builders, OnlyTheRecordingThreadGoesIntoTheRecording)
{
    CMemFile file;
    LipxSetRedirect(&file, false);
    std::thread other([] { ClipAck(); });
    // Joined while the redirect is still in force, so the other thread's ack had its chance to
    // land in the recording.
    other.join();
    ClipOK();
    LipxCancelRedirect(false);
    EXPECT_EQ(file.Bytes(), (Bytes{CLIP_OK}));
}

class BuildersOnTheLine : public LinkTest {};

TEST_F(BuildersOnTheLine, CoordPointReachesTheHandheldUnchanged)
{
    // No redirect is set here, so the bytes go through the port to the pseudo-terminal.
    Connect();
    ClipCoordPoint(-1, 300, RGB(1, 2, 3));
    EXPECT_EQ(pty.ReadExactly(8), (Bytes{CLIP_COORD_POINT, 0xFF, 0xFF, 0x01, 0x2C, 0x01, 0x02, 0x03}));
}

TEST_F(BuildersOnTheLine, MessagesFromManyThreadsNeverInterleave)
{
    Connect();
    // Several senders of long messages at once: every message must arrive whole.
    constexpr int kThreads = 4;
    constexpr int kMessages = 20;
    constexpr std::uint32_t kPayload = 300;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([t] {
            // Each thread fills its messages with its own byte, 0x40 to 0x43, so a foreign byte
            // inside a payload shows a split. Head and body are separate parts, 5 + 295 = 300
            // bytes, which also tests that nothing slips in between them.
            Bytes head(5, static_cast<std::uint8_t>(0x40 + t));
            Bytes body(kPayload - 5, static_cast<std::uint8_t>(0x40 + t));
            for (int m = 0; m < kMessages; ++m) {
                ClipVariableData(static_cast<unsigned>(head.size()), head.data(),
                                 static_cast<std::uint32_t>(body.size()), body.data());
                ClipAck();
            }
        });
    }
    // Each round is a 5-byte header, 300 payload bytes and a 1-byte ack: 4 * 20 * 306 = 24480
    // bytes.
    const std::size_t total = kThreads * kMessages * (5 + kPayload + 1);
    // Read before the joins, because the senders depend on the line being drained while they run.
    Bytes line = pty.ReadExactly(total, std::chrono::seconds(10));
    // Joined before the assertion below, which returns from the test on failure; destroying a
    // thread that is still joinable would end the whole process.
    for (std::thread& s : senders)
        s.join();
    ASSERT_EQ(line.size(), total);
    std::size_t at = 0;
    while (at < line.size()) {
        // Whole messages may come in any order across threads, so an ack is accepted at any
        // message boundary, not just after its own thread's data.
        if (line[at] == CLIP_ACK) {
            ++at;
            continue;
        }
        ASSERT_EQ(line[at], CLIP_VARIABLE_DATA) << "at " << at;
        std::uint32_t length =
            (std::uint32_t{line[at + 1]} << 24) | (line[at + 2] << 16) | (line[at + 3] << 8) | line[at + 4];
        ASSERT_EQ(length, kPayload);
        // The first payload byte tells which thread sent the message, and the rest must match it.
        std::uint8_t owner = line[at + 5];
        for (std::uint32_t i = 0; i < length; ++i)
            ASSERT_EQ(line[at + 5 + i], owner) << "message at " << at << " was split";
        // Skips 305 bytes to the next message boundary, so payload bytes are never taken for a
        // message type.
        at += 5 + length;
    }
}
