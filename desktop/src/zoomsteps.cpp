// The zoom sizes of the handheld's window.
#include "zoomsteps.h"

#include "sketchview.h"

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
        c.bottom = c.top + static_cast<int>(c.Width() / static_cast<double>(handheldAspect));
    else if (clientAspect < handheldAspect)
        c.right = c.left + static_cast<int>(c.Height() * static_cast<double>(handheldAspect));
    Point_t size(c.Width(), c.Height());
    view->ScaleCoords(size, VIEWMAP_SCREEN_TO_DRAWING);
    return size;
}

Point_t CZoomSteps::LargerThan(int w, int h) const
{
    const int min = OneToOne().x;
    const int max = FitView().x;
    const int step = (max - min) / 4;
    int v = min;
    while (w >= v && v + step <= max) {
        v += step;
        if (step <= 0)
            break; // a view smaller than one-to-one has no steps
    }
    const double aspect = static_cast<double>(w) / h;
    return Point_t(v, static_cast<int>(v / aspect));
}

Point_t CZoomSteps::FirstStep() const
{
    const Point_t oneToOne = OneToOne();
    return LargerThan(oneToOne.x, oneToOne.y);
}
