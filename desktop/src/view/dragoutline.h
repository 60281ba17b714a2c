// CDragOutline: the dotted outline of the handheld's window while the handheld drags it, drawn on
// the screen over every window (not through the view) until the drag is confirmed.
//
// The screen cannot be painted on directly here, so outlines are shown by one frameless,
// input-transparent overlay window above the others, shaped to the outlines themselves so that
// it hides nothing else, with or without a compositing manager. Drawing an outline that is shown already takes
// it away again, as an inverting pen drawn twice restores the screen; so Move erases the last
// outline by drawing it once more, and End does the same. Main thread only.
#pragma once

#include <raziri/geometry.h>
#include <zov.h>

#include <vector>

class QWidget;

class CDragOutline {
public:
    CDragOutline();
    virtual ~CDragOutline();
    CDragOutline(const CDragOutline&) = delete;
    CDragOutline& operator=(const CDragOutline&) = delete;

    // bounds = the window's rectangle on the screen (unchanged for a null window); a fresh drag.
    void Begin(QWidget* window);
    // Draws the outline at r and erases the one drawn last; false, with nothing drawn or changed,
    // unless r lies strictly inside the bounds.
    bool Move(const Rect_t* r);
    // Erases the last outline; out = the last outline.
    void End(Rect_t* out);
    // Erases the last outline; out = how far its top-left lies from the first accepted one.
    void EndOffset(Point_t* out);
    bool IsInside(const Rect_t* r) const;
    // Draws oldRect first unless it is (0, 0, 0, 0), then newRect.
    void DrawPair(const Rect_t* newRect, const Rect_t* oldRect, int width, COLORREF colour);
    // Draws (or, when it shows, takes away) the dotted rectangle r on the screen.
    void DrawOutline(const Rect_t* r, int width, COLORREF colour);

    const Rect_t& Bounds() const { return bounds; }
    const Rect_t& Last() const { return last; }

    // The outlines that show on the screen now, in screen coordinates.
    static std::vector<Rect_t> ShownOutlines();

private:
    bool first = true;
    int anchorX = 0;
    int anchorY = 0;
    Rect_t bounds;
    Rect_t last;
    bool lastShown = false;  // last shows on the screen: End erases it only then
};
