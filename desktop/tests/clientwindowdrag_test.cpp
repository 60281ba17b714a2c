// The corner zones of the handheld's window and the corner drag's step, as tables.
#include "view/clientwindowdrag.h"

#include <gtest/gtest.h>

namespace {

// Each row gives a window, a point and the zone, edge bits and cursor expected there. The
// rectangle is widened by 3 pixels a side before the zones are measured, so a press just outside
// the window still hits it.
TEST(ClientWindowZones, CornersReachNineteenPixelsFromTheWidenedRectangleAndTheFirstWins)
{
    struct Case {
        Rect_t window;
        Point_t at;
        ClientWindowHit::Zone zone;
        // Bits add up per corner: 1 left, 2 top, 4 right, 8 bottom, so top-left is 3 and
        // bottom-right 12.
        uint8_t edges;
        Qt::CursorShape cursor;
    };
    const Rect_t big(100, 100, 300, 300);    // widened: (97, 97)-(303, 303)
    const Rect_t small(100, 100, 120, 120);  // widened: (97, 97)-(123, 123), the zones overlap
    // The rows sit on the limits: 97 + 19 = 116 is still in the corner and 117 is not; from the
    // other side 303 - 19 = 284 is the first pixel in. In the small window (110, 110) lies in all
    // four zones, and top-left wins.
    const Case cases[] = {
        {big, {116, 116}, ClientWindowHit::TOP_LEFT, 3, Qt::SizeFDiagCursor},
        {big, {117, 116}, ClientWindowHit::INSIDE, 0, Qt::SizeAllCursor},
        {big, {116, 117}, ClientWindowHit::INSIDE, 0, Qt::SizeAllCursor},
        {big, {97, 97}, ClientWindowHit::TOP_LEFT, 3, Qt::SizeFDiagCursor},  // edges included
        {big, {96, 150}, ClientWindowHit::OUTSIDE, 0, Qt::ArrowCursor},
        {big, {150, 304}, ClientWindowHit::OUTSIDE, 0, Qt::ArrowCursor},
        {big, {303, 303}, ClientWindowHit::BOTTOM_RIGHT, 12, Qt::SizeFDiagCursor},
        {big, {284, 284}, ClientWindowHit::BOTTOM_RIGHT, 12, Qt::SizeFDiagCursor},
        {big, {290, 110}, ClientWindowHit::TOP_RIGHT, 6, Qt::SizeBDiagCursor},
        {big, {110, 290}, ClientWindowHit::BOTTOM_LEFT, 9, Qt::SizeBDiagCursor},
        {big, {200, 200}, ClientWindowHit::INSIDE, 0, Qt::SizeAllCursor},
        {big, {200, 98}, ClientWindowHit::INSIDE, 0, Qt::SizeAllCursor},  // on the frame, mid-edge
        {small, {110, 110}, ClientWindowHit::TOP_LEFT, 3, Qt::SizeFDiagCursor},
        {small, {122, 122}, ClientWindowHit::BOTTOM_RIGHT, 12, Qt::SizeFDiagCursor},
        {small, {120, 98}, ClientWindowHit::TOP_RIGHT, 6, Qt::SizeBDiagCursor},
        {small, {98, 122}, ClientWindowHit::BOTTOM_LEFT, 9, Qt::SizeBDiagCursor},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the point identifies a failing one.
        SCOPED_TRACE(testing::Message() << "(" << c.at.x << ", " << c.at.y << ")");
        const ClientWindowHit hit = HitClientWindow(c.window, c.at.x, c.at.y);
        EXPECT_EQ(hit.zone, c.zone);
        EXPECT_EQ(hit.edges, c.edges);
        EXPECT_EQ(hit.cursor, c.cursor);
    }
}

// The step rewrites the rectangle in place and returns whether it took the new size; the corner
// opposite the grabbed one stays put.
TEST(ClientWindowResize, TheGrabbedCornerFollowsTheFartherAxisAndKeepsTheAspectRatio)
{
    struct Case {
        const char* what;
        uint8_t edges;
        Point_t q;
        uint16_t hw, hh;
        bool taken;
        Rect_t result;
    };
    const Rect_t start(100, 100, 300, 300);
    // Outward movement counts with its sign: at (261, 251) the axes move -39 and -49, so the
    // horizontal one leads and gives 161. In the tie, height 220 gives width 220 * 160 / 120 =
    // 293, hence right 393.
    const Case cases[] = {
        {"bottom-right 50 right, 10 down", 12, {350, 310}, 160, 160, true, {100, 100, 350, 350}},
        {"bottom-right 10 right, 50 down", 12, {310, 350}, 160, 160, true, {100, 100, 350, 350}},
        {"a tie goes to the vertical axis", 12, {320, 320}, 160, 120, true, {100, 100, 393, 320}},
        {"top-left outwards", 3, {60, 90}, 160, 160, true, {60, 60, 300, 300}},
        {"top-right upwards", 6, {310, 40}, 160, 160, true, {100, 40, 360, 300}},
        {"bottom-left leftwards", 9, {20, 310}, 160, 160, true, {20, 100, 300, 380}},
        {"derived heights truncate", 12, {333, 300}, 160, 240, true, {100, 100, 333, 449}},
        {"down to 161 pixels", 12, {261, 251}, 160, 160, true, {100, 100, 261, 261}},
        {"160 pixels is too small", 12, {260, 250}, 160, 160, false, start},
        {"turned inside out", 3, {400, 400}, 160, 160, false, start},
        {"a handheld without a size", 12, {350, 350}, 0, 160, false, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, since the step changes it.
        Rect_t r = start;
        EXPECT_EQ(ResizeCornerStep(r, c.edges, c.q, c.hw, c.hh), c.taken);
        // Checked for refused steps too: those must leave the rectangle as it was.
        EXPECT_TRUE(r.EqualRect(&c.result)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

}  // namespace
