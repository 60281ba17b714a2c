// Recording outgoing messages into files and replaying them.
#include "byte_strings.h"
#include "link_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <barrier>
#include <fstream>
#include <future>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// A folder of its own for each test that needs one, removed with its files at the end. rmdir takes
// only an empty folder and the destructor only unlinks files, so a test must not create folders
// inside.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the final name over the six X's in place, so it needs a writable string,
        // and the result is copied into m_path before pattern goes out of scope.
        std::string pattern = std::string(::testing::TempDir()) + "/zov-rec-XXXXXX";
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        for (const std::string& name : Entries())
            ::unlink((m_path + "/" + name).c_str());
        ::rmdir(m_path.c_str());
    }
    std::string File(const char* name) const { return m_path + "/" + name; }
    // Lists whatever is in the folder, hidden names included, so that a temporary file left by a
    // save shows up in the count.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(m_path.c_str())) {
            while (dirent* e = ::readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(dir);
        }
        return names;
    }

private:
    std::string m_path;
};

ByteString ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteString((std::istreambuf_iterator<char>(in)), {});
}

void WriteFile(const std::string& path, const ByteString& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Recorders are plain functions without arguments; one that shares something with its test reaches
// it through a global, as g_recordersMeet does.
void RecordHeaderOnly()
{
    ClipHeader();
}

// A drawing of strokes and a picture, more than 10000 bytes, crossing the replay's 4096-byte chunks.
void RecordDrawing()
{
    ClipHeader();
    // Each stroke gives 33 messages: start, width, 30 points and end. Odd strokes use coloured
    // coordinate points and even ones tiny points, so both point kinds are recorded.
    for (int stroke = 0; stroke < 40; ++stroke) {
        ClipStartFragmentTrace();
        ClipSetLineWidth(stroke % 4 + 1);
        for (int i = 0; i < 30; ++i) {
            if (stroke % 2)
                ClipCoordPoint(stroke * 10 - 200, i * 3, RGB(stroke, i, 7));
            else
                ClipTinyPoint(i, stroke, stroke % 9);
        }
        ClipEndFragmentTrace();
    }
    ByteString header = {LDFKIND_DIB, 0, 1, 0, 2};
    ByteString pixels(3000, 0x7E);
    ClipStartFragmentTrace();
    ClipVariableData(static_cast<unsigned>(header.size()), header.data(), static_cast<std::uint32_t>(pixels.size()),
                     pixels.data());
}

// Two recorders meet here, so that their recordings overlap.
std::barrier<>* g_recordersMeet = nullptr;

void RecordPointsAlongsideAnother()
{
    // Neither recorder goes on until both are inside their recordings, and the yields in the loop
    // let the two interleave.
    g_recordersMeet->arrive_and_wait();
    for (int i = 0; i < 200; ++i) {
        ClipTinyPoint(i, 0, 1);
        std::this_thread::yield();
    }
}

void RecordThenFail()
{
    // The header goes out first, so that the recording has begun and holds bytes when the
    // exception passes through it.
    ClipHeader();
    throw std::runtime_error("the drawing could not be walked");
}

}  // namespace

class RecordingTest : public LinkTest {};

TEST_F(RecordingTest, AHeaderOnlyRecordingIsItsFourBytes)
{
    TempFolder folder;
    std::string path = folder.File("header.ldf");
    EXPECT_EQ(CZovApp::ZovSaveToFile(path.c_str(), &RecordHeaderOnly), LIPRES_FILE_OK);
    EXPECT_EQ(ReadFile(path), (ByteString{CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld}));
    EXPECT_EQ(folder.Entries().size(), 1u) << "no temporary file is left behind";
}

TEST_F(RecordingTest, ARecordingIsTheSameWithTheLinkOpenOrClosed)
{
    CMemFile closed;
    CZovApp::ZovSaveToFile(closed, &RecordDrawing);
    Connect();
    CMemFile open;
    EXPECT_EQ(CZovApp::ZovSaveToFile(open, &RecordDrawing), 0u);
    EXPECT_EQ(open.Bytes(), closed.Bytes());
    EXPECT_GT(open.Bytes().size(), 10000u);
    EXPECT_TRUE(pty.ReadFor(50ms).empty()) << "a recording sends nothing to the handheld";
}

TEST_F(RecordingTest, ARecordingReplaysIntoTheRecordsTheLiveStreamGives)
{
    TempFolder folder;
    std::string path = folder.File("drawing.ldf");
    ASSERT_EQ(CZovApp::ZovSaveToFile(path.c_str(), &RecordDrawing), LIPRES_FILE_OK);
    ByteString bytes = ReadFile(path);

    ASSERT_EQ(CZovApp::ZovLoadFromFile(path.c_str(), false), LIPRES_FILE_OK);
    std::vector<Delivery> replayed = log.Deliveries();
    // 1 header, 40 strokes of 33 messages, 1 start, and 2 records for the picture, whose length is
    // reported before its data: 1324.
    EXPECT_EQ(replayed.size(), 1u + 40 * 33 + 1 + 2);

    log.Clear();
    Connect();
    pty.Write(bytes);
    ASSERT_TRUE(log.WaitForCount(replayed.size()));
    // The equality leaves the thread out of account: the replayed records came on this thread, the
    // live ones on the reader.
    EXPECT_EQ(log.Deliveries(), replayed);
    for (const Delivery& d : replayed)
        EXPECT_EQ(d.thread, std::this_thread::get_id()) << "a replay calls back on the replaying thread";
}

// The client hears of no error, and the caller learns that the file ended inside a message.
TEST_F(RecordingTest, ACutOffMessageAtTheEndIsDroppedSilentlyAndTold)
{
    ByteString stream = {CLIP_HEADER,      kHeaderMajor, kHeaderMinor, kColourHandheld, CLIP_TINY_POINT, 1, 2, 3,
                         CLIP_COORD_POINT, 0x00,         0x01};
    CMemFile file(stream);
    EXPECT_TRUE(LipxLoadFile(&file, 0));
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_HEADER, LIPCODE_TINY_POINT}));

    log.Clear();
    // Cutting at 8 ends the stream exactly where the tiny point ends, so the same codes come and
    // nothing is reported as cut off.
    stream.resize(8);
    CMemFile whole(stream);
    EXPECT_FALSE(LipxLoadFile(&whole, 0));
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_HEADER, LIPCODE_TINY_POINT}));

    log.Clear();
    CMemFile empty;
    EXPECT_FALSE(LipxLoadFile(&empty, 0));
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(RecordingTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    TempFolder folder;
    std::string path = folder.File("drawing.ldf");
    ByteString old = {
        CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld, CLIP_START_FRAGMENT_TRACE, CLIP_END_FRAGMENT_TRACE,
        0xAB};
    WriteFile(path, old);
    ::chmod(path.c_str(), 0640);

    // An outer redirect stands while the save sets its own. The ClipOK after the failure lands in
    // outer only if the unwinding save has put it back.
    CMemFile outer;
    LipxSetRedirect(&outer, false);
    EXPECT_THROW(CZovApp::ZovSaveToFile(path.c_str(), &RecordThenFail), std::runtime_error);
    ClipOK();
    LipxCancelRedirect(false);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(folder.Entries().size(), 1u) << "the temporary file is removed";
    EXPECT_EQ(outer.Bytes(), ByteString{CLIP_OK}) << "the failed recording gave the redirect back";

    std::string missing = folder.File("no-such-folder/drawing.ldf");
    bool called = false;
    static bool* calledFlag;
    // The static is assigned here, not initialised at its declaration, so that a repeated run
    // points at the new flag. A lambda passed as a plain function can capture nothing, hence the
    // detour.
    calledFlag = &called;
    EXPECT_EQ(CZovApp::ZovSaveToFile(missing.c_str(), [] { *calledFlag = true; }), LIPRES_FILE_OPEN_FAILED);
    EXPECT_FALSE(called);

    // A good save replaces the file and keeps its permissions.
    ASSERT_EQ(CZovApp::ZovSaveToFile(path.c_str(), &RecordHeaderOnly), LIPRES_FILE_OK);
    EXPECT_EQ(ReadFile(path), (ByteString{CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld}));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(RecordingTest, LoadingAMissingFileFails)
{
    EXPECT_EQ(CZovApp::ZovLoadFromFile("/nonexistent/drawing.ldf", false), LIPRES_FILE_OPEN_FAILED);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(RecordingTest, AReplayNeverActsOnTheLiveLink)
{
    Connect();
    // This live grant is what the query after the replay must bring back, not the grant that the
    // file carries.
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x01, 0x00});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_FLOW_CONTROL));
    // An acknowledgement request, a grant and a query in a file.
    CMemFile file(ByteString{CLIP_CONNECT_ACK_REQUEST, 'a', 0, CLIP_FLOW_CONTROL, 1, 0, 5, CLIP_FLOW_CONTROL, 0, 0, 0});
    log.Clear();
    LipxLoadFile(&file, 0);
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_CONNECT, LIPCODE_FLOW_CONTROL, LIPCODE_FLOW_CONTROL}));
    EXPECT_TRUE(pty.ReadFor(50ms).empty()) << "a replay sends nothing";
    pty.Write({CLIP_FLOW_CONTROL, 0, 0, 0});
    EXPECT_EQ(pty.ReadExactly(4), (ByteString{CLIP_FLOW_CONTROL, kFlowCredit, 0x01, 0x00}))
        << "the live credit is untouched";
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x02, 0x00});
    // Five since the Clear: three from the file, then the live query and this grant.
    ASSERT_TRUE(log.WaitForCount(5));
}

TEST_F(RecordingTest, LiveMessagesWaitUntilAReplayHasFinished)
{
    Connect();
    CMemFile file(ByteString{CLIP_NACK, CLIP_OK, CLIP_OK});
    // The NACK comes first in the file, so the live ACK is on the line while both OKs are still to
    // be replayed; the 30 ms give the reader every chance to push it in early.
    log.SetHook([this](int code, void*) {
        if (code == LIPCODE_NACK) {
            pty.Write({CLIP_ACK});
            std::this_thread::sleep_for(30ms);
        }
    });
    LipxLoadFile(&file, 0);
    ASSERT_TRUE(log.WaitForCode(LIPCODE_ACK));
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_NACK, LIPCODE_OK, LIPCODE_OK, LIPCODE_ACK}));
}

// A file that would go on for a thousand chunks: a header, then bytes that are no message.
class EndlessGarbage : public CFile {
public:
    // The limit of 1000 reads only ends the test should the flush fail to stop the replay. The
    // first chunk opens with a header, so that the client gets one message before the error.
    std::size_t Read(void* buffer, std::size_t count) override
    {
        if (++reads > 1000)
            return 0;
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        std::fill(bytes, bytes + count, 0xFF);
        if (reads == 1 && count >= 4)
            std::copy_n(ByteString{CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld}.begin(), 4, bytes);
        return count;
    }
    int reads = 0;
};

TEST_F(RecordingTest, AFlushFromTheClientEndsTheReplay)
{
    log.SetHook([](int code, void*) {
        if (code == LIPCODE_ERROR)
            SlipFlushBuffers();
    });
    EndlessGarbage file;
    LipxLoadFile(&file, 0);
    // One read means that the replay asked for no second chunk after the flush; one error means
    // that the rest of the first was dropped too.
    EXPECT_EQ(file.reads, 1);
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_HEADER, LIPCODE_ERROR}));
}

TEST_F(RecordingTest, TwoThreadsRecordingAtOnceEachGetTheirOwnMessages)
{
    std::barrier meet(2);
    g_recordersMeet = &meet;
    CMemFile first;
    CMemFile second;
    CMemFile afterwards;
    std::thread one([&] {
        CZovApp::ZovSaveToFile(first, &RecordPointsAlongsideAnother);
        // The other thread may still be recording when this OK is sent, and it must not land in
        // that recording either.
        ClipOK();  // not recorded: this thread's recording has ended
    });
    std::thread two([&] {
        CZovApp::ZovSaveToFile(second, &RecordPointsAlongsideAnother);
        ClipOK();
    });
    one.join();
    two.join();
    ByteString expected;
    for (int i = 0; i < 200; ++i)
        expected = Concat({expected, {CLIP_TINY_POINT, static_cast<std::uint8_t>(i), 0, 1}});
    // 200 tiny points of 4 bytes make 800 bytes each; a message from the other thread or a torn
    // one would change them.
    EXPECT_TRUE(first.Bytes() == expected) << first.Bytes().size() << " bytes";
    EXPECT_TRUE(second.Bytes() == expected) << second.Bytes().size() << " bytes";
}

TEST_F(RecordingTest, NothingIsDeliveredAfterDeregisteringDuringAReplay)
{
    // A variable-data message gives two reports, length and data. The client leaves at the first,
    // so the data, the OK and the header behind it must all stay undelivered.
    log.SetHook([this](int code, void*) {
        if (code == LIPCODE_DATA_LENGTH)
            app->DeregisterClient();
    });
    CMemFile file(
        ByteString{CLIP_VARIABLE_DATA, 0, 0, 0, 0, CLIP_OK, CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld});
    LipxLoadFile(&file, 0);
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_DATA_LENGTH, LIPCODE_DEREGISTERED}));
    log.SetHook(nullptr);
    RegisterZovClient(&ClientLog::Callback, &log);
}

TEST_F(RecordingTest, AConnectFromAnotherThreadDuringAReplayLetsTheReplayCloseTheLink)
{
    // The replay holds the receive side while its client connects from another thread and
    // then, still inside the replay, deregisters: neither may wait for the other.
    AdjustTimings([](ZovTimings& t) { t.readerStopMs = 200; });  // the close gives up on the reader the replay blocks
    // Declared outside the hook because the destructor of a std::async future waits for its task:
    // inside, a connect stuck behind the replay would hang the test instead of running into the 10
    // s limit.
    std::future<std::uint32_t> connected;
    bool connectFinished = false;
    log.SetHook([&](int code, void*) {
        if (code != LIPCODE_DATA_LENGTH)
            return;
        connected = std::async(std::launch::async, [this] {
            ConnectionConfig c = pty.Config();
            return app->InitialiseConnection(c);
        });
        connectFinished = connected.wait_for(10s) == std::future_status::ready;
        if (connectFinished)
            app->DeregisterClient();
    });
    CMemFile file(ByteString{CLIP_VARIABLE_DATA, 0, 0, 0, 0, CLIP_OK});
    LipxLoadFile(&file, 0);
    ASSERT_TRUE(connectFinished) << "the connect waited for the replay";
    EXPECT_EQ(connected.get(), LIPRES_OK);
    EXPECT_EQ(pty.ReadExactly(1), ByteString{CLIP_DISCONNECT}) << "the handheld is told the link goes";
    EXPECT_EQ(LipxStartSending(), 0) << "the link is closed";
    EXPECT_TRUE(log.WaitForCode(LIPCODE_DEREGISTERED));
    log.SetHook(nullptr);
    RegisterZovClient(&ClientLog::Callback, &log);
}
