// SelectionBand: the view's rubber-band selection. Its rectangle is in drawing units, so it keeps
// marking the same part of the drawing when the view scrolls; its focus rectangle on the screen is
// a dotted XOR rectangle, so drawing it twice removes it. The band owns the tracker that tracked
// it, at most one at a time. Main thread only.
#pragma once

#include "view/bandtracker.h"

#include <raziri/geometry.h>

#include <functional>
#include <memory>

class QPainter;
class QWidget;
class SketchDrawingContext;

struct SelectionBand {
    SelectionBand() = default;
    ~SelectionBand() = default;  // frees the tracker
    SelectionBand(const SelectionBand&) = delete;
    SelectionBand& operator=(const SelectionBand&) = delete;

    // Drags a new band from start (pixels of view): a tracker held from an earlier band is freed
    // and a new one follows the mouse. When it ends, rect is its normalised rectangle and the band
    // is active when that is wider and higher than one pixel; then tracked runs (also when the
    // band was cancelled). The caller maps rect to drawing units.
    void Track(Point_t start, QWidget* view, std::function<void()> tracked);
    // Erases the focus rectangle through ctx when there is one, frees the tracker; inactive.
    void Clear(SketchDrawingContext& ctx);
    // Draws the focus rectangle of rect through ctx when active; the flag makes no difference.
    void Draw(SketchDrawingContext& ctx, int flag = 0);
    bool IsActive() const { return active; }
    bool IsTracking() const { return tracker != nullptr && tracker->IsTracking(); }
    // The tracker's rectangle in the view's pixels as it was tracked; (0, 0, 0, 0) without one.
    Rect_t GetTrackerRect() const;

    std::unique_ptr<CBandTracker> tracker;
    Rect_t rect;
    bool active = false;
};

// The dotted focus rectangle of r (device pixels, right and bottom outside), every pixel of it
// inverted once: drawing the same rectangle twice restores the device. On a device without
// raster operations it is drawn plainly in black.
void DrawFocusRect(QPainter& painter, const Rect_t& r);
