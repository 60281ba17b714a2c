// Sending sessions and the handheld's credit, with a pty playing the handheld.
#include "byte_strings.h"
#include "link_fixture.h"

#include <algorithm>
#include <future>

namespace {

using namespace std::chrono_literals;

}  // namespace

class SessionTest : public LinkTest {
protected:
    /// Connects and sets the credit by a grant from the handheld.
    void ConnectWithCredit(std::uint16_t credit)
    {
        Connect();
        log.Clear();  // what an earlier link delivered (the close has waited for its reader)
        pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, static_cast<std::uint8_t>(credit >> 8),
                   static_cast<std::uint8_t>(credit)});
        ASSERT_TRUE(log.WaitForCode(LIPCODE_FLOW_CONTROL));
        log.Clear();
    }

    /// A session of one ClipOK, stopped in the background without credit; the stop, once the
    /// handheld has had the link's credit query.
    std::future<bool> StopWithoutCredit()
    {
        ConnectWithCredit(0);
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns one.
        EXPECT_NE(LipxStartSending(), 0);
        ClipOK();
        // The stop blocks until it gets credit, so it runs on another thread while this one
        // answers as the handheld.
        auto stop = std::async(std::launch::async, [] { return LipxStopSending(true); });
        EXPECT_EQ(pty.ReadExactly(4), (ByteString{CLIP_FLOW_CONTROL, kFlowQuery, 0x00, 0x00}));
        return stop;
    }

    /// A drain gives up after three waits of 30 ms without credit.
    static void GiveUpAfterThreeShortWaits()
    {
        AdjustTimings([](ZovTimings& t) {
            t.creditWaitMs = 30;
            t.fruitlessWaitLimit = 3;
        });
    }

    /// Asks the link for its credit the way the handheld does.
    std::uint16_t QueryCredit()
    {
        pty.Write({CLIP_FLOW_CONTROL, kFlowQuery, 0x00, 0x00});
        ByteString answer = pty.ReadExactly(4);
        EXPECT_EQ(answer.size(), 4u);
        // A short answer is turned into 0xFFFF before the bytes are indexed.
        if (answer.size() != 4)
            return 0xFFFF;
        EXPECT_EQ(answer[0], CLIP_FLOW_CONTROL);
        EXPECT_EQ(answer[1], kFlowCredit);
        return static_cast<std::uint16_t>((answer[2] << 8) | answer[3]);
    }
};

TEST_F(SessionTest, ABurstGoesOutInCreditSizedPieces)
{
    ConnectWithCredit(512);
    ASSERT_NE(LipxStartSending(), 0);
    ByteString payload(993, 0x5A);  // 08 + (5 + 993) + 12 = 1000 queued bytes
    ClipVariableData(0, nullptr, static_cast<std::uint32_t>(payload.size()), payload.data());
    EXPECT_TRUE(pty.ReadFor(50ms).empty()) << "a session queues until it stops";

    auto stop = std::async(std::launch::async, [] { return LipxStopSending(true); });
    // The credit of 512 lets exactly 512 of the 1000 bytes through, and the first of them is the
    // frame's start byte.
    ByteString first = pty.ReadExactly(512);
    EXPECT_EQ(first.size(), 512u);
    EXPECT_EQ(first.front(), CLIP_START_FRAGMENT_TRACE);
    EXPECT_TRUE(pty.ReadFor(60ms).empty()) << "nothing past the credit";
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x02, 0x00});
    // The second grant of 512 covers the remaining 1000 - 512 = 488 bytes.
    ByteString rest = pty.ReadExactly(488);
    ASSERT_EQ(rest.size(), 488u);
    EXPECT_EQ(rest.back(), CLIP_END_OF_SENDING);
    EXPECT_TRUE(stop.get());
    // 512 granted less 488 sent leaves 24, so the drain charges for what it sends and keeps the
    // remainder.
    EXPECT_EQ(QueryCredit(), 24);
}

TEST_F(SessionTest, AStopWithoutCreditAsksForItFirst)
{
    auto stop = StopWithoutCredit();
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x02, 0x00});
    // The grant releases the whole burst of three bytes. The query went out while the credit was
    // 0, so it is not subject to credit itself.
    EXPECT_EQ(pty.ReadExactly(3), (ByteString{CLIP_START_FRAGMENT_TRACE, CLIP_OK, CLIP_END_OF_SENDING}));
    EXPECT_TRUE(stop.get());
}

TEST_F(SessionTest, WithoutAnyGrantTheDrainGivesUpAndDiscardsTheRest)
{
    GiveUpAfterThreeShortWaits();
    ConnectWithCredit(0);
    ASSERT_NE(LipxStartSending(), 0);
    ClipOK();
    EXPECT_TRUE(LipxStopSending(true));
    EXPECT_EQ(pty.ReadExactly(4), (ByteString{CLIP_FLOW_CONTROL, kFlowQuery, 0x00, 0x00}));
    // A late grant finds nothing queued; a new message goes out directly.
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x02, 0x00});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_FLOW_CONTROL));
    ClipAck();
    EXPECT_EQ(pty.ReadFor(100ms), ByteString{CLIP_ACK});
}

TEST_F(SessionTest, AStopWithoutSendingDiscardsTheWholeBurst)
{
    ConnectWithCredit(512);
    ASSERT_NE(LipxStartSending(), 0);
    ClipClearScreen();
    ClipSetLayer(2);
    // There is enough credit for the burst, so the silence that follows comes from the false
    // argument and not from a lack of credit.
    EXPECT_TRUE(LipxStopSending(false));
    EXPECT_TRUE(pty.ReadFor(100ms).empty());
    ClipAck();
    EXPECT_EQ(pty.ReadExactly(1), ByteString{CLIP_ACK});
}

TEST_F(SessionTest, NoSessionWithoutALink)
{
    EXPECT_EQ(LipxStartSending(), 0);
    ClipOK();  // goes nowhere
    // Stopping is allowed without a session and still returns true.
    EXPECT_TRUE(LipxStopSending(true));
    Connect();
    ClipAck();
    EXPECT_EQ(pty.ReadExactly(1), ByteString{CLIP_ACK}) << "no session is left over";
}

TEST_F(SessionTest, ARecordingDuringASessionTakesTheRecordersMessages)
{
    ConnectWithCredit(512);
    ASSERT_NE(LipxStartSending(), 0);
    CMemFile file;
    LipxSetRedirect(&file, false);
    ClipOK();
    ClipAck();
    LipxCancelRedirect(false);
    // The redirect comes before the session's queue: both messages land in the file, and the burst
    // later consists of its two framing bytes alone.
    EXPECT_EQ(file.Bytes(), (ByteString{CLIP_OK, CLIP_ACK}));
    EXPECT_TRUE(LipxStopSending(true));
    EXPECT_EQ(pty.ReadFor(100ms), (ByteString{CLIP_START_FRAGMENT_TRACE, CLIP_END_OF_SENDING}));
}

TEST_F(SessionTest, OtherThreadsMessagesDuringASessionAreNotLost)
{
    ConnectWithCredit(512);
    ASSERT_NE(LipxStartSending(), 0);
    ClipOK();
    std::thread other([] { ClipAck(); });
    // The join fixes the order, so this thread's ACK is queued after the OK and before the one the
    // request below brings about.
    other.join();
    // An acknowledgement request answered by the reader thread also queues.
    pty.Write({CLIP_CONNECT_ACK_REQUEST, 'x', 0});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_CONNECT));
    EXPECT_TRUE(LipxStopSending(true));
    // Two ACKs are expected, one from the other thread and one answering the request. Both lie
    // inside the frame, so neither went past the session.
    EXPECT_EQ(pty.ReadFor(100ms),
              (ByteString{CLIP_START_FRAGMENT_TRACE, CLIP_OK, CLIP_ACK, CLIP_ACK, CLIP_END_OF_SENDING}));
}

TEST_F(SessionTest, ASessionRunFromTheCallbackReceivesItsGrantsNested)
{
    ConnectWithCredit(512);
    ByteString payload(600, 0x42);
    // The hook runs on the reader thread and its stop blocks there. The second grant can therefore
    // be received only if the waiting stop reads the line itself.
    log.SetHook([&](int code, void*) {
        if (code != LIPCODE_OFFER_DRAWING)
            return;
        LipxStartSending();
        ClipVariableData(0, nullptr, static_cast<std::uint32_t>(payload.size()), payload.data());
        LipxStopSending(true);
    });
    pty.Write({CLIP_OFFER_DRAWING});
    ByteString first = pty.ReadExactly(512);
    ASSERT_EQ(first.size(), 512u);
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x02, 0x00});
    // The burst is 1 + 5 + 600 + 1 = 607 bytes, so 95 remain after the first 512.
    ByteString rest = pty.ReadExactly(1 + 5 + 600 + 1 - 512);
    ASSERT_EQ(rest.size(), 95u);
    EXPECT_EQ(rest.back(), CLIP_END_OF_SENDING);
    // The reader thread goes on afterwards.
    pty.Write({CLIP_OK});
    EXPECT_TRUE(log.WaitForCode(LIPCODE_OK));
}

TEST_F(SessionTest, DisconnectWritesItsMessageBeforeTheClose)
{
    Connect();
    // The read is started first so that the handheld's side is listening while the disconnect
    // writes and closes.
    auto handheld = std::async(std::launch::async, [this] { return pty.ReadExactly(1); });
    EXPECT_EQ(ClipDisconnect(), 0u);
    EXPECT_EQ(handheld.get(), ByteString{CLIP_DISCONNECT});
    EXPECT_TRUE(log.WaitForCode(LIPCODE_LINK_CLOSED));
    EXPECT_EQ(LipxStartSending(), 0) << "the link is closed";
}

TEST_F(SessionTest, ALongBurstFlowsAsTheHandheldGrantsAFreshAllowancePerPiece)
{
    ConnectWithCredit(100);
    ASSERT_NE(LipxStartSending(), 0);
    ByteString payload(1495);
    // The bytes count up and wrap at 256, so a lost, repeated or swapped piece shows in the
    // comparison.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    ClipVariableData(0, nullptr, static_cast<std::uint32_t>(payload.size()), payload.data());
    const ByteString expected =
        Concat({{CLIP_START_FRAGMENT_TRACE}, LengthPrefixed(CLIP_VARIABLE_DATA, payload), {CLIP_END_OF_SENDING}});

    auto stop = std::async(std::launch::async, [] { return LipxStopSending(true); });
    ByteString line;
    int grants = 0;
    while (line.size() < expected.size()) {
        // The last piece is shorter: the burst is 1 + 5 + 1495 + 1 = 1502 bytes, which is 15
        // pieces of 100 and one of 2.
        ByteString piece = pty.ReadExactly(std::min<std::size_t>(100, expected.size() - line.size()));
        ASSERT_FALSE(piece.empty()) << "the burst stalled after " << line.size() << " bytes";
        line = Concat({line, piece});
        // A grant is written only after a full 100 bytes and while something is still to come,
        // which makes 15 grants.
        if (line.size() < expected.size() && line.size() % 100 == 0) {
            pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x00, 100});
            ++grants;
        }
    }
    EXPECT_TRUE(line == expected);
    EXPECT_GT(grants, 10) << "more grants than the drain's fruitless limit";
    EXPECT_TRUE(stop.get());
}

TEST_F(SessionTest, AGrantOfZeroCountsAsAnAnswerAndTheDrainWaitsOn)
{
    // Without answers the drain would give up after 3 * 100 ms. The loop below lasts at least 15 *
    // 40 = 600 ms, with each pause well under one wait.
    AdjustTimings([](ZovTimings& t) {
        t.creditWaitMs = 100;
        t.fruitlessWaitLimit = 3;
    });
    auto stop = StopWithoutCredit();
    // Zero grants for twice as long as three fruitless waits: each one is an answer.
    for (int i = 0; i < 15; ++i) {
        pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x00, 0x00});
        std::this_thread::sleep_for(40ms);
    }
    EXPECT_TRUE(pty.ReadAvailable().empty()) << "nothing goes out on a grant of 0";
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x02, 0x00});
    EXPECT_EQ(pty.ReadExactly(3), (ByteString{CLIP_START_FRAGMENT_TRACE, CLIP_OK, CLIP_END_OF_SENDING}));
    EXPECT_TRUE(stop.get());
}

// Where the drain runs when the handheld asks for the credit: on a thread of its own, or inside the
// client callback, where the wait for credit reads and answers the query itself.
class CreditQueryTest : public SessionTest, public ::testing::WithParamInterface<bool> {
protected:
    /// Queues the burst 08, a 505-byte variable message, ClipOK, 12 and stops the session; returns
    /// the burst's bytes.
    ByteString SendBurst()
    {
        const ByteString payload = Repeat(0x42, 500);
        auto burst = [payload] {
            LipxStartSending();
            ClipVariableData(0, nullptr, static_cast<std::uint32_t>(payload.size()), payload.data());
            ClipOK();
            LipxStopSending(true);
        };
        if (GetParam()) {
            log.SetHook([burst](int code, void*) {
                if (code == LIPCODE_OFFER_DRAWING)
                    burst();
            });
            pty.Write({CLIP_OFFER_DRAWING});
        } else {
            m_sender = std::async(std::launch::async, burst);
        }
        return Concat(
            {{CLIP_START_FRAGMENT_TRACE}, LengthPrefixed(CLIP_VARIABLE_DATA, payload), {CLIP_OK, CLIP_END_OF_SENDING}});
    }

    /// The handheld grants 4096 and reads the rest of the burst; the session has ended then.
    void GrantAndExpect(const ByteString& rest)
    {
        pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x10, 0x00});
        EXPECT_TRUE(pty.ReadExactly(rest.size()) == rest) << "the rest of the burst";
        if (m_sender.valid())
            m_sender.get();
        EXPECT_EQ(QueryCredit(), 0x1000 - rest.size()) << "the session is over";
    }

    static ByteString Slice(const ByteString& bytes, std::size_t from, std::size_t to)
    {
        return ByteString(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                          bytes.begin() + static_cast<std::ptrdiff_t>(to));
    }

    const ByteString m_answer{CLIP_FLOW_CONTROL, kFlowCredit, 0x00, 0x00};
    std::future<void> m_sender;
};

INSTANTIATE_TEST_SUITE_P(DrainOnItsOwnThreadOrInsideTheCallback, CreditQueryTest, ::testing::Bool());

TEST_P(CreditQueryTest, AQueryInsideAMessageIsAnsweredAfterTheRestOfThatMessage)
{
    // A credit of 100 ends the first piece 99 bytes into the 505-byte message.
    ConnectWithCredit(100);
    const ByteString burst = SendBurst();
    ASSERT_TRUE(pty.ReadExactly(100) == Slice(burst, 0, 100));
    pty.Write({CLIP_FLOW_CONTROL, kFlowQuery, 0x00, 0x00});
    const std::size_t messageEnd = 1 + 505;
    EXPECT_TRUE(pty.ReadExactly(messageEnd - 100 + 4) == Concat({Slice(burst, 100, messageEnd), m_answer}))
        << "the answer landed inside the message";
    EXPECT_TRUE(pty.ReadFor(60ms).empty()) << "nothing more without credit";
    GrantAndExpect(Slice(burst, messageEnd, burst.size()));
}

TEST_P(CreditQueryTest, AQueryAtAMessageBoundaryIsAnsweredAtOnceAheadOfTheBurst)
{
    // Nothing of the burst on the line yet (the stop asks for credit first), or the credit of 1
    // spent on the session's first message.
    for (std::uint16_t credit : {0, 1}) {
        SCOPED_TRACE(credit);
        ConnectWithCredit(credit);
        const ByteString burst = SendBurst();
        const ByteString before =
            credit == 0 ? ByteString{CLIP_FLOW_CONTROL, kFlowQuery, 0x00, 0x00} : Slice(burst, 0, credit);
        ASSERT_TRUE(pty.ReadExactly(before.size()) == before);
        pty.Write({CLIP_FLOW_CONTROL, kFlowQuery, 0x00, 0x00});
        EXPECT_TRUE(pty.ReadExactly(4) == m_answer) << "the answer waited behind the burst";
        GrantAndExpect(Slice(burst, credit, burst.size()));
        log.SetHook(nullptr);
    }
}

TEST_F(SessionTest, ACloseDuringADrainEndsItAndTheNextLinkStartsClean)
{
    // 65535 is more than the burst of 60007 bytes, so the drain is held up by the full line and
    // not by credit.
    ConnectWithCredit(0xFFFF);
    ASSERT_NE(LipxStartSending(), 0);
    ByteString payload(60000, 0x42);  // far more than the line holds while the handheld reads nothing
    ClipVariableData(0, nullptr, static_cast<std::uint32_t>(payload.size()), payload.data());
    auto stop = std::async(std::launch::async, [] { return LipxStopSending(true); });
    // Gives the drain time to fill the line and block before the close starts.
    std::this_thread::sleep_for(200ms);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(LipxDeregister(), LIPRES_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms) << "the close waited for the handheld";
    // The drain has to return once the link is closed, otherwise this get would hang.
    EXPECT_TRUE(stop.get());
    // Empties the line, so that what is read after the next Connect can come only from the new
    // link.
    pty.ReadFor(500ms);  // whatever the old link had put on the line

    Connect();
    ClipOK();
    EXPECT_EQ(pty.ReadFor(300ms), ByteString{CLIP_OK}) << "nothing of the old burst follows the close";
}

TEST_F(SessionTest, DisconnectOnAClosedLinkStillPausesBeforeTheClose)
{
    // The pause is set here explicitly because the lower bound checked below depends on it.
    AdjustTimings([](ZovTimings& t) { t.disconnectPauseMs = 256; });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ClipDisconnect(), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 256ms);
}

TEST_F(SessionTest, ADrainThatGivesUpFinishesTheMessageItBeganAndDropsOnlyTheRest)
{
    // 512 bytes of credit end three bytes into the 128th point of a burst of 4-byte points.
    GiveUpAfterThreeShortWaits();
    ConnectWithCredit(512);
    ASSERT_NE(LipxStartSending(), 0);
    ByteString points;
    for (int i = 0; i < 300; ++i) {
        ClipTinyPoint(i, i >> 8, 1);
        if (i < 128)
            points = Concat({points, {CLIP_TINY_POINT, static_cast<std::uint8_t>(i), 0, 1}});
    }
    EXPECT_TRUE(LipxStopSending(true));
    // Whatever the desktop sends next follows whole messages.
    ClipAck();
    EXPECT_TRUE(pty.ReadFor(1s) == Concat({{CLIP_START_FRAGMENT_TRACE}, points, {CLIP_ACK}}))
        << "the handheld was left a cut point, or points it was never granted";
}

TEST_F(SessionTest, AStalledLineKeepsTheRestOfAMessageThatADrainsPieceBegan)
{
    // Two grants carry a message larger than either; the handheld reads nothing for longer than
    // the stall of 150 ms after which a line drops what it has not begun, and grants well before
    // the drain would give up (30 waits of 100 ms).
    AdjustTimings([](ZovTimings& t) {
        t.outputWaitMs = 5;
        t.fruitlessWaitLimit = 30;
        t.writeWaitMs = 50;
    });
    ConnectWithCredit(0xFFFF);
    ASSERT_NE(LipxStartSending(), 0);
    const ByteString payload = Repeat(0x42, 100000);
    ClipVariableData(0, nullptr, static_cast<std::uint32_t>(payload.size()), payload.data());
    auto stop = std::async(std::launch::async, [] { return LipxStopSending(true); });
    std::this_thread::sleep_for(400ms);
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0xFF, 0xFF});
    std::this_thread::sleep_for(400ms);
    const ByteString expected =
        Concat({{CLIP_START_FRAGMENT_TRACE}, LengthPrefixed(CLIP_VARIABLE_DATA, payload), {CLIP_END_OF_SENDING}});
    EXPECT_TRUE(pty.ReadExactly(expected.size(), 20s) == expected) << "the second piece of the message was dropped";
    EXPECT_TRUE(stop.get());
}

TEST_F(SessionTest, ASessionInsideARecordingIsTheFilesWithTheLinkOpenOrClosed)
{
    const auto record = [](bool stop) {
        CMemFile file;
        LipxSetRedirect(&file, false);
        EXPECT_NE(LipxStartSending(), 0);
        ClipOK();
        if (stop) {
            EXPECT_TRUE(LipxStopSending(true));
        }
        LipxCancelRedirect(false);
        return file.Bytes();
    };
    const ByteString recorded{CLIP_START_FRAGMENT_TRACE, CLIP_OK, CLIP_END_OF_SENDING};
    EXPECT_EQ(record(true), recorded) << "the link is closed";
    ConnectWithCredit(512);
    EXPECT_EQ(record(true), recorded) << "the link is open";
    EXPECT_TRUE(pty.ReadFor(100ms).empty()) << "the recorded session reached the handheld";

    // A recording that ends inside its session leaves the next live session as it would be.
    record(false);
    ASSERT_NE(LipxStartSending(), 0);
    ClipNack();
    EXPECT_TRUE(LipxStopSending(true));
    EXPECT_EQ(pty.ReadFor(100ms), (ByteString{CLIP_START_FRAGMENT_TRACE, CLIP_NACK, CLIP_END_OF_SENDING}));
}
