// The drawable primitives: bounds, linking, drawing through a context and sending as link
// messages (single points, stroke vertices), and the factory of stroke points.
#include "raziri/sketch_object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <typeinfo>

#include "kept_values.h"
#include "object_numbers.h"
#include "point_pool.h"
#include "raziri/drawing_context.h"
#include "raziri/results.h"

namespace {

int32_t ClampToInt32(int64_t v) noexcept
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The rectangle a pen of half width h (h >= 0) covers from corner a to corner b: normalised, at
// least one unit wide and high, and clamped to the coordinate range rather than wrapping.
inline Rect_t PenRect(Point_t a, Point_t b, int h)
{
    // Drawing coordinates lie far inside the range, where plain sums cannot overflow.
    constexpr int kSafe = 1 << 29;
    if (h < kSafe && a.x > -kSafe && a.x < kSafe && a.y > -kSafe && a.y < kSafe && b.x > -kSafe && b.x < kSafe &&
        b.y > -kSafe && b.y < kSafe) {
        Rect_t r(std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h, std::max(a.y, b.y) + h);
        r.right += r.right == r.left;
        r.bottom += r.bottom == r.top;
        return r;
    }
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

// A null clip means no clip; any other clip must meet the object's rectangle, which bounds()
// gives (touching is not meeting).
template <class Bounds>
bool InsideClip(const Rect_t& clip, Bounds&& bounds)
{
    if (clip.IsRectNull())
        return true;
    Rect_t common;
    const Rect_t b = bounds();
    return common.IntersectRect(&clip, &b);
}

// Adds r to the union all as Rect_t::UnionRect does, without the call.
inline void Unite(Rect_t& all, const Rect_t& r)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    if (all.right <= all.left || all.bottom <= all.top) {
        all = r;
    } else {
        all.left = std::min(all.left, r.left);
        all.top = std::min(all.top, r.top);
        all.right = std::max(all.right, r.right);
        all.bottom = std::max(all.bottom, r.bottom);
    }
}

// The line objects' angle rule: pi is taken as 3.142, in single precision over 180.
constexpr double kDegreesToRadians = 0.017455555333031548;

// Out of the way of the common paths, which only test whether there is anything kept.
[[gnu::noinline]] void ForgetKeptRect(const CSketchObject* object)
{
    KeptValues<Rect_t>::The().Forget(object);
}

[[gnu::noinline]] Rect_t FindKeptRect(const CSketchObject* object)
{
    return KeptValues<Rect_t>::The().Find(object);
}

}  // namespace

// ---- CSketchObject ----------------------------------------------------------------------------

CSketchObject::CSketchObject(CSketchObject* prev) noexcept : m_pooled(point_pool::ClaimFreshSlot(this))
{
    m_previous = ObjectNumbers::NumberOf(prev);
    if (prev)
        prev->LinkNext(this);
}

CSketchObject::~CSketchObject()
{
    KeepSuccessorBounds();
    DropBounds();
}

CSketchObject* CSketchObject::GetPrevious() const noexcept
{
    return ObjectNumbers::ObjectNumbered(m_previous);
}

CSketchObject* CSketchObject::GetNext() const noexcept
{
    return ObjectNumbers::ObjectNumbered(m_next.load(std::memory_order_relaxed));
}

void CSketchObject::GetBoundingRect(Rect_t* out)
{
    if (out)
        *out = Bounds();
}

void CSketchObject::SetBoundingRect(Rect_t r)
{
    KeepRect(r);
}

void CSketchObject::GetIntersectRect(Rect_t* out, const Rect_t*)
{
    GetBoundingRect(out);
}

Rect_t CSketchObject::Bounds() const noexcept
{
    return PenBounds(HalfPenWidth(GetWidth()));
}

// Inline: a stroke's walk over its vertices asks it for each of them.
inline Rect_t CSketchObject::PenBounds(int h) const noexcept
{
    Point_t from;
    switch (m_boundsKind) {
    case kKeptBounds:
        return FindKeptRect(this);
    case kOwnBounds:
        from = m_position;
        break;
    case kFromOriginBounds:
        break;
    case kFromPreviousBounds:
        from = GetPrevious()->m_position;
        break;
    case kNoBounds:
        return Rect_t();
    }
    return PenRect(from, m_position, h);
}

void CSketchObject::KeepRect(const Rect_t& r) noexcept
{
    DropBounds();
    KeptValues<Rect_t>::The().Keep(this, r);
    m_boundsKind = kKeptBounds;
}

inline void CSketchObject::KeepBounds() noexcept
{
    if (m_boundsKind != kNoBounds && m_boundsKind != kKeptBounds)
        KeepRect(Bounds());
}

inline void CSketchObject::DropBounds() noexcept
{
    if (m_boundsKind == kFromPreviousBounds) {
        if (CSketchObject* from = GetPrevious())
            from->m_anchorsSuccessor = false;
    } else if (m_boundsKind == kKeptBounds) {
        ForgetKeptRect(this);
    }
    m_boundsKind = kNoBounds;
}

inline void CSketchObject::KeepSuccessorBounds() noexcept
{
    if (m_anchorsSuccessor)
        KeepAnchoredSuccessorBounds();
}

void CSketchObject::KeepAnchoredSuccessorBounds() noexcept
{
    if (CSketchObject* successor = GetNext())
        successor->KeepBounds();
    m_anchorsSuccessor = false;
}

inline bool CSketchObject::IsSuccessor(const CSketchObject* o) const noexcept
{
    // A pooled point's number costs no look-up; any other object is compared by address, since
    // asking its number would give it one.
    if (o->m_pooled)
        return m_next.load(std::memory_order_relaxed) == point_pool::NumberOf(o);
    return GetNext() == o;
}

void CSketchObject::PlaceAt(Point_t p, CSketchObject* from) noexcept
{
    const bool moves = p != m_position;
    if (moves)
        KeepSuccessorBounds();
    DropBounds();
    if (moves)
        m_position = p;
    HangFrom(from);
}

inline void CSketchObject::HangFrom(CSketchObject* from) noexcept
{
    if (!from) {
        m_boundsKind = kOwnBounds;
    } else if (from->m_position.IsOrigin()) {
        // A point the link client makes hangs on its stroke marker, which stays at the origin.
        m_boundsKind = kFromOriginBounds;
    } else if (from != this && from->IsSuccessor(this)) {
        m_boundsKind = kFromPreviousBounds;
        from->m_anchorsSuccessor = true;
    } else {
        KeepRect(PenRect(from->m_position, m_position, HalfPenWidth(GetWidth())));
    }
}

void CSketchObject::MoveChain(CSketchObject* first, Point_t d)
{
    for (CSketchObject* v = first; v; v = v->GetNext()) {
        // The successor moves next and spans its rectangle anew: nothing of it needs keeping.
        if (v->m_anchorsSuccessor) {
            v->m_anchorsSuccessor = false;
            v->GetNext()->m_boundsKind = kNoBounds;
        }
        v->SetPosition(v->GetPosition() + d);
    }
}

Rect_t CSketchObject::ChainBounds(CSketchObject* first, CSketchObject*& last)
{
    Rect_t all;
    // The vertex walked before v, by number and position: a rectangle that spans from v's
    // predecessor needs no look-up when that is the one.
    std::uint32_t walkedNumber = ObjectNumbers::kNone;
    Point_t walkedPosition;
    // Asking a far object its number would give it one: only pooled points are asked.
    std::uint32_t number = first && first->m_pooled ? point_pool::NumberOf(first) : ObjectNumbers::kNone;
    for (CSketchObject* v = first; v;) {
        last = v;
        const std::uint32_t nextNumber = v->m_next.load(std::memory_order_relaxed);
        Rect_t vb;
        // Only CSketchPoint's operator new puts objects in the pool: a pooled vertex is a point,
        // whose rectangle is its pen's (GetBoundingRect is final there). The union as UnionRect
        // makes it, without the calls.
        if (v->m_pooled && v->m_boundsKind != kKeptBounds && v->m_boundsKind != kNoBounds) {
            const int h = HalfPenWidth(static_cast<const CSketchPoint*>(v)->CSketchPoint::GetWidth());
            if (v->m_boundsKind == kFromPreviousBounds && v->m_previous == walkedNumber)
                vb = PenRect(walkedPosition, v->m_position, h);
            else
                vb = v->PenBounds(h);
            Unite(all, vb);
        } else {
            v->GetBoundingRect(&vb);
            all.UnionRect(&all, &vb);
        }
        walkedNumber = number;
        walkedPosition = v->m_position;
        number = nextNumber;
        v = ObjectNumbers::ObjectNumbered(number);
    }
    return all;
}

inline void CSketchObject::LinkPrevious(CSketchObject* o) noexcept
{
    if (o == GetPrevious())
        return;
    if (m_boundsKind == kFromPreviousBounds)
        KeepBounds();
    m_previous = ObjectNumbers::NumberOf(o);
}

inline void CSketchObject::LinkNext(CSketchObject* o) noexcept
{
    if (o == GetNext())
        return;
    KeepSuccessorBounds();
    m_next.store(ObjectNumbers::NumberOf(o), std::memory_order_relaxed);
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
    return m_position;
}

void CSketchObject::Unlink(unsigned flags)
{
    CSketchObject* const oldPrevious = GetPrevious();
    CSketchObject* const oldNext = GetNext();
    if (oldPrevious && (flags & UNLINK_PREVIOUS)) {
        if (!(flags & UNLINK_REPAIR_PREVIOUS))
            oldPrevious->LinkNext(nullptr);
        else if (oldPrevious->GetNext() == this)
            oldPrevious->LinkNext(oldNext);
        LinkPrevious(nullptr);
    }
    if (oldNext && (flags & UNLINK_NEXT)) {
        if (!(flags & UNLINK_REPAIR_NEXT))
            oldNext->LinkPrevious(nullptr);
        else if (oldNext->GetPrevious() == this)
            oldNext->LinkPrevious(oldPrevious);
        LinkNext(nullptr);
    }
}

void CSketchObject::TakeOutForDeletion() noexcept
{
    DropBounds();
    Unlink(UNLINK_TAKE_OUT);
}

void CSketchObject::InsertBefore(CSketchObject* other)
{
    if (!other)
        return;
    CSketchObject* const oldPrevious = GetPrevious();
    if (oldPrevious)
        oldPrevious->LinkNext(other);
    other->LinkPrevious(oldPrevious);
    other->LinkNext(this);
    LinkPrevious(other);
}

void CSketchObject::InsertAfter(CSketchObject* other)
{
    if (!other)
        return;
    CSketchObject* const oldNext = GetNext();
    if (oldNext)
        oldNext->LinkPrevious(other);
    other->LinkPrevious(this);
    other->LinkNext(oldNext);
    LinkNext(other);
}

void CSketchObject::SetNext(CSketchObject* o) noexcept
{
    LinkNext(o);
}

void CSketchObject::ContinueStroke(CSketchObject* given, CSketchObject* last, Rect_t& strokeBounds)
{
    if (given)
        given->LinkNext(nullptr);
    last->LinkNext(this);
    // A stroke vertex as the library makes it places itself from its predecessor: the virtual
    // SetPosition that SetPrevious calls is known, and its look-ups are not needed.
    if (typeid(*this) != typeid(CLinkedPoint)) {
        SetPrevious(last);
        Rect_t joined;
        GetBoundingRect(&joined);
        strokeBounds.UnionRect(&strokeBounds, &joined);
        return;
    }
    DropBounds();
    m_previous = ObjectNumbers::NumberOf(last);
    HangFrom(last);
    const int h = HalfPenWidth(static_cast<const CSketchPoint*>(this)->CSketchPoint::GetWidth());
    Unite(strokeBounds, m_boundsKind == kFromPreviousBounds ? PenRect(last->m_position, m_position, h) : PenBounds(h));
}

void CSketchObject::SetPrevious(CSketchObject* o)
{
    DropBounds();  // computed anew from o below
    m_previous = ObjectNumbers::NumberOf(o);
    SetPosition(m_position);
}

void CSketchObject::CopyFields(const CSketchObject& other) noexcept
{
    const BoundsKind kind = other.m_boundsKind;
    const Rect_t bounds = other.Bounds();
    LinkPrevious(other.GetPrevious());
    LinkNext(other.GetNext());
    if (other.m_position != m_position)
        KeepSuccessorBounds();
    m_position = other.m_position;
    m_group = other.m_group;
    // A rectangle of the other's own pen is this object's too once the caller has copied the
    // width; any other is kept as it stands.
    if (kind == kNoBounds || kind == kOwnBounds || kind == kFromOriginBounds) {
        DropBounds();
        m_boundsKind = kind;
    } else {
        KeepRect(bounds);
    }
}

// ---- CSketchBitmapObject ----------------------------------------------------------------------

CSketchBitmapObject::CSketchBitmapObject(CSketchObject* prev) noexcept : CSketchObject(prev)
{
}

void CSketchBitmapObject::GetBoundingRect(Rect_t* out)
{
    if (out)
        *out = m_boundingRect;
}

void CSketchBitmapObject::SetBoundingRect(Rect_t r)
{
    m_boundingRect = r;
}

uint8_t CSketchBitmapObject::GetWidth() const
{
    return 0;
}

void CSketchBitmapObject::SetSize(SIZE s)
{
    m_size = s;
}

// ---- CSketchPoint -----------------------------------------------------------------------------

static_assert(sizeof(CSketchPoint) == point_pool::kSlotBytes, "a point fills one slot of the point pool");

CSketchPoint::CSketchPoint(unsigned char w, CSketchObject* prev) noexcept : CSketchObject(prev), m_width(w)
{
}

void* CSketchPoint::operator new(std::size_t size)
{
    if (void* p = operator new(size, std::nothrow))
        return p;
    throw std::bad_alloc();
}

void* CSketchPoint::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return size == point_pool::kSlotBytes ? point_pool::Allocate() : ::operator new(size, std::nothrow);
}

void CSketchPoint::operator delete(void* p, std::size_t size) noexcept
{
    if (size == point_pool::kSlotBytes)
        point_pool::Free(p);
    else
        ::operator delete(p);
}

void CSketchPoint::GetBoundingRect(Rect_t* out)
{
    if (out)
        *out = PenBounds(HalfPenWidth(m_width));
}

uint32_t CSketchPoint::Draw(SketchDrawingContext& ctx)
{
    const Point_t p = m_position;
    ctx.DrawPoint(p.x, p.y, m_width, m_colour);
    return 0;
}

uint32_t CSketchPoint::Send(SketchDrawingContext& ctx)
{
    if (!ctx.HasUsableScale() || !InsideClip(ctx.GetClip(), [this] { return PenBounds(HalfPenWidth(m_width)); }))
        return 0;
    Point_t p = m_position;
    ctx.TransformPoint(p, MapperBase::TRANSFORM_TO_DEVICE);
    return ctx.GetTarget().SendPoint(p.x, p.y, m_colour);
}

void CSketchPoint::SetPosition(Point_t p)
{
    PlaceAt(p, nullptr);
}

void CSketchPoint::SetWidth(unsigned char w) noexcept
{
    if (HalfPenWidth(w) != HalfPenWidth(m_width))
        KeepBounds();
    m_width = w;
}

CSketchPoint& CSketchPoint::operator=(const CSketchPoint& other) noexcept
{
    if (this != &other) {
        CopyFields(other);
        m_colour = other.m_colour;
        m_width = other.m_width;
    }
    return *this;
}

// ---- CLinkedPoint -----------------------------------------------------------------------------

static_assert(sizeof(CLinkedPoint) == point_pool::kSlotBytes, "a stroke vertex fills one slot of the point pool");

CLinkedPoint::CLinkedPoint(unsigned char w, CSketchObject* prev) noexcept : CSketchPoint(w, prev)
{
}

uint32_t CLinkedPoint::Draw(SketchDrawingContext& ctx)
{
    const CSketchObject* const from = GetPrevious();
    if (!from)
        return CSketchPoint::Draw(ctx);
    const Point_t start = from->GetCoords();
    const Point_t end = m_position;
    ctx.DrawLine(start.x, start.y, end.x, end.y, m_width, m_colour);
    return 0;
}

uint32_t CLinkedPoint::Send(SketchDrawingContext& ctx)
{
    // A scale that maps to no handheld pixel leaves nothing to send, not even the fragment.
    if (!ctx.HasUsableScale())
        return 0;
    uint32_t result = 0;
    if (!GetPrevious()) {
        // The first vertex opens the trace fragment and gives its line width.
        ClipStartFragmentTrace();
        result = ClipSetLineWidth(ScaledPenWidth(m_width, ctx.GetScale()));
    }
    if (!InsideClip(ctx.GetClip(), [this] { return PenBounds(HalfPenWidth(m_width)); })) {
        result |= RESULT_OUTSIDE;
    } else if (ResultCode(result) == 0) {
        Point_t p = m_position;
        ctx.TransformPoint(p, MapperBase::TRANSFORM_TO_DEVICE);
        result = ctx.GetTarget().SendPoint(p.x, p.y, m_colour);
    }
    // The last vertex ends the fragment unless sending failed, even when it lies outside.
    const uint8_t code = ResultCode(result);
    if (!GetNext() && (code == 0 || code == RESULT_OUTSIDE))
        result = ClipEndFragmentTrace();
    return result;
}

void CLinkedPoint::SetPosition(Point_t p)
{
    PlaceAt(p, GetPrevious());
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
    const double angle = m_direction ? m_direction * kDegreesToRadians : 0.0;
    const int dx = SaturatingTruncate<int>(m_length * std::sin(angle));
    const int dy = SaturatingTruncate<int>(m_length * std::cos(angle));
    const Point_t end = m_start + Point_t(dx, 0) - Point_t(0, dy);
    ctx.DrawLine(m_start.x, m_start.y, end.x, end.y, m_thickness, m_colour);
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
