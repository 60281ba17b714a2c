// Parser: the receive side of the link protocol (message table, passes,
// collection of texts and length-prefixed blocks, delivery to the client).
#include "parser.h"

#include "tuning.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// One row of the receive table. total is used for fixed bodies only: a coordinate point's 8 means
// 7 bytes follow its type byte. The other two forms leave it 0, as a zero byte or a length prefix
// ends them.
struct MessageKind {
    int code;            // client code, LIPCODE_NONE when the type names no message
    std::uint8_t total;  // bytes including the type byte (fixed bodies)
    std::uint8_t body;   // 0 fixed, 1 text, 2 length-prefixed
};

constexpr MessageKind kNoMessage{LIPCODE_NONE, 0, 0};

// Both connect types give the same client code; only StartMessage acts on the difference. A fixed
// total must cover what DeliverFixed reads: screen size has 5, for the type byte and body[0] to
// body[3].
constexpr MessageKind KindOf(std::uint8_t type)
{
    switch (type) {
    case CLIP_CONNECT:
        return {LIPCODE_CONNECT, 0, 1};
    case CLIP_DISCONNECT:
        return {LIPCODE_DISCONNECT, 1, 0};
    case CLIP_COORD_POINT:
        return {LIPCODE_COORD_POINT, 8, 0};
    case CLIP_START_FRAGMENT_TRACE:
        return {LIPCODE_START_TRACE, 1, 0};
    case CLIP_END_FRAGMENT_TRACE:
        return {LIPCODE_END_TRACE, 1, 0};
    case CLIP_SET_LINE_WIDTH:
        return {LIPCODE_LINE_WIDTH, 2, 0};
    case CLIP_CONNECT_ACK_REQUEST:
        return {LIPCODE_CONNECT, 0, 1};
    case CLIP_SCREEN_SIZE:
        return {LIPCODE_SCREEN_SIZE, 5, 0};
    case CLIP_CLEAR_SCREEN:
        return {LIPCODE_CLEAR_SCREEN, 1, 0};
    case CLIP_ACK:
        return {LIPCODE_ACK, 1, 0};
    case CLIP_END_OF_SENDING:
        return {LIPCODE_END_OF_SENDING, 1, 0};
    case CLIP_OFFER_DRAWING:
        return {LIPCODE_OFFER_DRAWING, 1, 0};
    case CLIP_SCREEN_IMAGE:
        return {LIPCODE_SCREEN_IMAGE, 0, 2};
    case CLIP_NACK:
        return {LIPCODE_NACK, 1, 0};
    case CLIP_HEADER:
        return {LIPCODE_HEADER, 4, 0};
    case CLIP_TINY_POINT:
        return {LIPCODE_TINY_POINT, 4, 0};
    case CLIP_VARIABLE_DATA:
        return {LIPCODE_VARIABLE_DATA, 0, 2};
    case CLIP_OK:
        return {LIPCODE_OK, 1, 0};
    case CLIP_SET_LAYER:
        return {LIPCODE_SET_LAYER, 2, 0};
    case CLIP_CLIENT_WINDOW:
        return {LIPCODE_CLIENT_WINDOW, 6, 0};
    case CLIP_COMMAND:
        return {LIPCODE_COMMAND, 2, 0};
    case CLIP_LINK_CLOSED:
        return {LIPCODE_LINK_CLOSED, 1, 0};
    case CLIP_FLOW_CONTROL:
        return {LIPCODE_FLOW_CONTROL, 4, 0};
    default:
        return kNoMessage;
    }
}

// KindOf laid out as an array at compile time, indexed by type byte. Pass turns away types from
// CLIP_FIRST_INVALID up, which keeps the index in range.
struct KindTable {
    MessageKind kinds[CLIP_FIRST_INVALID];
    constexpr KindTable() : kinds()
    {
        for (int t = 0; t < CLIP_FIRST_INVALID; ++t)
            kinds[t] = KindOf(static_cast<std::uint8_t>(t));
    }
};
constexpr KindTable kKinds;

// Where a variable block sits in the message buffer.
constexpr std::size_t kBlockOffset = offsetof(LIPVARRECORD, variable);
constexpr std::size_t kTextOffset = kBlockOffset + 1;  // right after the code byte
constexpr std::size_t kPayloadOffset = LIPVARRECORD_HEADER_SIZE;
constexpr std::size_t kInitialMessageSize = 4096;

// Two bytes, high byte first: FF FE gives -2 here and 65534 in Unsigned16.
std::int16_t Signed16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>((p[0] << 8) | p[1]);
}
std::uint16_t Unsigned16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Marks a pass on this thread for its whole length, also when the callback
// throws. The scopes of one thread form a chain, innermost first.
class PassScope {
public:
    PassScope(Parser* parser, int& depth);
    ~PassScope();
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

    Parser* Owner() const { return m_parser; }
    const PassScope* Outer() const { return m_outer; }

private:
    Parser* m_parser;
    PassScope* m_outer;
    int& m_depth;
};

thread_local PassScope* t_innermostPass = nullptr;

// Links to the scope that was innermost, so a replay started inside a callback stacks its parser
// on top and the destructor can put the outer one back.
PassScope::PassScope(Parser* parser, int& depth) : m_parser(parser), m_outer(t_innermostPass), m_depth(depth)
{
    t_innermostPass = this;
    ++m_depth;
}

PassScope::~PassScope()
{
    --m_depth;
    t_innermostPass = m_outer;
}

}  // namespace

Parser::Parser(CZovBuffer& input, LinkActions* actions) : m_input(input), m_actions(actions)
{
}

Parser* Parser::ActiveOnThisThread()
{
    return t_innermostPass ? t_innermostPass->Owner() : nullptr;
}

void Parser::ForgetClientsOnThisThread()
{
    for (const PassScope* scope = t_innermostPass; scope; scope = scope->Outer())
        scope->Owner()->ClearClient();
}

ZovClientCallback Parser::SetClient(ZovClientCallback callback, void* clientData)
{
    ZovClientCallback previous = m_callback;
    {
        std::lock_guard lock(m_clientMutex);
        m_callback = callback;
        m_clientData = clientData;
    }
    // Done after the lock is released: Report calls the new client, which may ask for Client(),
    // and m_clientMutex is not recursive.
    if (!m_message && !EnsureMessageCapacity(kInitialMessageSize))
        Report(LIPRES_NO_MEMORY);
    return previous;
}

void Parser::ClearClient()
{
    {
        std::lock_guard lock(m_clientMutex);
        m_callback = nullptr;
        m_clientData = nullptr;
    }
    // The message was being collected for this client, into the buffer released here.
    ClearMessage();
    m_message.reset();
    m_messageSize = 0;
    // Set only when a pass is running to use it up; otherwise the next pass would end at once
    // without reading a byte.
    if (m_depth > 0)
        m_abort = true;
}

std::pair<ZovClientCallback, void*> Parser::Client() const
{
    std::lock_guard lock(m_clientMutex);
    return {m_callback, m_clientData};
}

// Takes two flags, since a pass clears m_abort when it stops on it, while m_silenced stays set and
// keeps Call quiet.
void Parser::Silence()
{
    m_silenced = true;
    m_abort = true;
}

void Parser::Call(int code, void* record)
{
    if (m_callback && !m_silenced)
        m_callback(code, record);
}

// Grows by doubling and keeps the bytes already collected: from 4096, a need of 5000 gives 8192,
// or the cap if that is lower. On false the old buffer is untouched. Growth moves the buffer, so
// pointers from VarRecord or MessageBytes must be fetched again afterwards.
bool Parser::EnsureMessageCapacity(std::uint64_t bytes)
{
    if (bytes <= m_messageSize)
        return true;
    // The cap bounds what a message may need, never the first buffer.
    const std::uint64_t largest =
        std::max<std::uint64_t>(kInitialMessageSize, std::uint64_t{MessageCap()} + kPayloadOffset);
    if (bytes > largest)
        return false;
    std::uint64_t size = m_messageSize ? m_messageSize : kInitialMessageSize;
    while (size < bytes)
        size *= 2;
    size = std::min(size, largest);
    // Rounds up to whole 8-byte words: a size of 10001 becomes 1251 words, and m_messageSize then
    // says 10008.
    std::size_t words = static_cast<std::size_t>((size + 7) / 8);
    std::unique_ptr<std::uint64_t[]> grown(new (std::nothrow) std::uint64_t[words]());
    if (!grown)
        return false;
    if (m_message)
        std::memcpy(grown.get(), m_message.get(), m_messageSize);
    m_message = std::move(grown);
    m_messageSize = words * 8;
    return true;
}

void Parser::ClearMessage()
{
    m_body = Body::None;
    m_code = LIPCODE_NONE;
    m_remaining = 0;
    m_lengthRead = false;
    m_writePos = 0;
}

void Parser::Reset()
{
    ClearMessage();
    m_passCount = 0;
}

// Reset also zeroes m_passCount, and a callback may flush. The collectors therefore subtract their
// bytes before they deliver; doing it afterwards could wrap the count around.
void Parser::Flush()
{
    m_flushed = true;
    m_abort = true;
    m_input.Clear();
    if (m_actions)
        m_actions->PurgeReceived();
    Reset();
    // Without a pass to stop, a kept flag would only hold back the next bytes.
    if (m_depth == 0)
        m_abort = false;
}

// Only a bad type byte calls for another pass, since it ends one with bytes unread. With 10 bytes
// and a bad first one, the first pass takes 1 and the second starts with a count of 9.
void Parser::PassAll()
{
    while (!m_input.Empty()) {
        std::size_t before = m_input.Count();
        Pass(before);
        if (!m_endedOnBadType || m_input.Count() == before)
            break;
    }
}

// With no message open, the next byte is a type; otherwise the collector for m_body takes what it
// can. One that returns false needs more bytes: the pass ends with m_body, m_remaining and
// m_writePos kept, and the next pass resumes mid-message.
void Parser::Pass(std::size_t count)
{
    PassScope scope(this, m_depth);
    m_endedOnBadType = false;
    m_passCount = count;
    for (;;) {
        // A stop request is used up here, so it ends one pass and not the one after. A flush or
        // deregistration made in a callback takes effect here, before another message is started.
        if (m_passCount == 0 || m_abort) {
            m_abort = false;
            return;
        }
        if (m_body == Body::None) {
            if (m_input.Empty()) {
                Report(LIPRES_SHORT_READ);
                return;
            }
            std::uint8_t type = m_input.TakeByte();
            --m_passCount;
            if (type >= CLIP_FIRST_INVALID) {
                Report(LIPRES_BAD_TYPE);
                m_endedOnBadType = true;
                m_abort = true;
                continue;
            }
            StartMessage(type);
            continue;
        }
        bool progressed = false;
        switch (m_body) {
        case Body::Text:
            progressed = CollectText();
            break;
        case Body::Length:
            progressed = m_lengthRead ? CollectPayload() : CollectLength();
            break;
        case Body::Skip:
            progressed = CollectSkipped();
            break;
        case Body::Fixed:
            // A fixed body is taken whole or not at all: its bytes stay in the input until the
            // last has arrived.
            if (m_passCount < m_remaining || m_input.Count() < m_remaining)
                return;
            // Subtracted first, because DeliverFixed clears m_remaining.
            m_passCount -= m_remaining;
            DeliverFixed();
            progressed = true;
            break;
        case Body::None:
            break;
        }
        if (!progressed)
            return;
    }
}

void Parser::StartMessage(std::uint8_t type)
{
    const MessageKind& kind = kKinds.kinds[type];
    // In range but without a message: just the type byte is spent, and the pass goes on with the
    // next byte as a new type.
    if (kind.code == LIPCODE_NONE) {
        Report(LIPRES_UNKNOWN_TYPE);
        return;
    }
    if (type == CLIP_CONNECT_ACK_REQUEST && m_actions)
        m_actions->SendAck();
    m_code = kind.code;
    m_lengthRead = false;
    m_writePos = kTextOffset;
    if (kind.body == 1) {
        m_body = Body::Text;
        m_remaining = 1;
    } else if (kind.body == 2) {
        m_body = Body::Length;
        m_remaining = 4;
    } else {
        m_body = Body::Fixed;
        m_remaining = kind.total - 1u;
        // A one-byte message is complete now. Left to the loop in Pass, it would wait for more
        // input if its type byte was the last of the pass.
        if (m_remaining == 0)
            DeliverFixed();
    }
}

// Takes one byte per call, so the stop check in Pass runs between bytes. The closing zero is
// stored too, so the client gets a terminated string.
bool Parser::CollectText()
{
    if (m_input.Empty())
        return false;
    if (!EnsureMessageCapacity(static_cast<std::uint64_t>(m_writePos) + 1)) {
        DropAsNoMemory();
        return true;
    }
    std::uint8_t byte = m_input.TakeByte();
    MessageBytes()[m_writePos++] = byte;
    --m_passCount;
    if (byte == 0)
        DeliverVariable();
    return true;
}

// All four length bytes, high byte first, must be there before one is taken: 00 00 01 2C gives
// 300. The client hears the length first, then gets the whole block under its own code from
// DeliverVariable.
bool Parser::CollectLength()
{
    if (m_passCount < 4 || m_input.Count() < 4)
        return false;
    std::uint8_t be[4];
    m_input.Take(be, 4);
    m_passCount -= 4;
    std::uint32_t length =
        (std::uint32_t{be[0]} << 24) | (std::uint32_t{be[1]} << 16) | (std::uint32_t{be[2]} << 8) | be[3];
    // The buffer grows with the payload as it arrives; a length past the cap is refused now,
    // and the payload it announces is skipped, never read as messages.
    if (length > MessageCap() ||
        !EnsureMessageCapacity(std::min<std::uint64_t>(kPayloadOffset + std::uint64_t{length}, kInitialMessageSize))) {
        SkipAsNoMemory(length);
        return true;
    }
    LIPVARRECORD* record = VarRecord();
    record->variable.length = length;
    m_writePos = kPayloadOffset;
    // A length of 0 leaves nothing for CollectPayload, which returns false on 0 bytes, so an empty
    // block is delivered at the end of this method.
    m_remaining = length;
    m_lengthRead = true;
    record->clientData = m_clientData;
    record->variable.clientCode = static_cast<std::uint8_t>(LIPCODE_DATA_LENGTH);
    Call(LIPCODE_DATA_LENGTH, record);
    // The callback may have flushed or ended this message, or deregistered and released its buffer.
    if (m_body == Body::Length && m_lengthRead && m_remaining == 0)
        DeliverVariable();
    return true;
}

bool Parser::CollectPayload()
{
    // Bounded by message, pass and input: with 300 remaining and 120 buffered, 120 are taken and
    // 180 wait for a later pass.
    std::size_t k = std::min({m_remaining, m_passCount, m_input.Count()});
    if (k == 0)
        return false;
    if (!EnsureMessageCapacity(static_cast<std::uint64_t>(m_writePos) + k)) {
        SkipAsNoMemory(m_remaining);
        return true;
    }
    m_input.Take(MessageBytes() + m_writePos, k);
    m_writePos += k;
    m_remaining -= k;
    m_passCount -= k;
    if (m_remaining == 0)
        DeliverVariable();
    return true;
}

void Parser::SkipAsNoMemory(std::size_t remaining)
{
    ClearMessage();
    m_body = Body::Skip;
    m_remaining = remaining;
    // No payload byte will come to trigger the report, so it is made at once.
    if (remaining == 0)
        CollectSkipped();
}

bool Parser::CollectSkipped()
{
    std::size_t k = std::min({m_remaining, m_passCount, m_input.Count()});
    if (k == 0 && m_remaining > 0)
        return false;
    m_input.Drop(k);
    m_remaining -= k;
    m_passCount -= k;
    if (m_remaining == 0) {
        ClearMessage();
        Report(LIPRES_NO_MEMORY);
    }
    return true;
}

bool Parser::DropUnfinished(bool reportCut)
{
    if (m_body == Body::None)
        return false;
    // Kept before ClearMessage resets m_body, as the choice of report depends on it.
    const bool refused = m_body == Body::Skip;
    ClearMessage();
    m_input.Clear();
    if (refused)
        Report(LIPRES_NO_MEMORY);
    else if (reportCut)
        Report(LIPRES_SHORT_READ);
    return true;
}

void Parser::DeliverLinkClosed(bool hungUp)
{
    m_input.Clear();
    Reset();
    m_abort = false;
    std::memset(&m_record, 0, sizeof m_record);
    m_record.clientData = m_clientData;
    m_record.linkClosed.clientCode = static_cast<std::uint8_t>(LIPCODE_LINK_CLOSED);
    m_record.linkClosed.hungUp = hungUp ? 1 : 0;
    Call(LIPCODE_LINK_CLOSED, &m_record);
}

// Text has no length, so its rest cannot be skipped by count as a block's can. Flush gives up all
// buffered input instead, and marks the parser as flushed, which ends a replay.
void Parser::DropAsNoMemory()
{
    Flush();
    Report(LIPRES_NO_MEMORY);
}

void Parser::DeliverVariable()
{
    int code = m_code;
    LIPVARRECORD* record = VarRecord();
    record->clientData = m_clientData;
    record->variable.clientCode = static_cast<std::uint8_t>(code);
    // Cleared before the call, so the callback finds no message in progress. The buffer itself is
    // kept, so record stays valid for the client.
    ClearMessage();
    Call(code, record);
}

// The order matters: m_code and m_remaining are copied before ClearMessage resets them, the body
// is decoded before Drop gives its bytes back, and the client is called last, when the parser is
// ready for the next message.
void Parser::DeliverFixed()
{
    int code = m_code;
    // Read where it lies: Pass has checked that the whole body is there. It leaves the buffer
    // before the client hears of it.
    const std::uint8_t* const body = m_input.Front();
    const std::size_t size = m_remaining;
    ClearMessage();
    std::uint8_t flowKind = 0;
    std::uint16_t flowCredit = 0;

    std::memset(&m_record, 0, sizeof m_record);
    m_record.clientCode = static_cast<std::uint8_t>(code);
    switch (code) {
    case LIPCODE_HEADER:
        m_record.header.versionMajor = body[0];
        m_record.header.versionMinor = body[1];
        m_record.header.device = body[2];
        break;
    case LIPCODE_COORD_POINT:
        m_record.coordPoint.x = Signed16(body);
        m_record.coordPoint.y = Signed16(body + 2);
        m_record.coordPoint.red = body[4];
        m_record.coordPoint.green = body[5];
        m_record.coordPoint.blue = body[6];
        break;
    case LIPCODE_LINE_WIDTH:
        m_record.lineWidth.width = body[0];
        break;
    case LIPCODE_SCREEN_SIZE:
        m_record.screenSize.width = Unsigned16(body);
        m_record.screenSize.height = Unsigned16(body + 2);
        break;
    case LIPCODE_TINY_POINT:
        m_record.tinyPoint.x = body[0];
        m_record.tinyPoint.y = body[1];
        m_record.tinyPoint.colourIndex = body[2];
        break;
    case LIPCODE_SET_LAYER:
        m_record.setLayer.layerMask = body[0];
        break;
    case LIPCODE_CLIENT_WINDOW:
        m_record.clientWindow.subKind = body[0];
        m_record.clientWindow.a = Signed16(body + 1);
        m_record.clientWindow.b = Signed16(body + 3);
        break;
    case LIPCODE_COMMAND:
        m_record.command.command = body[0];
        break;
    case LIPCODE_FLOW_CONTROL:
        flowKind = body[0];
        flowCredit = Unsigned16(body + 1);
        break;
    default:
        break;
    }
    m_record.clientData = m_clientData;
    m_input.Drop(size);
    if (code == LIPCODE_FLOW_CONTROL && m_actions)
        m_actions->FlowControl(flowKind, flowCredit);
    Call(code, &m_record);
}

// Errors reach the client through the same callback as messages. They share m_record with fixed
// messages, so a record handed out holds its values only until the next report or fixed delivery.
void Parser::Report(std::uint32_t result)
{
    if (!m_callback)
        return;
    std::memset(&m_record, 0, sizeof m_record);
    m_record.clientData = m_clientData;
    m_record.result = result;
    Call(LIPCODE_ERROR, &m_record);
}
