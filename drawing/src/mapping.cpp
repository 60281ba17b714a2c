// MapperBase and VirtualDisplay: scale-and-offset transforms that truncate toward zero, and the
// XOR frame of the handheld's window.
#include "raziri/mapping.h"

#include "raziri/drawing_context.h"
#include "raziri/target.h"

#include <algorithm>
#include <cstdint>

namespace {

double ToDrawing(int32_t v, int32_t offset, float scale) noexcept
{
    // The scale is applied before the offset is added, so the offset counts in drawing units. With
    // offset 3 and scale 0.5, 5 becomes 5.5 here and the truncation in TransformCoord makes it 5.
    return static_cast<double>(v) * scale + offset;
}

double ToDevice(int32_t v, int32_t offset, float scale) noexcept
{
    // The difference of two int32_t values can need 33 bits, so it is formed in 64 and then held
    // exactly by the double. The offset comes off before the scale, the reverse of ToDrawing. With
    // offset 3 and scale 0.5, 5 gives 2 / 0.5 = 4, so a point that ToDrawing took from 5 to 5 does
    // not come back unchanged.
    const auto moved = static_cast<double>(int64_t{v} - offset);
    // Recordings are made at scale 1, a point at a time: the division would be exact anyway.
    return scale == 1.0f ? moved : moved / scale;
}

// A sum beyond the 32-bit range sticks at the nearest limit; a plain cast would wrap it to the
// opposite side of the drawing.
int32_t SaturatingInt32(int64_t v) noexcept
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t TransformCoord(int32_t v, int32_t offset, float scale, MapperBase::Transformation t) noexcept
{
    // At scale 1 (every recording) the result is an exact sum, which needs no floating point.
    if (scale == 1.0f && t == MapperBase::TRANSFORM_TO_DEVICE)
        return SaturatingInt32(int64_t{v} - offset);
    if (scale == 1.0f && t == MapperBase::TRANSFORM_TO_DRAWING)
        return SaturatingInt32(int64_t{v} + offset);
    switch (t) {
    case MapperBase::TRANSFORM_TO_DRAWING:
        return SaturatingTruncate<int32_t>(ToDrawing(v, offset, scale));
    case MapperBase::TRANSFORM_TO_DEVICE:
        return SaturatingTruncate<int32_t>(ToDevice(v, offset, scale));
    // A transformation other than the two directions leaves the coordinate alone, offset included.
    default:
        return v;
    }
}

}  // namespace

MapperBase::MapperBase() noexcept = default;

MapperBase::MapperBase(float s) noexcept : scale(s)
{
}

MapperBase::MapperBase(Point_t o, float s) noexcept : offset(o), scale(s)
{
}

// A null mapper leaves the members at their default initial values.
MapperBase::MapperBase(const MapperBase* other) noexcept
{
    if (other)
        *this = *other;
}

MapperBase::MapperBase(const MapperBase& other) noexcept
    : width(other.width), height(other.height), offset(other.offset), scale(other.scale)
{
}

MapperBase& MapperBase::operator=(const MapperBase& other) noexcept
{
    width = other.width;
    height = other.height;
    offset = other.offset;
    scale = other.scale;
    return *this;
}

void MapperBase::SetOffset(Point_t p, Transformation t)
{
    // Both coordinates are narrowed to short, so they must lie within -32768..32767 to arrive
    // unchanged.
    SetOffset(static_cast<short>(p.x), static_cast<short>(p.y), t);
}

// The transformation is accepted but not applied: the offset is stored as given, whatever the
// scale.
void MapperBase::SetOffset(short x, short y, Transformation)
{
    offset = Point_t(x, y);
}

void MapperBase::GetOffset(Point_t* out) const noexcept
{
    if (out)
        *out = offset;
}

void MapperBase::GetCoords(Rect_t* out) const noexcept
{
    if (out)
        *out = Rect_t(offset, SIZE{width, height});
}

void MapperBase::GetSize(Rect_t* out) const noexcept
{
    if (out)
        *out = Rect_t(0, 0, width, height);
}

void MapperBase::SetSize(unsigned short w, unsigned short h, Transformation t) noexcept
{
    // The size is converted with the scale held at this moment and is not converted again if the
    // scale is assigned later. The offset plays no part, since a size has no origin.
    width = ScaleCoord(static_cast<short>(w), t);
    height = ScaleCoord(static_cast<short>(h), t);
}

short MapperBase::ScaleCoord(short v, Transformation t) const noexcept
{
    switch (t) {
    case TRANSFORM_TO_DRAWING:
        return SaturatingTruncate<short>(static_cast<double>(v) * scale);
    case TRANSFORM_TO_DEVICE:
        return SaturatingTruncate<short>(static_cast<double>(v) / scale);
    default:
        return v;
    }
}

void MapperBase::TransformPoint(Point_t& p, Transformation t) const noexcept
{
    p.x = TransformCoord(p.x, offset.x, scale, t);
    p.y = TransformCoord(p.y, offset.y, scale, t);
}

void MapperBase::TransformRect(Rect_t& r, Transformation t) const noexcept
{
    // The corners are converted separately, so the new width is the difference of two truncated
    // edges and not the truncated width. At scale 0.5 and offset 0, edges 1 and 4 go to drawing
    // edges 0 and 2, a width of 2, though 3 * 0.5 would truncate to 1. Rectangles that share an
    // edge therefore still share it afterwards.
    Point_t topLeft = r.TopLeft();
    Point_t bottomRight = r.BottomRight();
    TransformPoint(topLeft, t);
    TransformPoint(bottomRight, t);
    r = Rect_t(topLeft, bottomRight);
}

VirtualDisplay::VirtualDisplay() noexcept = default;

VirtualDisplay::VirtualDisplay(float s) noexcept : MapperBase(s)
{
}

VirtualDisplay::VirtualDisplay(const MapperBase* mapper) noexcept : MapperBase(mapper)
{
}

VirtualDisplay::VirtualDisplay(const VirtualDisplay* other) noexcept : MapperBase(other)
{
    if (other)
        dirty = other->dirty;
}

VirtualDisplay::VirtualDisplay(const VirtualDisplay& other) noexcept
    : MapperBase(other), dirty(other.dirty), lastOffset(other.lastOffset), lastSize(other.lastSize)
{
}

VirtualDisplay& VirtualDisplay::operator=(const VirtualDisplay& other) noexcept
{
    MapperBase::operator=(other);
    dirty = other.dirty;
    lastOffset = other.lastOffset;
    lastSize = other.lastSize;
    return *this;
}

void VirtualDisplay::SetOffset(short x, short y, Transformation t, bool reset)
{
    MapperBase::SetOffset(x, y, t);
    if (reset) {
        dirty = true;
        lastOffset = Point_t();
    }
}

void VirtualDisplay::SetSize(unsigned short w, unsigned short h, Transformation t, bool reset)
{
    MapperBase::SetSize(w, h, t);
    if (reset) {
        dirty = true;
        lastSize = SIZE{};
    }
}

// Keeps the handheld's frame on the screen in step with offset and size. Because the frame is
// XORed, drawing it twice in one place removes it, so a partial update with unchanged geometry
// must draw nothing.
void VirtualDisplay::DrawClientWindow(SketchDrawingContext& ctx, bool full)
{
    Point_t frameOffset = offset;
    const SIZE frameSize{width, height};
    const COLORREF red = GETCOL(2);
    // A full draw puts down the new frame alone and does not pass on the previous one.
    if (full) {
        ctx.DrawRect(frameOffset, frameSize, 1, red);
        dirty = false;
    } else if (frameOffset != lastOffset || frameSize != lastSize) {
        Point_t oldOffset = lastOffset;
        SIZE oldSize = lastSize;
        // While dirty is set, the null old offset tells DrawRectEx that there is no earlier frame
        // position to work from; otherwise it receives the place and size of the last frame.
        ctx.DrawRectEx(frameOffset, frameSize, dirty ? nullptr : &oldOffset, &oldSize, 1, red);
        dirty = false;
    }
    // Remembered on each path, so the next partial call compares against the geometry of this one.
    lastOffset = frameOffset;
    lastSize = frameSize;
}
