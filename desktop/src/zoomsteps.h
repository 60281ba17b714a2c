// CZoomSteps: the sizes, in drawing units, that the handheld's window takes when it is zoomed,
// from one handheld pixel per screen pixel up to a window that covers the whole view.
#pragma once

#include <raziri/geometry.h>

#include <cstdint>

class CSketchView;

class CZoomSteps {
public:
    CZoomSteps(uint16_t width, uint16_t height, CSketchView* view)
        : handheldWidth(width), handheldHeight(height), view(view)
    {
    }
    virtual ~CZoomSteps() = default;

    // The size at which one handheld pixel covers one screen pixel.
    Point_t OneToOne() const;
    // The smallest size of the handheld's aspect ratio that covers the view's client area less one
    // pixel on every side.
    Point_t FitView() const;
    // The next quarter step above w, the height keeping the aspect ratio of (w, h).
    Point_t LargerThan(int w, int h) const;
    // One quarter step above one-to-one.
    Point_t FirstStep() const;

    uint16_t handheldWidth;
    uint16_t handheldHeight;
    CSketchView* view;
};
