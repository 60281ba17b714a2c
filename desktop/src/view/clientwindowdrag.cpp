// Corner zones of the handheld's window and the corner drag's step.
#include "view/clientwindowdrag.h"

#include <cstdlib>

ClientWindowHit HitClientWindow(const Rect_t& windowOnScreen, int x, int y)
{
    Rect_t r = windowOnScreen;
    // The corner zones are measured from the widened rectangle. With the window's left edge at
    // 100, r.left is 97 and the left zones cover x from 97 to 116.
    r.InflateRect(kHitMargin, kHitMargin);
    if (!r.PtInRect(Point_t(x, y)))
        return {};
    const auto near = [](int a, int b) { return std::abs(a - b) < kCornerZone; };
    if (near(r.left, x) && near(r.top, y))
        return {ClientWindowHit::TOP_LEFT, EDGE_LEFT | EDGE_TOP, Qt::SizeFDiagCursor};
    if (near(r.right, x) && near(r.bottom, y))
        return {ClientWindowHit::BOTTOM_RIGHT, EDGE_RIGHT | EDGE_BOTTOM, Qt::SizeFDiagCursor};
    if (near(r.right, x) && near(r.top, y))
        return {ClientWindowHit::TOP_RIGHT, EDGE_RIGHT | EDGE_TOP, Qt::SizeBDiagCursor};
    if (near(r.left, x) && near(r.bottom, y))
        return {ClientWindowHit::BOTTOM_LEFT, EDGE_LEFT | EDGE_BOTTOM, Qt::SizeBDiagCursor};
    // The stretches of edge between the corners, margin included, also count as inside: they move
    // the window and do not resize it.
    return {ClientWindowHit::INSIDE, 0, Qt::SizeAllCursor};
}

bool ResizeCornerStep(Rect_t& r, uint8_t edges, Point_t q, uint16_t handheldWidth, uint16_t handheldHeight)
{
    if (handheldWidth == 0 || handheldHeight == 0)
        return false;
    // Divided in float and only then widened, so the ratio has float precision. Dividing in double
    // could shift a truncated edge by a pixel.
    const float a = static_cast<float>(handheldWidth) / static_cast<float>(handheldHeight);
    const double aspect = a;
    const bool left = (edges & EDGE_LEFT) != 0;
    const bool top = (edges & EDGE_TOP) != 0;
    // How far q lies outside r on each axis, towards the grabbed corner.
    const long long outX = left ? static_cast<long long>(r.left) - q.x : static_cast<long long>(q.x) - r.right;
    const long long outY = top ? static_cast<long long>(r.top) - q.y : static_cast<long long>(q.y) - r.bottom;
    // Worked out on a copy, so that a refused step leaves r untouched.
    Rect_t n = r;
    // With a 320x160 handheld, r = (0, 0, 400, 200), the bottom-right corner and q = (500, 210),
    // outX is 100 and outY 10. The right edge goes to 500, the height becomes 500 / 2 = 250, and
    // bottom becomes 250.
    if (outX > outY) {
        (left ? n.left : n.right) = q.x;
        const double height = (static_cast<double>(n.right) - n.left) / aspect;
        if (top)
            n.top = SaturatingTruncate<int32_t>(n.bottom - height);
        else
            n.bottom = SaturatingTruncate<int32_t>(n.top + height);
    } else {
        (top ? n.top : n.bottom) = q.y;
        const double width = (static_cast<double>(n.bottom) - n.top) * aspect;
        if (left)
            n.left = SaturatingTruncate<int32_t>(n.right - width);
        else
            n.right = SaturatingTruncate<int32_t>(n.left + width);
    }
    // Compared in 64 bits: an inverted or huge rectangle must not pass by overflowing.
    const long long width = static_cast<long long>(n.right) - n.left;
    const long long height = static_cast<long long>(n.bottom) - n.top;
    // Equality is refused too, and so is a negative size, which arises when q crosses the fixed
    // corner.
    if (width <= handheldWidth || height <= handheldHeight)
        return false;
    r = n;
    return true;
}
