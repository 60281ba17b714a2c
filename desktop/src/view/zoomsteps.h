// CZoomSteps: the sizes, in drawing units, that the handheld's window takes when it is zoomed,
// from one handheld pixel per screen pixel up to a window that covers the whole view, in quarter
// steps between the two. Built on the stack for one calculation; it reads the view's client area,
// view mapper and handheld's window and changes nothing.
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
    // The first size of the series one-to-one, + step, ... above w, or the last one not above the
    // fit; the height keeps the aspect ratio of (w, h).
    Point_t LargerThan(int w, int h) const;
    // The first size of the series fit, - step, ... below w, or the last one not below one-to-one.
    Point_t SmallerThan(int w, int h) const;
    // One size up and one size down from the window's current size.
    Point_t StepLarger() const;
    Point_t StepSmaller() const;
    // One quarter step above one-to-one.
    Point_t FirstStep() const;

    uint16_t handheldWidth;
    uint16_t handheldHeight;
    CSketchView* view;

private:
    struct Series {
        int min;   // one-to-one width
        int max;   // fit width
        int step;  // a quarter of the way between them
    };
    Series Widths() const;
    // (v, v / (w / h)); the handheld's aspect ratio stands in for a size without one.
    Point_t WithAspectOf(int v, int w, int h) const;
};
