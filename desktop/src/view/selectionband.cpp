// The view's rubber-band selection and its focus rectangle.
#include "view/selectionband.h"

#include <raziri/drawing_context.h>

#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>

#include <utility>

// Erases nothing itself: an outline still on screen needs Clear first, since rect is about to be
// replaced. A cancelled band leaves rect and active as they were.
void SelectionBand::Track(Point_t start, QWidget* view, std::function<void()> tracked)
{
    tracker.reset();
    tracker = std::make_unique<CBandTracker>(Rect_t(start, start), view);
    const bool tracking = tracker->TrackRubberBand(start, [this, tracked = std::move(tracked)](bool released) {
        if (released) {
            rect = tracker->GetRect();
            // A plain click selects nothing; neither does a band 1 wide and 30 high.
            active = rect.Width() > 1 && rect.Height() > 1;
        }
        if (tracked)
            tracked();
    });
    if (!tracking)
        tracker.reset();
}

void SelectionBand::Clear(SketchDrawingContext& ctx)
{
    // Must precede the reset of active, without which Draw returns at once. The mapping must be
    // the one last drawn with, or the XOR misses the old dots.
    if (tracker != nullptr && active)
        Draw(ctx);
    // A band that still tracks ends without a result, and without its callback.
    tracker.reset();
    active = false;
}

void SelectionBand::Draw(SketchDrawingContext& ctx, int)
{
    if (!active || ctx.GetDC() == nullptr)
        return;
    // Works on a copy, so rect stays in drawing units.
    Rect_t r = rect;
    ctx.TransformRect(r, MapperBase::TRANSFORM_TO_DEVICE);
    r.NormalizeRect();
    DrawFocusRect(*ctx.GetDC(), r);
}

Rect_t SelectionBand::GetTrackerRect() const
{
    return tracker != nullptr ? tracker->GetRect() : Rect_t();
}

void DrawFocusRect(QPainter& painter, const Rect_t& r)
{
    const int w = r.Width();
    const int h = r.Height();
    if (w <= 0 || h <= 0)
        return;
    // Every other pixel along the edge, each corner pixel once.
    QPolygon dots;
    const int right = r.right - 1;
    const int bottom = r.bottom - 1;
    for (int x = r.left; x <= right; x += 2) {
        dots << QPoint(x, r.top);
        // In a rectangle one pixel high both rows coincide, and a second XOR would undo the first.
        if (bottom != r.top)
            dots << QPoint(x, bottom);
    }
    // For (0, 0, 5, 4) the rows take x = 0, 2, 4 at y = 0 and 3; the columns add only y = 2.
    for (int y = r.top + 2; y < bottom; y += 2) {
        dots << QPoint(r.left, y);
        if (right != r.left)
            dots << QPoint(right, y);
    }
    painter.save();
    // Blended edge pixels would not be restored by a second drawing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const QPaintEngine* engine = painter.paintEngine();
    if (engine != nullptr && engine->hasFeature(QPaintEngine::RasterOpModes)) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 0));
    } else {
        painter.setPen(QPen(Qt::black, 0));
    }
    painter.drawPoints(dots);
    painter.restore();
}
