// SketchTargetInterface, ColourMapper and the colour table: how points and picture headers are
// made for the handheld that receives a drawing.
#include "raziri/target.h"

#include <array>
#include <cstdint>
#include <new>

#include "raziri/results.h"

namespace {

// Positions matter here: GETCOL looks colours up by index, and entry 0, white, is also its answer
// for an index past the end and the colour that SendPoint sends as 0 to a small target.
constexpr std::array<COLORREF, 9> kColourTable = {
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(255, 0, 0),     RGB(0, 255, 0),  RGB(0, 0, 255),
    RGB(255, 0, 180),   RGB(180, 180, 180), RGB(150, 150, 150), RGB(18, 141, 7),
};

constexpr uint32_t kWideTargetMax = 0x7FFFFFFF;

// Stores the low 16 bits, high byte first, so out needs room for two bytes. -2 becomes FF FE,
// while 70000 loses its upper bits and becomes 11 70.
void PutBigEndian16(unsigned char* out, int32_t v) noexcept
{
    out[0] = static_cast<unsigned char>((v >> 8) & 0xFF);
    out[1] = static_cast<unsigned char>(v & 0xFF);
}

unsigned char PictureKind(SketchTargetInterface::TxImageType kind) noexcept
{
    return kind == SketchTargetInterface::TX_IMAGE_JPEG ? LDFKIND_JPEG : LDFKIND_DIB;
}

// Fills nine bytes: the kind at 0, then x, y, width and height as byte pairs at 1, 3, 5 and 7. If
// the allocation fails, the result is null and *length keeps its old value, so test the pointer
// before using the length.
std::unique_ptr<unsigned char[]> WideHeader(Point_t position, int32_t width, int32_t height, unsigned short* length,
                                            SketchTargetInterface::TxImageType kind)
{
    std::unique_ptr<unsigned char[]> header(new (std::nothrow) unsigned char[SketchTargetInterface::kWideHeaderLength]);
    if (!header)
        return header;
    header[0] = PictureKind(kind);
    PutBigEndian16(&header[1], position.x);
    PutBigEndian16(&header[3], position.y);
    PutBigEndian16(&header[5], width);
    PutBigEndian16(&header[7], height);
    if (length)
        *length = SketchTargetInterface::kWideHeaderLength;
    return header;
}

}  // namespace

COLORREF GETCOL(unsigned index) noexcept
{
    return index < kColourTable.size() ? kColourTable[index] : kColourTable[0];
}

ColourMapper::ColourMapper(unsigned r, unsigned g, unsigned b) noexcept : red(r), green(g), blue(b)
{
}

void ColourMapper::SetMapper(unsigned r, unsigned g, unsigned b) noexcept
{
    red = r;
    green = g;
    blue = b;
}

SketchTargetInterface::SketchTargetInterface() noexcept : SketchTargetInterface(24, kWideTargetMax, true)
{
}

SketchTargetInterface::SketchTargetInterface(unsigned char bpp, unsigned max, bool isSigned) noexcept
    : bitsPerPixel(bpp), targetMax(max), signedCoords(isSigned)
{
}

void SketchTargetInterface::SetInterfaceParams(unsigned char bpp, unsigned max, bool isSigned) noexcept
{
    bitsPerPixel = bpp;
    targetMax = max;
    signedCoords = isSigned;
}

// The three conditions must hold together: signed coordinates, a targetMax of 255 or more, or a
// depth above 8 bits each make the target wide. The answer selects the point message, the
// coordinate range and the header layout of the width-only GetBitmapHeader.
bool SketchTargetInterface::IsSmallTarget() const noexcept
{
    return !signedCoords && targetMax < 255 && bitsPerPixel <= 8;
}

// Gives 1 when the three channels are at or below their thresholds, so one bright channel is
// enough for 0. With thresholds of 128, RGB(100, 100, 200) gives 0.
unsigned SketchTargetInterface::MapColour(unsigned colour) const noexcept
{
    if (bitsPerPixel != 1)
        return 0;
    return GetRValue(colour) <= thresholds.GetRedMapValue() && GetGValue(colour) <= thresholds.GetGreenMapValue() &&
                   GetBValue(colour) <= thresholds.GetBlueMapValue()
               ? 1
               : 0;
}

Rect_t SketchTargetInterface::GetCoordinateRange() const noexcept
{
    if (IsSmallTarget()) {
        // Both ends of the range are usable coordinates: a targetMax of 160 gives 0 to 159,
        // matching the bound in SendPoint.
        const int last = static_cast<int>(targetMax) - 1;
        return Rect_t(0, 0, last, last);
    }
    if (signedCoords)
        return Rect_t(INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX);
    return Rect_t(0, 0, UINT16_MAX, UINT16_MAX);
}

uint32_t SketchTargetInterface::SendPoint(int x, int y, unsigned colour) const
{
    if (!IsSmallTarget())
        return ClipCoordPoint(static_cast<int16_t>(x), static_cast<int16_t>(y), colour);
    // The same bound applies to both axes; targetMax is below 255 here.
    const int max = static_cast<int>(targetMax);
    if (x < 0 || x >= max || y < 0 || y >= max)
        return IMGRES_NOTHING_DONE;
    // The colour shrinks to one bit: white gives 0, anything else 1. The bound check has already
    // kept x and y below 255, so the masks change nothing.
    return ClipTinyPoint(x & 0xFF, y & 0xFF, colour == GETCOL(0) ? 0 : 1);
}

// Uses the wide layout whatever the target is, even a small one.
std::unique_ptr<unsigned char[]> SketchTargetInterface::GetBitmapHeader(Point_t position, SIZE size,
                                                                        unsigned short* length, TxImageType kind) const
{
    return WideHeader(position, size.cx, size.cy, length, kind);
}

std::unique_ptr<unsigned char[]> SketchTargetInterface::GetBitmapHeader(Point_t position, unsigned short width,
                                                                        unsigned short* length, TxImageType kind) const
{
    // The wide layout has a height field, but this overload has no height to give and stores 0.
    if (!IsSmallTarget())
        return WideHeader(position, width, 0, length, kind);
    std::unique_ptr<unsigned char[]> header(new (std::nothrow) unsigned char[kSmallHeaderLength]);
    if (!header)
        return header;
    // The small layout takes four bytes and keeps the low byte of each number; kind plays no part
    // in it.
    header[0] = LDFKIND_MONO;
    header[1] = static_cast<unsigned char>(position.x & 0xFF);
    header[2] = static_cast<unsigned char>(position.y & 0xFF);
    header[3] = static_cast<unsigned char>(width & 0xFF);
    if (length)
        *length = kSmallHeaderLength;
    return header;
}
