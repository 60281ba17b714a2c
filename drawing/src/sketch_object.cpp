// The drawable primitives: bounds, linking, drawing through a context and sending as link
// messages (single points, stroke vertices), and the factory of stroke points.
#include "raziri/sketch_object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "raziri/drawing_context.h"
#include "raziri/results.h"

namespace {

int32_t ClampToInt32(int64_t v) noexcept
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The rectangle a pen of half width h (h >= 0) covers from corner a to corner b: normalised, at
// least one unit wide and high, and clamped to the coordinate range rather than wrapping.
Rect_t PenRect(Point_t a, Point_t b, int h)
{
    const int64_t left = int64_t{std::min(a.x, b.x)} - h;
    const int64_t top = int64_t{std::min(a.y, b.y)} - h;
    int64_t right = int64_t{std::max(a.x, b.x)} + h;
    int64_t bottom = int64_t{std::max(a.y, b.y)} + h;
    if (right == left)
        ++right;
    if (bottom == top)
        ++bottom;
    return Rect_t(ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom));
}

// A null clip means no clip; any other clip must meet the rectangle (touching is not meeting).
bool InsideClip(const Rect_t& clip, const Rect_t& bounds)
{
    Rect_t common;
    return clip.IsRectNull() || common.IntersectRect(&clip, &bounds);
}

// The line objects' angle rule: pi is taken as 3.142, in single precision over 180.
constexpr double kDegreesToRadians = 0.017455555333031548;

}  // namespace

// ---- CSketchObject ----------------------------------------------------------------------------

CSketchObject::CSketchObject(CSketchObject* prev) noexcept : previous(prev)
{
    if (prev)
        prev->next = this;
}

CSketchObject::~CSketchObject() = default;

void CSketchObject::GetBoundingRect(Rect_t* out)
{
    if (out)
        *out = boundingRect;
}

void CSketchObject::SetBoundingRect(Rect_t r)
{
    boundingRect = r;
}

void CSketchObject::GetIntersectRect(Rect_t* out, const Rect_t*)
{
    GetBoundingRect(out);
}

uint8_t CSketchObject::GetWidth() const
{
    return 1;
}

COLORREF CSketchObject::GetColor() const
{
    return 0;
}

Point_t CSketchObject::GetPosition() const
{
    return position;
}

void CSketchObject::Unlink(unsigned flags)
{
    CSketchObject* const oldPrevious = previous;
    CSketchObject* const oldNext = next;
    if (oldPrevious && (flags & UNLINK_PREVIOUS)) {
        if (!(flags & UNLINK_REPAIR_PREVIOUS))
            oldPrevious->next = nullptr;
        else if (oldPrevious->next == this)
            oldPrevious->next = oldNext;
        previous = nullptr;
    }
    if (oldNext && (flags & UNLINK_NEXT)) {
        if (!(flags & UNLINK_REPAIR_NEXT))
            oldNext->previous = nullptr;
        else if (oldNext->previous == this)
            oldNext->previous = oldPrevious;
        next = nullptr;
    }
}

void CSketchObject::InsertBefore(CSketchObject* other)
{
    if (!other)
        return;
    if (previous)
        previous->next = other;
    other->previous = previous;
    other->next = this;
    previous = other;
}

void CSketchObject::InsertAfter(CSketchObject* other)
{
    if (!other)
        return;
    if (next)
        next->previous = other;
    other->previous = this;
    other->next = next;
    next = other;
}

void CSketchObject::SetPrevious(CSketchObject* o)
{
    previous = o;
    SetPosition(position);
}

void CSketchObject::CopyFields(const CSketchObject& other) noexcept
{
    previous = other.previous;
    next = other.next;
    position = other.position;
    boundingRect = other.boundingRect;
    group = other.group;
}

// ---- CSketchBitmapObject ----------------------------------------------------------------------

CSketchBitmapObject::CSketchBitmapObject(CSketchObject* prev) noexcept : CSketchObject(prev) {}

uint8_t CSketchBitmapObject::GetWidth() const
{
    return 0;
}

void CSketchBitmapObject::SetSize(SIZE s)
{
    size = s;
}

// ---- CSketchPoint -----------------------------------------------------------------------------

CSketchPoint::CSketchPoint(unsigned char w, CSketchObject* prev) noexcept : CSketchObject(prev), width(w) {}

uint32_t CSketchPoint::Draw(SketchDrawingContext& ctx)
{
    ctx.DrawPoint(position.x, position.y, width, colour);
    return 0;
}

uint32_t CSketchPoint::Send(SketchDrawingContext& ctx)
{
    if (!ctx.HasUsableScale() || !InsideClip(ctx.GetClip(), boundingRect))
        return 0;
    Point_t p = position;
    ctx.TransformPoint(p, MapperBase::TRANSFORM_TO_DEVICE);
    return ctx.GetTarget().SendPoint(p.x, p.y, colour);
}

void CSketchPoint::SetPosition(Point_t p)
{
    position = p;
    boundingRect = PenRect(p, p, HalfPenWidth(width));
}

CSketchPoint& CSketchPoint::operator=(const CSketchPoint& other) noexcept
{
    if (this != &other) {
        CopyFields(other);
        colour = other.colour;
        width = other.width;
    }
    return *this;
}

// ---- CLinkedPoint -----------------------------------------------------------------------------

// The layer keeps millions of these: the layout packs the point's fields into the base's tail.
static_assert(sizeof(CLinkedPoint) == 64, "a stroke vertex should stay 64 bytes");

CLinkedPoint::CLinkedPoint(unsigned char w, CSketchObject* prev) noexcept : CSketchPoint(w, prev) {}

uint32_t CLinkedPoint::Draw(SketchDrawingContext& ctx)
{
    if (!previous)
        return CSketchPoint::Draw(ctx);
    const Point_t from = previous->GetCoords();
    ctx.DrawLine(from.x, from.y, position.x, position.y, width, colour);
    return 0;
}

uint32_t CLinkedPoint::Send(SketchDrawingContext& ctx)
{
    // A scale that maps to no handheld pixel leaves nothing to send, not even the fragment.
    if (!ctx.HasUsableScale())
        return 0;
    uint32_t result = 0;
    if (!previous) {
        // The first vertex opens the trace fragment and gives its line width.
        ClipStartFragmentTrace();
        result = ClipSetLineWidth(ScaledPenWidth(width, ctx.GetScale()));
    }
    if (!InsideClip(ctx.GetClip(), boundingRect)) {
        result |= RESULT_OUTSIDE;
    } else if (ResultCode(result) == 0) {
        Point_t p = position;
        ctx.TransformPoint(p, MapperBase::TRANSFORM_TO_DEVICE);
        result = ctx.GetTarget().SendPoint(p.x, p.y, colour);
    }
    // The last vertex ends the fragment unless sending failed, even when it lies outside.
    const uint8_t code = ResultCode(result);
    if (!next && (code == 0 || code == RESULT_OUTSIDE))
        result = ClipEndFragmentTrace();
    return result;
}

void CLinkedPoint::SetPosition(Point_t p)
{
    if (!previous) {
        CSketchPoint::SetPosition(p);
        return;
    }
    position = p;
    boundingRect = PenRect(previous->GetCoords(), p, HalfPenWidth(width));
}

CLinkedPoint& CLinkedPoint::operator=(const CLinkedPoint& other) noexcept
{
    CSketchPoint::operator=(other);
    return *this;
}

// ---- CSketchILine -----------------------------------------------------------------------------

CSketchILine::CSketchILine() noexcept = default;

uint32_t CSketchILine::Draw(SketchDrawingContext& ctx)
{
    const double angle = direction ? direction * kDegreesToRadians : 0.0;
    const int dx = SaturatingTruncate<int>(length * std::sin(angle));
    const int dy = SaturatingTruncate<int>(length * std::cos(angle));
    const Point_t end = start + Point_t(dx, 0) - Point_t(0, dy);
    ctx.DrawLine(start.x, start.y, end.x, end.y, thickness, colour);
    return 0;
}

uint32_t CSketchILine::Send(SketchDrawingContext&)
{
    return 2;
}

// ---- Factory ----------------------------------------------------------------------------------

CLinkedPoint* CreateSketchPoint(unsigned char width, CSketchObject* prev)
{
    return new (std::nothrow) CLinkedPoint(width, prev);
}
