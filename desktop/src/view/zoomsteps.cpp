// The zoom sizes of the handheld's window.
#include "view/zoomsteps.h"

#include "view/sketchview.h"

Point_t CZoomSteps::OneToOne() const
{
    Point_t size(handheldWidth, handheldHeight);
    view->ScaleCoords(size, VIEWMAP_SCREEN_TO_DRAWING);
    return size;
}

Point_t CZoomSteps::FitView() const
{
    Rect_t c = view->GetClientRect();
    c.DeflateRect(1, 1);
    // A view too small to show anything (not laid out yet) and a handheld without a size have no
    // aspect ratio to cover: one-to-one is as far as they go.
    if (c.Width() <= 0 || c.Height() <= 0 || handheldWidth == 0 || handheldHeight == 0)
        return OneToOne();
    const float clientAspect = static_cast<float>(static_cast<double>(c.Width()) / c.Height());
    const float handheldAspect = static_cast<float>(static_cast<double>(handheldWidth) / handheldHeight);
    if (clientAspect > handheldAspect)
        c.bottom = c.top + SaturatingTruncate<int>(c.Width() / static_cast<double>(handheldAspect));
    else if (clientAspect < handheldAspect)
        c.right = c.left + SaturatingTruncate<int>(c.Height() * static_cast<double>(handheldAspect));
    Point_t size(c.Width(), c.Height());
    view->ScaleCoords(size, VIEWMAP_SCREEN_TO_DRAWING);
    return size;
}

CZoomSteps::Series CZoomSteps::Widths() const
{
    const int min = OneToOne().x;
    const int max = FitView().x;
    return {min, max, (max - min) / 4};
}

Point_t CZoomSteps::WithAspectOf(int v, int w, int h) const
{
    double aspect = 1.0;
    if (w > 0 && h > 0)
        aspect = static_cast<double>(w) / h;
    else if (handheldWidth > 0 && handheldHeight > 0)
        aspect = static_cast<double>(handheldWidth) / handheldHeight;
    return Point_t(v, SaturatingTruncate<int>(v / aspect));
}

// A view too small to show the handheld's screen at one-to-one has no usable step (the fit lies
// less than four units above one-to-one, or below it): both directions then give one-to-one.
Point_t CZoomSteps::LargerThan(int w, int h) const
{
    const Series s = Widths();
    int v = s.min;
    if (s.step > 0)
        while (w >= v && v + s.step <= s.max)
            v += s.step;
    return WithAspectOf(v, w, h);
}

Point_t CZoomSteps::SmallerThan(int w, int h) const
{
    const Series s = Widths();
    int v = s.min;
    if (s.step > 0) {
        v = s.max;
        while (w <= v && v - s.step >= s.min)
            v -= s.step;
    }
    return WithAspectOf(v, w, h);
}

Point_t CZoomSteps::StepLarger() const
{
    Rect_t size;
    view->GetClientSize(&size);
    return LargerThan(size.Width(), size.Height());
}

Point_t CZoomSteps::StepSmaller() const
{
    Rect_t size;
    view->GetClientSize(&size);
    return SmallerThan(size.Width(), size.Height());
}

Point_t CZoomSteps::FirstStep() const
{
    const Point_t oneToOne = OneToOne();
    return LargerThan(oneToOne.x, oneToOne.y);
}
