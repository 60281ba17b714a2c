// The Clip message builders: each builds one message and sends it as one piece.
#include "link.h"

#include <cstring>

namespace {

using Piece = Link::Piece;

// LIPRES_OK only says the message was handed over: Link::Send returns nothing and drops the
// message when the link is offline and this thread records to no file.
std::uint32_t SendBytes(std::initializer_list<std::uint8_t> bytes)
{
    Link::Instance().Send({Piece(bytes.begin(), bytes.size())});
    return LIPRES_OK;
}

// Higher bits are lost without an error: 300 goes out as 44, and -1 as 255.
std::uint8_t Low(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}
// Paired with Low it sends 16 bits, high byte first: 300 becomes 0x01, 0x2C.
std::uint8_t High(int value)
{
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

constexpr char kIdentification[] = "WIN32 ZOV.DLL";

}  // namespace

ZOV_API std::uint32_t ClipConnect(int /*unused*/)
{
    // The parser is always the receive handler of this link; the connect message is what remains.
    std::uint8_t message[1 + sizeof kIdentification];
    message[0] = CLIP_CONNECT;
    // sizeof counts the terminating zero, so the 13 characters go out as 14 bytes after the
    // message code.
    std::memcpy(message + 1, kIdentification, sizeof kIdentification);
    Link::Instance().Send({Piece(message)});
    return LIPRES_OK;
}

ZOV_API std::uint32_t ClipDisconnect()
{
    Link& link = Link::Instance();
    SendBytes({CLIP_DISCONNECT});
    // The drain, bounded by outputDrainMs, and the pause come before deregistering, so that the
    // disconnect message has time to leave.
    link.WaitOutputDrained();
    std::this_thread::sleep_for(std::chrono::milliseconds(ZovGetTimings().disconnectPauseMs));
    LipxDeregister();
    return 0;
}

ZOV_API std::uint32_t ClipStartFragmentTrace()
{
    return SendBytes({CLIP_START_FRAGMENT_TRACE});
}
ZOV_API std::uint32_t ClipEndFragmentTrace()
{
    return SendBytes({CLIP_END_FRAGMENT_TRACE});
}
ZOV_API std::uint32_t ClipSetLineWidth(int width)
{
    return SendBytes({CLIP_SET_LINE_WIDTH, Low(width)});
}
ZOV_API std::uint32_t ClipClearScreen()
{
    return SendBytes({CLIP_CLEAR_SCREEN});
}
ZOV_API std::uint32_t ClipAck()
{
    return SendBytes({CLIP_ACK});
}
ZOV_API std::uint32_t ClipNack()
{
    return SendBytes({CLIP_NACK});
}
ZOV_API std::uint32_t ClipHeader()
{
    return SendBytes({CLIP_HEADER, 0x01, 0x0C, 0x21});
}
ZOV_API std::uint32_t ClipOK()
{
    return SendBytes({CLIP_OK});
}
ZOV_API std::uint32_t ClipSetLayer(int layerMask)
{
    return SendBytes({CLIP_SET_LAYER, Low(layerMask)});
}

ZOV_API std::uint32_t ClipTinyPoint(int x, int y, int colourIndex)
{
    // One byte per coordinate, so this form reaches 0 to 255 only; ClipCoordPoint carries 16 bits.
    return SendBytes({CLIP_TINY_POINT, Low(x), Low(y), Low(colourIndex)});
}

ZOV_API std::uint32_t ClipCoordPoint(int x, int y, COLORREF colour)
{
    return SendBytes(
        {CLIP_COORD_POINT, High(x), Low(x), High(y), Low(y), GetRValue(colour), GetGValue(colour), GetBValue(colour)});
}

ZOV_API std::uint32_t ClipVariableData(unsigned int length1, const void* part1, std::uint32_t length2,
                                       const void* part2)
{
    // A length1 of 65537 therefore sends one byte of part1, and total is built from the cut value
    // to match.
    std::uint32_t first = length1 & 0xFFFF;  // the length of the first part travels as 16 bits
    std::uint32_t total = first + length2;
    // The total goes out high byte first and leaves out these five header bytes: 9 + 252 = 261
    // becomes 00 00 01 05.
    std::uint8_t header[] = {CLIP_VARIABLE_DATA, static_cast<std::uint8_t>(total >> 24),
                             static_cast<std::uint8_t>(total >> 16), static_cast<std::uint8_t>(total >> 8),
                             static_cast<std::uint8_t>(total)};
    Piece head(header);
    Piece one = part1 ? Piece(static_cast<const std::uint8_t*>(part1), first) : Piece();
    Piece two = part2 ? Piece(static_cast<const std::uint8_t*>(part2), length2) : Piece();
    // A single Send keeps header and data together, where separate calls could let another
    // thread's message in between.
    Link::Instance().Send({head, one, two});
    return LIPRES_OK;
}

ZOV_API std::uint32_t ClipStandardText(const char* text, int a, int b, int c, int d)
{
    std::uint8_t header[] = {LDFKIND_TEXT, High(a), Low(a), High(b), Low(b), High(c), Low(c), High(d), Low(d)};
    const char* body = text ? text : "";
    // The nine header bytes travel as the first part and the text with its terminating zero as the
    // second: "Hi" gives 9 + 3 = 12.
    return ClipVariableData(sizeof header, header, static_cast<std::uint32_t>(std::strlen(body) + 1), body);
}
