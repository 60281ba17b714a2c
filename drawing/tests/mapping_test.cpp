// MapperBase transforms (truncation toward zero both ways, saturation instead of undefined
// conversions) and the frame updates of VirtualDisplay.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "raziri/drawing_context.h"
#include "raziri/mapping.h"
#include "raziri/target.h"

namespace {

using T = MapperBase::Transformation;

// To drawing multiplies by the scale and adds the offset; to device subtracts the offset first and
// then divides. So 10 becomes 10 * 4 + 100 = 140, and 107 becomes (107 - 100) / 4 = 1.75, cut to
// 1. Points below the offset are the telling ones: rounding down would turn -0.25 into -1 instead
// of 0.
TEST(MapperTest, TransformPointTruncatesTowardZero)
{
    const MapperBase m(Point_t(100, 200), 4.0f);
    struct Case {
        Point_t in;
        T t;
        Point_t out;
    };
    // In the last two rows the point must come back unchanged: the cast value 7 has to behave like
    // TRANSFORM_NONE.
    const Case cases[] = {
        {{10, 10}, MapperBase::TRANSFORM_TO_DRAWING, {140, 240}},
        {{103, 203}, MapperBase::TRANSFORM_TO_DEVICE, {0, 0}},
        {{99, 199}, MapperBase::TRANSFORM_TO_DEVICE, {0, 0}},    // -0.25 truncates to 0
        {{95, 195}, MapperBase::TRANSFORM_TO_DEVICE, {-1, -1}},  // -1.25
        {{107, 210}, MapperBase::TRANSFORM_TO_DEVICE, {1, 2}},
        {{-3, -3}, MapperBase::TRANSFORM_TO_DRAWING, {88, 188}},
        {{5, 6}, MapperBase::TRANSFORM_NONE, {5, 6}},
        {{5, 6}, static_cast<T>(7), {5, 6}},
    };
    for (const Case& c : cases) {
        // TransformPoint overwrites its argument, so the case keeps its input for the failure
        // message.
        Point_t p = c.in;
        m.TransformPoint(p, c.t);
        EXPECT_EQ(p, c.out) << c.in.x << "," << c.in.y << " t=" << c.t;
    }
}

TEST(MapperTest, FractionalScaleTruncates)
{
    const MapperBase m(Point_t(0, 0), 0.3f);
    Point_t p(10, -10);
    m.TransformPoint(p, MapperBase::TRANSFORM_TO_DRAWING);
    EXPECT_EQ(p, Point_t(3, -3));
    // A fresh point is needed because p already holds the transformed (3, -3). Here 10 / 0.3 =
    // 33.3 is cut to 33, and the negative coordinate mirrors it.
    Point_t q(10, -10);
    m.TransformPoint(q, MapperBase::TRANSFORM_TO_DEVICE);
    EXPECT_EQ(q, Point_t(33, -33));

    // A handheld window of 1278 units over 160 pixels: 79.875 units, not rounded up.
    const MapperBase window(Point_t(0, 0), 7.9875f);
    Point_t handheld(10, -10);
    window.TransformPoint(handheld, MapperBase::TRANSFORM_TO_DRAWING);
    EXPECT_EQ(handheld, Point_t(79, -79));
}

TEST(MapperTest, ZeroScaleSaturatesInsteadOfBeingUndefined)
{
    // With scale 0 the division gives (20 - 10) / 0 = +infinity and (0 - 10) / 0 = -infinity,
    // which must land on the two ends of the int32_t range. Casting such a float straight to an
    // integer is undefined in C++.
    const MapperBase m(Point_t(10, 10), 0.0f);
    Point_t p(20, 0);
    m.TransformPoint(p, MapperBase::TRANSFORM_TO_DEVICE);
    EXPECT_EQ(p.x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(p.y, std::numeric_limits<int32_t>::min());
    Point_t at(10, 10);  // 0 / 0
    m.TransformPoint(at, MapperBase::TRANSFORM_TO_DEVICE);
    EXPECT_EQ(at, Point_t(0, 0));
    // ScaleCoord works in 16 bits, so its limit is 32767 where TransformPoint has the int32_t
    // maximum.
    EXPECT_EQ(m.ScaleCoord(5, MapperBase::TRANSFORM_TO_DEVICE), 32767);

    // The product 1000 * 1e30 is a finite float but far outside int32_t, so the limit has to apply
    // to large values as well as to infinities.
    const MapperBase huge(Point_t(0, 0), 1e30f);
    Point_t far(1000, -1000);
    huge.TransformPoint(far, MapperBase::TRANSFORM_TO_DRAWING);
    EXPECT_EQ(far.x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(far.y, std::numeric_limits<int32_t>::min());
}

// The two corners are transformed independently and are not put in order afterwards: left 10 and
// right 2 become 5 and 1, so a rectangle that was inverted stays inverted.
TEST(MapperTest, TransformRectKeepsInvertedCorners)
{
    const MapperBase m(Point_t(0, 0), 2.0f);
    Rect_t r(10, 20, 2, 4);
    m.TransformRect(r, MapperBase::TRANSFORM_TO_DEVICE);
    EXPECT_EQ(r.TopLeft(), Point_t(5, 10));
    EXPECT_EQ(r.BottomRight(), Point_t(1, 2));
    Rect_t unchanged(1, 2, 3, 4);
    m.TransformRect(unchanged, static_cast<T>(7));
    EXPECT_EQ(unchanged.BottomRight(), Point_t(3, 4));
}

TEST(MapperTest, SetSizeScalesSixteenBitValues)
{
    MapperBase m(4.0f);
    // TRANSFORM_NONE stores the offset as given, while the size below is multiplied by the scale:
    // 160 * 4 = 640. GetCoords adds the two, giving right 100 + 640 = 740 and bottom 50 + 640 =
    // 690; GetSize leaves the offset out.
    m.SetOffset(Point_t(100, 50), MapperBase::TRANSFORM_NONE);
    m.SetSize(160, 160, MapperBase::TRANSFORM_TO_DRAWING);
    Rect_t coords;
    m.GetCoords(&coords);
    EXPECT_EQ(coords.left, 100);
    EXPECT_EQ(coords.top, 50);
    EXPECT_EQ(coords.right, 740);
    EXPECT_EQ(coords.bottom, 690);
    Rect_t size;
    m.GetSize(&size);
    EXPECT_EQ(size.right, 640);

    // The 16-bit arguments are signed, and a product outside 16 bits saturates.
    m.SetSize(0xFFFF, 10000, MapperBase::TRANSFORM_TO_DRAWING);
    // 0xFFFF is read as -1 and gives -4, while 10000 * 4 = 40000 does not fit and stops at 32767.
    m.GetSize(&size);
    EXPECT_EQ(size.right, -4);
    EXPECT_EQ(size.bottom, 32767);
    // -9 / 4 = -2.25 is cut toward zero, so scaling a single coordinate follows the same rule as
    // TransformPoint.
    EXPECT_EQ(m.ScaleCoord(-9, MapperBase::TRANSFORM_TO_DEVICE), -2);
}

TEST(MapperTest, SetOffsetCutsToSixteenBitsAndCopiesKeepTheMapping)
{
    MapperBase m(2.5f);
    // Unlike a size, an offset that is too large is not saturated: its low 16 bits are kept, so
    // 0x12345 becomes 0x2345. -1 survives because the result is read as signed.
    m.SetOffset(Point_t(0x12345, -1), MapperBase::TRANSFORM_NONE);
    EXPECT_EQ(m.GetOffset(), Point_t(0x2345, -1));

    const MapperBase copy(&m);
    EXPECT_EQ(copy.GetOffset(), m.GetOffset());
    EXPECT_FLOAT_EQ(copy.GetScale(), 2.5f);
    // A null source is accepted and gives scale 1. The cast gives the null pointer the type that
    // selects the copying constructor.
    const MapperBase fromNull(static_cast<const MapperBase*>(nullptr));
    EXPECT_FLOAT_EQ(fromNull.GetScale(), 1.0f);
}

// Records the outlines a VirtualDisplay draws.
class FrameSpy : public SketchDrawingContext {
public:
    FrameSpy() : SketchDrawingContext(static_cast<const Rect_t*>(nullptr)) {}

    struct Frame {
        Point_t position;
        SIZE size;
        int width;
        unsigned long colour;
    };
    std::vector<Frame> frames;

    // Erasing and drawing a frame both arrive here as rectangles, so the tests tell them apart by
    // their order and position. The list keeps growing over the whole test, and the indexes below
    // count from its first call.
    void DrawRect(Point_t& position, SIZE size, int width, unsigned long colour) override
    {
        frames.push_back({position, size, width, colour});
    }
};

// A window of 160 pixels at scale 4, which is 640 units on each side. It has not drawn a frame
// yet, so the first DrawClientWindow emits a single rectangle.
VirtualDisplay HandheldWindow(short x, short y)
{
    VirtualDisplay vd(4.0f);
    vd.SetOffset(x, y, MapperBase::TRANSFORM_NONE, false);
    vd.SetSize(160, 160, MapperBase::TRANSFORM_TO_DRAWING, false);
    return vd;
}

TEST(VirtualDisplayTest, FirstFrameOnlyThenNothingUntilAChange)
{
    FrameSpy spy;
    VirtualDisplay vd = HandheldWindow(100, 200);

    vd.DrawClientWindow(spy, false);
    ASSERT_EQ(spy.frames.size(), 1u);
    EXPECT_EQ(spy.frames[0].position, Point_t(100, 200));
    EXPECT_EQ(spy.frames[0].size, (SIZE{640, 640}));
    EXPECT_EQ(spy.frames[0].width, 1);
    EXPECT_EQ(spy.frames[0].colour, GETCOL(2));

    // The first call left the display clean and nothing has moved since, so this one must add no
    // rectangle.
    vd.DrawClientWindow(spy, false);
    EXPECT_EQ(spy.frames.size(), 1u);

    // A move over an intact screen erases the old frame, then draws the new one.
    vd.SetOffset(300, 200, MapperBase::TRANSFORM_NONE, false);
    vd.DrawClientWindow(spy, false);
    ASSERT_EQ(spy.frames.size(), 3u);
    EXPECT_EQ(spy.frames[1].position, Point_t(100, 200));
    EXPECT_EQ(spy.frames[2].position, Point_t(300, 200));
}

TEST(VirtualDisplayTest, ResetMeansNoOldFrameToErase)
{
    FrameSpy spy;
    VirtualDisplay vd = HandheldWindow(100, 200);
    vd.DrawClientWindow(spy, false);
    // The final true is what differs from a plain move: the old frame counts as gone already, so
    // the next draw adds one rectangle where a move with false adds two.
    vd.SetOffset(10, 20, MapperBase::TRANSFORM_NONE, true);
    vd.DrawClientWindow(spy, false);
    ASSERT_EQ(spy.frames.size(), 2u);
    EXPECT_EQ(spy.frames[1].position, Point_t(10, 20));

    vd.SetSize(80, 80, MapperBase::TRANSFORM_TO_DRAWING, true);
    vd.DrawClientWindow(spy, false);
    ASSERT_EQ(spy.frames.size(), 3u);
    EXPECT_EQ(spy.frames[2].size, (SIZE{320, 320}));
}

TEST(VirtualDisplayTest, FullAlwaysDrawsAndClearsDirty)
{
    FrameSpy spy;
    VirtualDisplay vd = HandheldWindow(100, 200);
    // With true the frame is drawn even when nothing changed, once per call and without erasing
    // the identical one before it.
    vd.DrawClientWindow(spy, true);
    vd.DrawClientWindow(spy, true);
    EXPECT_EQ(spy.frames.size(), 2u);
    // Not dirty any more: a resize erases the old frame first.
    vd.SetSize(80, 80, MapperBase::TRANSFORM_TO_DRAWING, false);
    vd.DrawClientWindow(spy, false);
    ASSERT_EQ(spy.frames.size(), 4u);
    EXPECT_EQ(spy.frames[2].size, (SIZE{640, 640}));
    EXPECT_EQ(spy.frames[3].size, (SIZE{320, 320}));
}

// Three ways of copying leave different states behind. The total of recorded frames shows which:
// it stays at 1 for the reference, rises by two to 3 for the pointer, and by one to 4 for the
// mapper.
TEST(VirtualDisplayTest, CopiesTakeTheLastFrameOnlyFromAConstReference)
{
    FrameSpy spy;
    VirtualDisplay vd = HandheldWindow(100, 200);
    vd.DrawClientWindow(spy, false);

    VirtualDisplay copied(vd);  // last frame and clean state copied: nothing to draw
    copied.DrawClientWindow(spy, false);
    EXPECT_EQ(spy.frames.size(), 1u);

    VirtualDisplay fromPointer(&vd);  // clean, but no last frame: erases a frame at (0, 0)
    fromPointer.DrawClientWindow(spy, false);
    ASSERT_EQ(spy.frames.size(), 3u);
    EXPECT_EQ(spy.frames[1].position, Point_t(0, 0));
    EXPECT_EQ(spy.frames[1].size, (SIZE{0, 0}));

    // Without the cast the VirtualDisplay pointer constructor would be chosen, as it was for
    // fromPointer.
    VirtualDisplay fromMapper(static_cast<const MapperBase*>(&vd));  // dirty: new frame only
    fromMapper.DrawClientWindow(spy, false);
    EXPECT_EQ(spy.frames.size(), 4u);
}

}  // namespace
