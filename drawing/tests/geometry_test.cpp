// Point_t and Rect_t: the two kinds of emptiness, inclusive hit tests, the platform's set
// operations (also in place), and the saturating float-to-integer conversion.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "raziri/geometry.h"

namespace {

// Each edge is checked on its own, so a failure names the edge that is wrong.
void ExpectRect(const Rect_t& r, int l, int t, int rt, int b)
{
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

TEST(PointTest, ArithmeticAndSubtractInPlaceReturnsTheNewValue)
{
    Point_t p(3, 3);
    const Point_t returned = (p -= Point_t(1, 1));
    EXPECT_EQ(p, Point_t(2, 2));
    EXPECT_EQ(returned, Point_t(2, 2));
    EXPECT_EQ(Point_t(1, 2) + Point_t(10, 20), Point_t(11, 22));
    EXPECT_EQ(Point_t(1, 2) - Point_t(10, 20), Point_t(-9, -18));
    EXPECT_NE(Point_t(1, 2), Point_t(1, 3));
    EXPECT_EQ(Point_t(), Point_t(0, 0));
}

// Unlike the Win32 function of this name, which leaves out the right and bottom edges, this one
// counts them as inside: (10, 10) is in and (11, 5) is out.
TEST(RectTest, PtInRectIncludesAllFourEdges)
{
    const Rect_t r(0, 0, 10, 10);
    struct Case {
        Point_t p;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0}, true},   {{10, 10}, true}, {{10, 0}, true},  {{0, 10}, true},  {{5, 5}, true},
        {{11, 5}, false}, {{-1, 5}, false}, {{5, 11}, false}, {{5, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.PtInRect(c.p), c.inside) << c.p.x << "," << c.p.y;
}

// IsRectEmpty asks for a width or height of exactly zero, so the inverted rectangle with its width
// of -10 does not count. IsRectNull asks for four zeros.
TEST(RectTest, TwoKindsOfEmptiness)
{
    EXPECT_TRUE(Rect_t(5, 5, 5, 9).IsRectEmpty());
    EXPECT_TRUE(Rect_t(0, 3, 10, 3).IsRectEmpty());
    const Rect_t inverted(10, 0, 0, 10);
    EXPECT_FALSE(inverted.IsRectEmpty());
    EXPECT_FALSE(inverted.IsRectNull());
    EXPECT_TRUE(Rect_t().IsRectNull());

    // The set operations see the inverted rectangle as empty.
    Rect_t r(1, 1, 1, 1);
    // Failure also clears the target: the old (1, 1, 1, 1) must not survive.
    EXPECT_FALSE(r.IntersectRect(&inverted, &inverted));
    ExpectRect(r, 0, 0, 0, 0);
    const Rect_t other(2, 3, 4, 5);
    EXPECT_TRUE(r.UnionRect(&inverted, &other));
    ExpectRect(r, 2, 3, 4, 5);
}

TEST(RectTest, CornersAreKeptUntilNormalised)
{
    Rect_t r(Point_t(10, 10), Point_t(0, 0));
    EXPECT_EQ(r.Width(), -10);
    EXPECT_EQ(r.Height(), -10);
    r.NormalizeRect();
    ExpectRect(r, 0, 0, 10, 10);

    // A negative size is kept as well: 5 - 2 = 3 puts the right edge left of the left one.
    ExpectRect(Rect_t(Point_t(5, 6), SIZE{-2, 3}), 5, 6, 3, 9);
}

// Halving rounds down, not toward zero: (-3 + 0) / 2 is -2 here, where integer division would give
// -1. The last case needs a sum wider than int, since max + max would wrap to -2 and give -1.
TEST(RectTest, CenterPointShiftsArithmetically)
{
    EXPECT_EQ(Rect_t(-3, 0, 0, 1).CenterPoint(), Point_t(-2, 0));
    EXPECT_EQ(Rect_t(0, 0, 10, 5).CenterPoint(), Point_t(5, 2));
    const int max = std::numeric_limits<int>::max();
    EXPECT_EQ(Rect_t(max, max, max, max).CenterPoint(), Point_t(max, max));
}

// Inflating moves all four edges outward, so the width grows by twice the amount: 10 - 2 = 8 and
// 30 + 2 = 32. Deflating by the same amounts undoes it.
TEST(RectTest, InflateDeflateOffset)
{
    Rect_t r(10, 20, 30, 40);
    r.InflateRect(2, 3);
    ExpectRect(r, 8, 17, 32, 43);
    r.DeflateRect(2, 3);
    ExpectRect(r, 10, 20, 30, 40);
    r.OffsetRect(Point_t(-10, 5));
    ExpectRect(r, 0, 25, 20, 45);
    r.SetRectEmpty();
    EXPECT_TRUE(r.IsRectNull());
}

// One row of a set operation table: operands a and b, the expected return value, and the rectangle
// the target must hold afterwards, which is all zeros when the result is false.
struct SetOpCase {
    const char* name;
    Rect_t a;
    Rect_t b;
    bool result;
    Rect_t expected;
};

void ExpectCase(const SetOpCase& c, bool result, const Rect_t& r)
{
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_TRUE(r.EqualRect(&c.expected))
        << c.name << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}

TEST(RectTest, IntersectRect)
{
    // Touching edges do not intersect: the left edge is max(0, 10) = 10 and the right is min(10,
    // 20) = 10, which leaves no width, although PtInRect counts such edges as inside.
    const SetOpCase cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        {"touching edge", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},
        {"disjoint", {0, 0, 10, 10}, {30, 30, 40, 40}, false, {0, 0, 0, 0}},
        {"empty operand", {0, 0, 10, 10}, {2, 2, 2, 8}, false, {0, 0, 0, 0}},
        {"inverted operand", {0, 0, 10, 10}, {10, 0, 0, 10}, false, {0, 0, 0, 0}},
        {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
    };
    for (const SetOpCase& c : cases) {
        // The target starts with values found in no table row, so an operation that forgets to
        // write it fails.
        Rect_t r(99, 99, 99, 99);
        const bool result = r.IntersectRect(&c.a, &c.b);
        ExpectCase(c, result, r);
    }
}

TEST(RectTest, UnionRect)
{
    // Empty operands are ignored, not merged. If the null rectangle counted as a point at the
    // origin, the first row would give (0, 0, 4, 5).
    const SetOpCase cases[] = {
        {"null and rect", {0, 0, 0, 0}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        {"rect and inverted", {2, 3, 4, 5}, {10, 0, 0, 10}, true, {2, 3, 4, 5}},
        {"both empty", {0, 0, 0, 5}, {3, 3, 1, 1}, false, {0, 0, 0, 0}},
        {"disjoint", {0, 0, 1, 1}, {5, 6, 7, 8}, true, {0, 0, 7, 8}},
    };
    for (const SetOpCase& c : cases) {
        Rect_t r(99, 99, 99, 99);
        const bool result = r.UnionRect(&c.a, &c.b);
        ExpectCase(c, result, r);
    }
}

// The result has to be one rectangle, so b cuts only where it spans a in full in one direction and
// reaches an edge in the other. The hole in the middle spans the height but would leave two
// pieces, so a stays whole. The result is false only when nothing remains.
TEST(RectTest, SubtractRect)
{
    const SetOpCase cases[] = {
        {"cuts the right side", {10, 10, 100, 100}, {50, 10, 150, 150}, true, {10, 10, 50, 100}},
        {"cuts the left side", {10, 10, 100, 100}, {0, 0, 50, 100}, true, {50, 10, 100, 100}},
        {"cuts the top", {10, 10, 100, 100}, {0, 0, 200, 40}, true, {10, 40, 100, 100}},
        {"cuts the bottom", {10, 10, 100, 100}, {10, 60, 100, 100}, true, {10, 10, 100, 60}},
        {"corner only", {10, 10, 100, 100}, {50, 50, 150, 150}, true, {10, 10, 100, 100}},
        {"hole in the middle", {10, 10, 100, 100}, {40, 10, 60, 100}, true, {10, 10, 100, 100}},
        {"no overlap", {10, 10, 100, 100}, {200, 200, 300, 300}, true, {10, 10, 100, 100}},
        {"covered whole", {10, 10, 100, 100}, {0, 0, 200, 200}, false, {0, 0, 0, 0}},
        {"empty minuend", {10, 10, 10, 100}, {0, 0, 5, 5}, false, {0, 0, 0, 0}},
    };
    for (const SetOpCase& c : cases) {
        Rect_t r(99, 99, 99, 99);
        const bool result = r.SubtractRect(&c.a, &c.b);
        ExpectCase(c, result, r);
    }
}

// The target is also an operand, first or second, so each operation has to read every edge it
// needs before it writes. Each step starts from the rectangle the last one left.
TEST(RectTest, SetOperationsWorkInPlace)
{
    Rect_t r(3, 4, 30, 40);
    EXPECT_TRUE(r.IntersectRect(&r, &r));
    ExpectRect(r, 3, 4, 30, 40);

    const Rect_t clip(10, 10, 20, 20);
    EXPECT_TRUE(r.IntersectRect(&r, &clip));
    ExpectRect(r, 10, 10, 20, 20);

    const Rect_t right(20, 0, 50, 50);
    EXPECT_TRUE(r.UnionRect(&right, &r));
    ExpectRect(r, 10, 0, 50, 50);

    const Rect_t cut(30, 0, 60, 60);
    EXPECT_TRUE(r.SubtractRect(&r, &cut));
    ExpectRect(r, 10, 0, 30, 50);
}

// Signed overflow is undefined in C++, so the arithmetic must wrap by other means. max - min is
// 2^32 - 1, which reads as -1 in 32 bits, and max + 1 becomes min.
TEST(RectTest, ExtremeCoordinatesWrapInsteadOfOverflowing)
{
    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    EXPECT_EQ(Rect_t(min, 0, max, 0).Width(), -1);
    Rect_t r(max, max, max, max);
    r.OffsetRect(Point_t(1, 1));
    ExpectRect(r, min, min, min, min);
}

// A plain cast of NaN or of a value outside the target type is undefined. Here NaN gives 0 and the
// rest stops at the nearest limit, so -5 as unsigned char is 0 and not 251.
TEST(SaturatingTruncateTest, TruncatesTowardZeroAndSaturates)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(SaturatingTruncate<int>(2.9), 2);
    EXPECT_EQ(SaturatingTruncate<int>(-2.9), -2);
    EXPECT_EQ(SaturatingTruncate<int>(-0.25), 0);
    EXPECT_EQ(SaturatingTruncate<int>(std::nan("")), 0);
    EXPECT_EQ(SaturatingTruncate<int>(inf), std::numeric_limits<int>::max());
    EXPECT_EQ(SaturatingTruncate<int>(-inf), std::numeric_limits<int>::min());
    EXPECT_EQ(SaturatingTruncate<int>(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(SaturatingTruncate<short>(40000.0), 32767);
    EXPECT_EQ(SaturatingTruncate<short>(-40000.0), -32768);
    EXPECT_EQ(SaturatingTruncate<unsigned char>(-5.0), 0);
    EXPECT_EQ(SaturatingTruncate<unsigned char>(300.0), 255);
}

}  // namespace
