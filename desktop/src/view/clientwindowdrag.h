// The geometry of the mouse on the handheld's window: which zone of the window's screen
// rectangle lies under the mouse (a corner that resizes it, its inside that moves it), and one
// step of a corner drag that keeps the handheld's aspect ratio. Plain functions of screen pixels;
// the view keeps the state of the drag.
#pragma once

#include <raziri/geometry.h>

#include <Qt>

#include <cstdint>

// The edge mask of a grabbed corner.
enum ClientWindowEdge : uint8_t {
    EDGE_LEFT = 1,
    EDGE_TOP = 2,
    EDGE_RIGHT = 4,
    EDGE_BOTTOM = 8,
};

// A corner zone reaches this many pixels (exclusive) from the corner on both axes.
inline constexpr int kCornerZone = 20;
// The window's rectangle is widened by this many pixels on every side for the hit test.
inline constexpr int kHitMargin = 3;

struct ClientWindowHit {
    enum Zone { OUTSIDE, TOP_LEFT, BOTTOM_RIGHT, TOP_RIGHT, BOTTOM_LEFT, INSIDE };
    Zone zone = OUTSIDE;
    uint8_t edges = 0;  // the corner's edge mask; 0 outside a corner
    Qt::CursorShape cursor = Qt::ArrowCursor;
    bool IsCorner() const { return edges != 0; }
};

// Tests (x, y) against windowOnScreen widened by the margin (edges included). Corners are tested
// top-left, bottom-right, top-right, bottom-left: when they overlap, the first wins.
ClientWindowHit HitClientWindow(const Rect_t& windowOnScreen, int x, int y);

// One step of a corner drag: the grabbed corner (edges) of r goes to q on the axis where q lies
// further outside r (a tie goes to the vertical axis), the other coordinate keeps the handheld's
// aspect ratio with the opposite corner fixed. The step is taken, and true returned, only when r
// becomes wider than handheldWidth and higher than handheldHeight (screen pixels against handheld
// pixels); otherwise r keeps its old value. A handheld without a size takes no steps.
bool ResizeCornerStep(Rect_t& r, uint8_t edges, Point_t q, uint16_t handheldWidth, uint16_t handheldHeight);
