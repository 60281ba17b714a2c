// Geometry values of the drawing library: the integer point and rectangle (Point_t, Rect_t),
// the SIZE pair, and the saturating float-to-integer conversion every coordinate rule uses.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "raziri/export.h"

// Float to integer as the coordinate code needs it: truncation toward zero, saturated at the
// bounds of the integer type, NaN giving 0. A plain cast is undefined for values out of range,
// which zero scales, zero sizes and outside data easily produce.
template <class Int>
constexpr Int SaturatingTruncate(double v) noexcept
{
    static_assert(std::is_integral_v<Int>);
    if (std::isnan(v))
        return 0;
    if (v <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (v >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// A width and a height (or a displacement), two signed 32-bit values in that order.
struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
    friend constexpr bool operator==(const SIZE&, const SIZE&) = default;
};

class RAZIRI_API Point_t {
public:
    int32_t x;
    int32_t y;

    constexpr Point_t(int x_ = 0, int y_ = 0) noexcept : x(x_), y(y_) {}
    constexpr Point_t(const Point_t&) noexcept = default;
    constexpr Point_t& operator=(const Point_t&) noexcept = default;

    constexpr bool operator==(Point_t p) const noexcept { return x == p.x && y == p.y; }
    constexpr bool operator!=(Point_t p) const noexcept { return !(*this == p); }
    Point_t operator+(Point_t p) const noexcept;
    Point_t operator-(Point_t p) const noexcept;
    // Subtracts in place and returns a copy of the new value, not a reference.
    Point_t operator-=(Point_t p) noexcept;
};

// An integer rectangle that never normalises itself: inverted rectangles keep their corners,
// and their Width or Height is negative. IsRectEmpty tests equality of the edges, while the set
// operations treat right <= left or bottom <= top as empty.
class RAZIRI_API Rect_t {
public:
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    constexpr Rect_t(int l = 0, int t = 0, int r = 0, int b = 0) noexcept : left(l), top(t), right(r), bottom(b) {}
    constexpr Rect_t(Point_t topLeft, Point_t bottomRight) noexcept
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y)
    {
    }
    Rect_t(Point_t topLeft, SIZE size) noexcept;
    constexpr Rect_t(const Rect_t&) noexcept = default;
    constexpr Rect_t& operator=(const Rect_t&) noexcept = default;

    void SetRect(int l, int t, int r, int b) noexcept;
    void SetRectEmpty() noexcept;
    void DeflateRect(int dx, int dy) noexcept;
    void InflateRect(int dx, int dy) noexcept;
    void OffsetRect(Point_t d) noexcept;
    void NormalizeRect() noexcept;

    // All four edges are inside.
    bool PtInRect(Point_t p) const noexcept { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
    bool EqualRect(const Rect_t* other) const noexcept;
    bool IsRectEmpty() const noexcept { return left == right || top == bottom; }
    bool IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }

    Point_t TopLeft() const noexcept { return Point_t(left, top); }
    Point_t BottomRight() const noexcept { return Point_t(right, bottom); }
    // Arithmetic shift of the sum: a negative odd sum rounds toward minus infinity.
    Point_t CenterPoint() const noexcept;
    int Width() const noexcept;
    int Height() const noexcept;

    // The operands are copied first, so this rectangle may be one of them. The result is
    // stored on every path, the false path included.
    bool IntersectRect(const Rect_t* a, const Rect_t* b) noexcept;
    bool UnionRect(const Rect_t* a, const Rect_t* b) noexcept;
    bool SubtractRect(const Rect_t* a, const Rect_t* b) noexcept;
};
