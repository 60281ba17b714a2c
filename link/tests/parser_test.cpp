// The receive parser: messages, errors and delivery, through a replay and
// through the reader thread with a pty playing the handheld.
#include "byte_strings.h"
#include "link_fixture.h"

#include <functional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// The stream goes through LipxLoadFile from memory, and the log is read as soon as that call
// returns, with no wait. Tests built on this therefore rely on a replay delivering its messages
// before it comes back. A hook set beforehand must outlive the Clear, since the flush test sets
// one first.
std::vector<Delivery> Replayed(ClientLog& log, const ByteString& stream)
{
    // Tests call this several times in a row and count deliveries from index 0, so records of an
    // earlier replay must not remain.
    log.Clear();
    CMemFile file(stream);
    LipxLoadFile(&file, 0);
    return log.Deliveries();
}

// Reads the result word whatever the delivery's code is, so the caller has to know that it holds
// an error.
std::uint32_t ErrorWord(const Delivery& d)
{
    return d.fixed.result;
}

}  // namespace

class ParserTest : public LinkTest {};

TEST_F(ParserTest, FixedMessagesCarryTheirFieldsInHostOrder)
{
    struct Case {
        const char* name;
        ByteString stream;
        int code;
        // Null for messages that consist of the type byte alone, where there is no field to look
        // at.
        std::function<void(const LIPRECORD&)> check;
    };
    // Multi-byte fields travel high byte first, so the expected values below differ from what a
    // plain copy would give on a little-endian host.
    const std::vector<Case> cases = {
        {"header",
         {CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld},
         LIPCODE_HEADER,
         [](const LIPRECORD& r) {
             // Literals are used on this side and named constants in the stream, so a changed
             // constant shows up here.
             EXPECT_EQ(r.header.versionMajor, 1);
             EXPECT_EQ(r.header.versionMinor, 12);
             EXPECT_EQ(r.header.device, 0x21);
         }},
        {"coord point, negative x",
         {CLIP_COORD_POINT, 0xFF, 0xFE, 0x00, 0x20, 0xFF, 0x00, 0x07},
         LIPCODE_COORD_POINT,
         [](const LIPRECORD& r) {
             // The seven body bytes are used up by x, y and the three colour bytes, so this field
             // has no byte on the wire and must still read as 0.
             EXPECT_EQ(r.coordPoint.zero, 0);
             // FF FE is 0xFFFE, which as a signed 16-bit value is -2; without sign extension it
             // would be 65534.
             EXPECT_EQ(r.coordPoint.x, -2);
             EXPECT_EQ(r.coordPoint.y, 32);
             EXPECT_EQ(r.coordPoint.red, 255);
             EXPECT_EQ(r.coordPoint.green, 0);
             EXPECT_EQ(r.coordPoint.blue, 7);
         }},
        {"line width",
         {CLIP_SET_LINE_WIDTH, 0x05},
         LIPCODE_LINE_WIDTH,
         [](const LIPRECORD& r) { EXPECT_EQ(r.lineWidth.width, 5); }},
        {"screen size is unsigned",
         {CLIP_SCREEN_SIZE, 0xA0, 0x00, 0x00, 0xA0},
         LIPCODE_SCREEN_SIZE,
         [](const LIPRECORD& r) {
             // A0 00 read as a signed 16-bit value would be -24576 instead of 40960. The height,
             // 00 A0, would become 40960 if its bytes were swapped.
             EXPECT_EQ(r.screenSize.width, 0xA000);
             EXPECT_EQ(r.screenSize.height, 160);
         }},
        {"tiny point",
         {CLIP_TINY_POINT, 1, 2, 3},
         LIPCODE_TINY_POINT,
         [](const LIPRECORD& r) {
             EXPECT_EQ(r.tinyPoint.x, 1);
             EXPECT_EQ(r.tinyPoint.y, 2);
             EXPECT_EQ(r.tinyPoint.colourIndex, 3);
         }},
        {"layer",
         {CLIP_SET_LAYER, 0xFF},
         LIPCODE_SET_LAYER,
         [](const LIPRECORD& r) { EXPECT_EQ(r.setLayer.layerMask, 255); }},
        {"client window",
         {CLIP_CLIENT_WINDOW, 0x02, 0xFF, 0xFF, 0x01, 0x00},
         LIPCODE_CLIENT_WINDOW,
         [](const LIPRECORD& r) {
             // After the sub-kind byte come two signed words: FF FF gives -1, and 01 00 gives 256,
             // which reversed bytes would turn into 1.
             EXPECT_EQ(r.clientWindow.subKind, 2);
             EXPECT_EQ(r.clientWindow.a, -1);
             EXPECT_EQ(r.clientWindow.b, 256);
         }},
        {"command", {CLIP_COMMAND, 0x09}, LIPCODE_COMMAND, [](const LIPRECORD& r) { EXPECT_EQ(r.command.command, 9); }},
        {"disconnect", {CLIP_DISCONNECT}, LIPCODE_DISCONNECT, nullptr},
        {"start trace", {CLIP_START_FRAGMENT_TRACE}, LIPCODE_START_TRACE, nullptr},
        {"end trace", {CLIP_END_FRAGMENT_TRACE}, LIPCODE_END_TRACE, nullptr},
        {"clear", {CLIP_CLEAR_SCREEN}, LIPCODE_CLEAR_SCREEN, nullptr},
        {"ack", {CLIP_ACK}, LIPCODE_ACK, nullptr},
        {"end of sending", {CLIP_END_OF_SENDING}, LIPCODE_END_OF_SENDING, nullptr},
        {"offer drawing", {CLIP_OFFER_DRAWING}, LIPCODE_OFFER_DRAWING, nullptr},
        {"nack", {CLIP_NACK}, LIPCODE_NACK, nullptr},
        {"ok", {CLIP_OK}, LIPCODE_OK, nullptr},
        {"link closed", {CLIP_LINK_CLOSED}, LIPCODE_LINK_CLOSED, nullptr},
    };
    for (const Case& c : cases) {
        auto deliveries = Replayed(log, c.stream);
        // Stops before deliveries[0] is touched when nothing arrived. Exactly one record also
        // means that fixed messages have no length announcement ahead of them.
        ASSERT_EQ(deliveries.size(), 1u) << c.name;
        EXPECT_EQ(deliveries[0].code, c.code) << c.name;
        // The client gets back the pointer it registered with, and the record repeats the code
        // that was passed to the callback.
        EXPECT_EQ(deliveries[0].fixed.clientData, &log) << c.name;
        EXPECT_EQ(deliveries[0].fixed.clientCode, c.code) << c.name;
        if (c.check)
            c.check(deliveries[0].fixed);
    }
}

TEST_F(ParserTest, VariableMessagesAndTexts)
{
    // The four bytes after the type are the length. A length of zero still yields both records,
    // the announcement and then the empty data, so a client can count on the pair.
    auto empty = Replayed(log, {CLIP_VARIABLE_DATA, 0, 0, 0, 0});
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].code, LIPCODE_DATA_LENGTH);
    EXPECT_EQ(empty[0].length, 0u);
    EXPECT_EQ(empty[1].code, LIPCODE_VARIABLE_DATA);
    EXPECT_EQ(empty[1].length, 0u);

    auto image = Replayed(log, LengthPrefixed(CLIP_SCREEN_IMAGE, {9, 8, 7}));
    ASSERT_EQ(image.size(), 2u);
    EXPECT_EQ(image[0].length, 3u);
    EXPECT_EQ(image[1].code, LIPCODE_SCREEN_IMAGE);
    EXPECT_EQ(image[1].payload, (ByteString{9, 8, 7}));

    // The zero byte ends the text and is not part of it. Texts come as one record, without a
    // length announced first.
    auto text = Replayed(log, {CLIP_CONNECT, 'h', 'i', 0x00});
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].code, LIPCODE_CONNECT);
    EXPECT_EQ(text[0].text, "hi");

    // A text longer than the first message buffer, and a payload far beyond it.
    std::string longText(10000, 'x');
    ByteString stream = {CLIP_CONNECT};
    stream.insert(stream.end(), longText.begin(), longText.end());
    stream.push_back(0);
    // Multiplying by 7 runs through all 256 byte values before repeating, for example 37 * 7 = 259
    // is stored as 3. A piece lost or shifted inside the payload therefore changes the comparison,
    // which a constant fill would hide.
    ByteString bulk(100000);
    for (std::size_t i = 0; i < bulk.size(); ++i)
        bulk[i] = static_cast<std::uint8_t>(i * 7);
    // Both messages share one replay, so the long text must end at exactly the right byte for the
    // next type to be found. Index 0 is the text, 1 the length and 2 the payload.
    auto large = Replayed(log, Concat({stream, LengthPrefixed(CLIP_VARIABLE_DATA, bulk)}));
    ASSERT_EQ(large.size(), 3u);
    EXPECT_EQ(large[0].text, longText);
    EXPECT_EQ(large[2].payload, bulk);
}

TEST_F(ParserTest, TypeErrors)
{
    // An unknown type costs one byte and one error, and parsing carries on in the same replay.
    auto unknown = Replayed(log, {0x03, CLIP_ACK});
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0].code, LIPCODE_ERROR);
    EXPECT_EQ(ErrorWord(unknown[0]), LIPRES_UNKNOWN_TYPE);
    EXPECT_EQ(unknown[1].code, LIPCODE_ACK) << "the byte after an unknown type starts a new message";

    for (std::uint8_t type : {0, 3, 5, 6, 7, 11, 12, 14}) {
        auto d = Replayed(log, {type});
        ASSERT_EQ(d.size(), 1u);
        // The cast makes a failure print a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(ErrorWord(d[0]), LIPRES_UNKNOWN_TYPE) << int(type);
    }
    // These values get a different error word from the unknown types above, but the byte behind
    // them is likewise delivered as a message of its own.
    for (int type : {31, 0x80, 0xC8, 0xFF}) {
        auto d = Replayed(log, {static_cast<std::uint8_t>(type), CLIP_ACK});
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(ErrorWord(d[0]), LIPRES_BAD_TYPE) << type;
        EXPECT_EQ(d[1].code, LIPCODE_ACK) << "the bytes after a bad type wait for the next pass";
    }
}

TEST_F(ParserTest, ALengthPastTheCapIsDroppedWithNoMemory)
{
    ZovSetMessageCap(1000);
    // The payload is 1001 bytes, one over the cap, and is filled with a valid one-byte message. If
    // the parser did not skip it, a run of acks would appear; the trailing OK shows that it
    // resumed at the right byte.
    auto d = Replayed(log, Concat({LengthPrefixed(CLIP_VARIABLE_DATA, ByteString(1001, CLIP_ACK)), {CLIP_OK}}));
    ASSERT_EQ(d.size(), 2u) << "the payload is skipped, not parsed";
    EXPECT_EQ(d[0].code, LIPCODE_ERROR);
    EXPECT_EQ(d[1].code, LIPCODE_OK);
    EXPECT_EQ(ErrorWord(d[0]), LIPRES_NO_MEMORY);
    for (const Delivery& x : d)
        EXPECT_NE(x.code, LIPCODE_DATA_LENGTH) << "no length is announced for a dropped message";

    // A length that would wrap 32-bit arithmetic.
    d = Replayed(log, {CLIP_VARIABLE_DATA, 0xFF, 0xFF, 0xFF, 0xFF, CLIP_ACK});
    // Adding the five bytes of type and length to 0xFFFFFFFF gives 4 in 32 bits, which would pass
    // a cap of 1000. Only the first record is checked, because the ack lies inside the claimed
    // length.
    ASSERT_GE(d.size(), 1u);
    EXPECT_EQ(ErrorWord(d[0]), LIPRES_NO_MEMORY);

    // A text without end is bounded by the same cap.
    d = Replayed(log, Concat({{CLIP_CONNECT}, ByteString(5000, 'a')}));
    // There is no zero among the 5000 letters, so only the cap can end the text. What becomes of
    // the letters after the error is left open.
    ASSERT_GE(d.size(), 1u);
    EXPECT_EQ(ErrorWord(d[0]), LIPRES_NO_MEMORY);

    // Within the cap all is well.
    d = Replayed(log, LengthPrefixed(CLIP_VARIABLE_DATA, ByteString(1000, CLIP_ACK)));
    // The cap is inclusive: 1000 bytes are delivered here, while 1001 were dropped above.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].payload.size(), 1000u);
}

TEST_F(ParserTest, AThrowingCallbackLeavesNoStaleMessage)
{
    Connect();
    bool thrown = false;
    log.SetHook([&](int code, void*) {
        if (code == LIPCODE_HEADER && !thrown) {
            // Set before the throw, since nothing after the throw runs. Later deliveries then pass
            // through the hook undisturbed.
            thrown = true;
            throw std::runtime_error("client failure");
        }
    });
    pty.Write({CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_HEADER));
    pty.Write({CLIP_SET_LINE_WIDTH, 3});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_LINE_WIDTH));
    auto d = log.Deliveries();
    // The header must not be delivered a second time after the exception, and the line width must
    // be parsed as a new message with its own value.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].fixed.lineWidth.width, 3);
}

TEST_F(ParserTest, ACoordPointSplitAcrossReadsWaitsForItsBody)
{
    Connect();
    // Three of the eight bytes: the type and x, which is 0x0010 or 16. The rest follows only after
    // the log has stayed empty for 50 ms.
    pty.Write({CLIP_COORD_POINT, 0x00, 0x10});
    EXPECT_FALSE(log.WaitForCount(1, 50ms));
    pty.Write({0x00, 0x20, 0xFF, 0x00, 0x00});
    ASSERT_TRUE(log.WaitForCount(1));
    auto d = log.Deliveries();
    EXPECT_EQ(d[0].code, LIPCODE_COORD_POINT);
    EXPECT_EQ(d[0].fixed.coordPoint.x, 16);
    EXPECT_EQ(d[0].fixed.coordPoint.y, 32);
    EXPECT_EQ(d[0].fixed.coordPoint.red, 255);
}

TEST_F(ParserTest, AnAckRequestIsAnsweredAsSoonAsItsTypeByteArrives)
{
    Connect();
    pty.Write({CLIP_CONNECT_ACK_REQUEST});
    // The text has not been sent yet, so the ack can only have been triggered by the type byte.
    // Waiting for the whole message would leave this read without its byte.
    EXPECT_EQ(pty.ReadExactly(1), ByteString{CLIP_ACK});
    // Answering the request is not a delivery; the client hears of it once the text is complete,
    // under the same code as a plain connect.
    EXPECT_EQ(log.Count(), 0u);
    pty.Write({'a', 'b', 0x00});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_CONNECT));
    EXPECT_EQ(log.Deliveries()[0].text, "ab");
}

TEST_F(ParserTest, FlowControlIsAnsweredAndApplied)
{
    Connect();
    // A grant replaces the credit; a query is answered with what is left.
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x02, 0x00});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_FLOW_CONTROL));
    pty.Write({CLIP_FLOW_CONTROL, kFlowQuery, 0x00, 0x00});
    // The answer has the form of a grant. The word 0x0200 is the 512 granted above, unchanged
    // because nothing has been sent against it.
    EXPECT_EQ(pty.ReadExactly(4), (ByteString{CLIP_FLOW_CONTROL, kFlowCredit, 0x02, 0x00}));
    pty.Write({CLIP_FLOW_CONTROL, 0x05, 0x00, 0x07});
    pty.Write({CLIP_FLOW_CONTROL, kFlowQuery, 0x00, 0x00});
    // The message with sub-kind 0x05 set the credit as well, so the query now reports 7.
    EXPECT_EQ(pty.ReadExactly(4), (ByteString{CLIP_FLOW_CONTROL, kFlowCredit, 0x00, 0x07}));
    // Two settings and two queries make four: queries are answered by the link and still reported
    // to the client.
    ASSERT_TRUE(log.WaitForCount(4));
    for (const Delivery& d : log.Deliveries())
        EXPECT_EQ(d.code, LIPCODE_FLOW_CONTROL);
    // Put the credit back for later tests of this program.
    pty.Write({CLIP_FLOW_CONTROL, kFlowCredit, 0x02, 0x00});
    // Waiting for the fifth record makes sure the credit has been taken in before the link is torn
    // down.
    ASSERT_TRUE(log.WaitForCount(5));
}

TEST_F(ParserTest, AVariablePayloadInThreeReadsIsDeliveredWhole)
{
    Connect();
    ByteString payload(300);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    ByteString stream = LengthPrefixed(CLIP_VARIABLE_DATA, payload);
    // Seven bytes are the type, the four length bytes and two of payload, enough for the length to
    // be announced while 298 bytes are still to come.
    pty.Write(ByteString(stream.begin(), stream.begin() + 7));
    ASSERT_TRUE(log.WaitForCode(LIPCODE_DATA_LENGTH));
    pty.Write(ByteString(stream.begin() + 7, stream.begin() + 150));
    // Gives the reader time to take the 143 payload bytes sent so far before the last 155 arrive.
    std::this_thread::sleep_for(10ms);
    pty.Write(ByteString(stream.begin() + 150, stream.end()));
    ASSERT_TRUE(log.WaitForCode(LIPCODE_VARIABLE_DATA));
    auto d = log.Deliveries();
    // However many reads it takes, there is one announcement and one data record.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].payload, payload);
}

TEST_F(ParserTest, AnyCutIntoArrivalsDeliversTheSameRecords)
{
    Connect();
    // clang-format off
    const ByteString stream = Concat({{CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld}, {CLIP_CONNECT, 'i', 'd', 0}, {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 2},
                                      {CLIP_COORD_POINT, 0x01, 0x02, 0xFF, 0xFD, 1, 2, 3}, LengthPrefixed(CLIP_VARIABLE_DATA, {4, 5, 6, 7, 8}),
                                      {CLIP_TINY_POINT, 9, 9, 1}, {CLIP_CLIENT_WINDOW, 1, 0, 5, 0, 6}, {CLIP_END_FRAGMENT_TRACE}});
    // clang-format on
    CMemFile whole(stream);
    // The replay in one piece is the reference for the cuts below. The log is not cleared before
    // it, so Connect itself must not have logged anything.
    LipxLoadFile(&whole, 0);
    const std::vector<Delivery> expected = log.Deliveries();
    // Nine messages give ten records, because the variable data counts twice, once for its length
    // and once for its bytes.
    ASSERT_EQ(expected.size(), 10u);
    // The stream is 40 bytes long, so the cut moves from 1 to 39 and falls inside each longer
    // message as well as between messages. The link stays open throughout, so state left over from
    // one cut would spoil the next.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        log.Clear();
        pty.Write(ByteString(stream.begin(), stream.begin() + static_cast<long>(cut)));
        std::this_thread::sleep_for(2ms);
        pty.Write(ByteString(stream.begin() + static_cast<long>(cut), stream.end()));
        ASSERT_TRUE(log.WaitForCount(expected.size())) << "cut at " << cut;
        EXPECT_EQ(log.Deliveries(), expected) << "cut at " << cut;
    }
}

TEST_F(ParserTest, AFlushFromTheCallbackDropsTheRestOfTheBuffer)
{
    log.SetHook([](int code, void*) {
        if (code == LIPCODE_ACK)
            SlipFlushBuffers();
    });
    // The four bytes are in one buffer. The flush made while the ack is being delivered must also
    // discard the three OKs that the parser has not reached.
    auto d = Replayed(log, {CLIP_ACK, CLIP_OK, CLIP_OK, CLIP_OK});
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].code, LIPCODE_ACK);

    // Live, and the next bytes after the flush are parsed at once.
    Connect();
    log.Clear();
    CMemFile hold(ByteString{CLIP_NACK});
    log.SetHook([this](int code, void*) {
        if (code == LIPCODE_NACK) {
            // Written while the replay is still inside its callback, so that the burst is waiting
            // as a whole when the reader gets its turn. The sleep lets all four bytes arrive.
            pty.Write({CLIP_ACK, CLIP_OK, CLIP_OK, CLIP_OK});
            std::this_thread::sleep_for(30ms);
        } else if (code == LIPCODE_ACK) {
            SlipFlushBuffers();
        }
    });
    LipxLoadFile(&hold, 0);
    ASSERT_TRUE(log.WaitForCode(LIPCODE_ACK));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_NACK, LIPCODE_ACK}));
    // The flush drops only what had been received by then; a byte sent later must come through
    // without a reconnect.
    pty.Write({CLIP_OK});
    EXPECT_TRUE(log.WaitForCode(LIPCODE_OK));
}

TEST_F(ParserTest, AMessageOverTheCapIsSkippedByItsLengthNotParsed)
{
    ZovSetMessageCap(100);
    Connect();
    pty.Write({CLIP_VARIABLE_DATA, 0x00, 0x00, 0x00, 200});
    std::this_thread::sleep_for(100ms);  // the payload comes in later reads
    // Each of these bytes would be a complete message if it were parsed. They come in reads after
    // the one with the length, so the parser has to remember across reads that 200 bytes are to be
    // skipped.
    pty.Write(ByteString(200, CLIP_CLEAR_SCREEN));
    pty.Write({CLIP_ACK});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_ACK));
    std::vector<Delivery> d = log.Deliveries();
    ASSERT_EQ(d.size(), 2u) << "the payload was parsed as messages";
    EXPECT_EQ(d[0].code, LIPCODE_ERROR);
    EXPECT_EQ(ErrorWord(d[0]), LIPRES_NO_MEMORY);
}

TEST_F(ParserTest, DeregisteringInsideTheCallbackInTheMiddleOfAMessageIsSafe)
{
    Connect();
    log.SetHook([this](int code, void*) {
        if (code == LIPCODE_DATA_LENGTH)
            app->DeregisterClient();
    });
    // With a length of zero the data record would follow the announcement at once, so the parser
    // is in the middle of a message when the client goes away. Neither that record nor the OK may
    // be delivered.
    pty.Write({CLIP_VARIABLE_DATA, 0, 0, 0, 0, CLIP_OK});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_DEREGISTERED));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_DATA_LENGTH, LIPCODE_DEREGISTERED}));

    // The hook goes first, or the next length announcement would deregister the client again.
    log.SetHook(nullptr);
    RegisterZovClient(&ClientLog::Callback, &log);
    Connect();
    pty.Write({CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld});
    EXPECT_TRUE(log.WaitForCode(LIPCODE_HEADER)) << "the link works again";
}

TEST_F(ParserTest, OnTheLiveLinkTheByteAfterABadTypeIsTheNextMessage)
{
    Connect();
    pty.Write({0xC8, CLIP_ACK});
    // Both records must come from the two bytes alone; nothing further arrives to wake the reader.
    ASSERT_TRUE(log.WaitForCount(2));
    std::vector<Delivery> d = log.Deliveries();
    EXPECT_EQ(ErrorWord(d[0]), LIPRES_BAD_TYPE);
    EXPECT_EQ(d[1].code, LIPCODE_ACK);
}

TEST_F(ParserTest, AMessageLeftUnfinishedOnAnIdleLineIsDropped)
{
    // Set before Connect, and short enough for the waits below, which allow up to three seconds.
    AdjustTimings([](ZovTimings& t) { t.idleMessageMs = 300; });
    Connect();
    // A corrupt length: a megabyte that never comes.
    pty.Write({CLIP_VARIABLE_DATA, 0x00, 0x10, 0x00, 0x00});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_ERROR, 3000ms));
    // Were the parser still waiting for its megabyte (0x00100000 is 1048576), these four bytes
    // would vanish into the payload.
    pty.Write({CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_HEADER));
    std::vector<Delivery> d = log.Deliveries();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].code, LIPCODE_DATA_LENGTH);
    EXPECT_EQ(ErrorWord(d[1]), LIPRES_SHORT_READ);
    EXPECT_EQ(d[2].fixed.header.device, 0x21);

    // Half a fixed message goes the same way.
    log.Clear();
    pty.Write({CLIP_COORD_POINT, 0x00});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_ERROR, 3000ms));
    pty.Write({CLIP_OK});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_OK));
    // A fixed message has no length announced, so the short read stands alone here, where the
    // variable one had two records.
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_ERROR, LIPCODE_OK}));
}

TEST_F(ParserTest, AFlushWithHalfAMessageReceivedLeavesTheLinkClean)
{
    AdjustTimings([](ZovTimings& t) { t.idleMessageMs = 200; });
    Connect();
    pty.Write({CLIP_OK, CLIP_COORD_POINT, 0x00, 0x10});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_OK));
    // Lets the reader take in the three bytes of the point, so that the flush meets a half message
    // and not just bytes still queued.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(SlipFlushBuffers(), 0);
    std::this_thread::sleep_for(400ms);  // longer than the idle time: the flushed half is gone, not reported
    pty.Write({CLIP_HEADER, kHeaderMajor, kHeaderMinor, kColourHandheld});
    ASSERT_TRUE(log.WaitForCode(LIPCODE_HEADER));
    app->ZovGoOffline();
    ASSERT_TRUE(log.WaitForCode(LIPCODE_LINK_CLOSED));
    std::this_thread::sleep_for(100ms);
    // No error may appear between these codes, neither from the idle timer nor when the link
    // closes.
    EXPECT_EQ(log.Codes(), (std::vector<int>{LIPCODE_OK, LIPCODE_HEADER, LIPCODE_LINK_CLOSED}));
}
