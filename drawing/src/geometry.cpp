// Point_t and Rect_t operations, with the platform's rules for intersection, union and
// subtraction. Sums and differences wrap instead of overflowing, so outside coordinates never
// make the arithmetic undefined.
#include "raziri/geometry.h"

#include <algorithm>
#include <utility>

namespace {

// Overflow comes back modulo 2^32: 2147483647 + 1 gives -2147483648, where a plain signed addition
// would be undefined behaviour.
constexpr int32_t WrapAdd(int32_t a, int32_t b) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t WrapSub(int32_t a, int32_t b) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Emptiness as the set operations see it (unlike IsRectEmpty, an inverted rectangle is empty).
bool IsEmptyForSetOps(const Rect_t& r) noexcept
{
    // The right and bottom edges are exclusive, so equal edges already enclose nothing: left 5
    // with right 5 is empty.
    return r.right <= r.left || r.bottom <= r.top;
}

Rect_t CopyOrEmpty(const Rect_t* r) noexcept
{
    // Returning a copy lets the destination also be an operand, as in r.UnionRect(&r, &other). A
    // null operand becomes a default-constructed rectangle.
    return r ? *r : Rect_t();
}

}  // namespace

Point_t Point_t::operator+(Point_t p) const noexcept
{
    return Point_t(WrapAdd(x, p.x), WrapAdd(y, p.y));
}

Point_t Point_t::operator-(Point_t p) const noexcept
{
    return Point_t(WrapSub(x, p.x), WrapSub(y, p.y));
}

Point_t Point_t::operator-=(Point_t p) noexcept
{
    *this = *this - p;
    return *this;
}

Rect_t::Rect_t(Point_t topLeft, SIZE size) noexcept
    : left(topLeft.x), top(topLeft.y), right(WrapAdd(topLeft.x, size.cx)), bottom(WrapAdd(topLeft.y, size.cy))
{
}

void Rect_t::SetRect(int l, int t, int r, int b) noexcept
{
    left = l;
    top = t;
    right = r;
    bottom = b;
}

void Rect_t::SetRectEmpty() noexcept
{
    SetRect(0, 0, 0, 0);
}

// Each side moves inward by the full amount, so the width shrinks by twice dx. Nothing is clamped:
// deflating left 0, right 10 by 6 gives left 6, right 4, an inverted rectangle.
void Rect_t::DeflateRect(int dx, int dy) noexcept
{
    left = WrapAdd(left, dx);
    top = WrapAdd(top, dy);
    right = WrapSub(right, dx);
    bottom = WrapSub(bottom, dy);
}

void Rect_t::InflateRect(int dx, int dy) noexcept
{
    left = WrapSub(left, dx);
    top = WrapSub(top, dy);
    right = WrapAdd(right, dx);
    bottom = WrapAdd(bottom, dy);
}

// Opposite edges get the same wrapped offset, so Width and Height give the same values as before
// even if an edge wraps.
void Rect_t::OffsetRect(Point_t d) noexcept
{
    left = WrapAdd(left, d.x);
    right = WrapAdd(right, d.x);
    top = WrapAdd(top, d.y);
    bottom = WrapAdd(bottom, d.y);
}

void Rect_t::NormalizeRect() noexcept
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

// Coordinates are compared exactly, so two empty rectangles at different positions are not equal.
// Null equals nothing.
bool Rect_t::EqualRect(const Rect_t* other) const noexcept
{
    return other && left == other->left && top == other->top && right == other->right && bottom == other->bottom;
}

// The shift rounds towards minus infinity: edges -3 and 0 give -2, where a division by 2 would
// give -1.
Point_t Rect_t::CenterPoint() const noexcept
{
    // The 64-bit sum cannot overflow, and half of it always fits again.
    return Point_t(static_cast<int32_t>((int64_t{left} + right) >> 1),
                   static_cast<int32_t>((int64_t{top} + bottom) >> 1));
}

// Negative for an inverted rectangle, and also when the distance exceeds the int32_t range: left
// -2000000000 and right 2000000000 give -294967296.
int Rect_t::Width() const noexcept
{
    return WrapSub(right, left);
}

int Rect_t::Height() const noexcept
{
    return WrapSub(bottom, top);
}

bool Rect_t::IntersectRect(const Rect_t* a, const Rect_t* b) noexcept
{
    const Rect_t ra = CopyOrEmpty(a);
    const Rect_t rb = CopyOrEmpty(b);
    // The overlap runs from the larger near edge to the smaller far edge: 0..10 and 5..20 give
    // 5..10, while 0..10 and 10..20 only touch and give an empty result.
    const Rect_t r(std::max(ra.left, rb.left), std::max(ra.top, rb.top), std::min(ra.right, rb.right),
                   std::min(ra.bottom, rb.bottom));
    if (IsEmptyForSetOps(ra) || IsEmptyForSetOps(rb) || IsEmptyForSetOps(r)) {
        SetRectEmpty();
        return false;
    }
    *this = r;
    return true;
}

bool Rect_t::UnionRect(const Rect_t* a, const Rect_t* b) noexcept
{
    const Rect_t ra = CopyOrEmpty(a);
    const Rect_t rb = CopyOrEmpty(b);
    const bool emptyA = IsEmptyForSetOps(ra);
    const bool emptyB = IsEmptyForSetOps(rb);
    if (emptyA && emptyB) {
        SetRectEmpty();
        return false;
    }
    // An empty operand is left out entirely; otherwise its coordinates would stretch the result
    // towards a place where it covers nothing.
    if (emptyA)
        *this = rb;
    else if (emptyB)
        *this = ra;
    else
        SetRect(std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
                std::max(ra.bottom, rb.bottom));
    return true;
}

bool Rect_t::SubtractRect(const Rect_t* a, const Rect_t* b) noexcept
{
    const Rect_t ra = CopyOrEmpty(a);
    const Rect_t rb = CopyOrEmpty(b);
    if (IsEmptyForSetOps(ra)) {
        SetRectEmpty();
        return false;
    }
    // The result must stay one rectangle, so all of a is kept when b misses it, covers just a
    // corner or lies in the middle.
    Rect_t result = ra;
    Rect_t common;
    if (common.IntersectRect(&ra, &rb)) {
        // Full cover has to be caught first: the trimming below would set left to right and report
        // an empty rectangle as a success.
        if (common.EqualRect(&ra)) {
            SetRectEmpty();
            return false;
        }
        // The overlap spans the full height, so a side strip can go: 0,0,10,10 minus 6,0,20,10
        // overlaps in 6,0,10,10 and leaves 0,0,6,10.
        if (common.top == ra.top && common.bottom == ra.bottom) {
            if (common.left == ra.left)
                result.left = common.right;
            else if (common.right == ra.right)
                result.right = common.left;
        } else if (common.left == ra.left && common.right == ra.right) {
            if (common.top == ra.top)
                result.top = common.bottom;
            else if (common.bottom == ra.bottom)
                result.bottom = common.top;
        }
    }
    *this = result;
    return true;
}
