// The view's mouse: moving and resizing the handheld's window, dragging a floating selection,
// the rubber-band selection, and the outlines of the band and of the floating selection.
//
// The floating selection's content and the outlines are painted over the back buffer with each
// paint (the band's focus rectangle as an XOR rectangle, the floating outline as the drawing
// context's NOT-XOR rectangle); moving or removing one repaints its pixels from the buffer.
#include "view/sketchview.h"

#include "document/sketchdoc.h"

#include <raziri/dib.h>
#include <raziri/drawing_context.h>
#include <raziri/layered_image.h>
#include <raziri/target.h>

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

Point_t At(const QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    return Point_t(p.x(), p.y());
}

// The pixels of a one-pixel outline of r (screen pixels), with a pixel to spare on either side.
QRegion OutlinePixels(const Rect_t& r)
{
    const QRect frame(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                      QPoint(std::max(r.left, r.right), std::max(r.top, r.bottom)));
    return QRegion(frame.adjusted(-2, -2, 2, 2)) - QRegion(frame.adjusted(2, 2, -2, -2));
}

}  // namespace

// ---- events ----------------------------------------------------------------------------------

void CSketchView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(0, At(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(0, At(event));
}

void CSketchView::mouseMoveEvent(QMouseEvent* event)
{
    // The button was let go where the view did not hear it.
    if (!(event->buttons() & Qt::LeftButton))
        OnMouseLost();
    OnMouseMove(0, At(event));
}

void CSketchView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(0, At(event));
}

bool CSketchView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
        OnMouseLost();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

// ---- handlers --------------------------------------------------------------------------------

void CSketchView::OnMouseMove(unsigned, Point_t point)
{
    if (m_dragging) {
        if (m_draggingSelection) {
            // Only the outline moves; the drawing changes when the selection is placed. A
            // selection dropped during its drag leaves nothing to move.
            if (m_floating) {
                const QRegion old = FloatingRegion();
                m_floatRect = Rect_t(point - m_grabOffset, SIZE{m_floatRect.Width(), m_floatRect.Height()});
                Refresh(old + FloatingRegion());
            }
        } else {
            DragClientWindow(point);
            RedrawClientOutline();
        }
    } else if (m_resizing) {
        ResizeClientWindow(point);
        RedrawClientOutline();
    } else {
        UpdateCursor(point.x, point.y);
    }
}

void CSketchView::OnLButtonDown(unsigned, Point_t point)
{
    if (m_cornerArmed) {
        m_resizing = true;
        GetClientCoords(&m_resizeRect);
        TransformRect(m_resizeRect, VIEWMAP_DRAWING_TO_SCREEN);
        m_grabOffset = point - Point_t(*m_cornerX, *m_cornerY);
        ResizeClientWindow(point);
    } else if (m_moveArmed) {
        m_dragging = true;
        m_draggingSelection = false;
        if (m_floating && m_floatRect.PtInRect(point)) {
            m_grabOffset = point - m_floatRect.TopLeft();
            m_draggingSelection = true;
        }
        if (!m_draggingSelection) {
            if (SessionActive()) {
                Rect_t window;
                GetClientCoords(&window);
                TransformRect(window, VIEWMAP_DRAWING_TO_SCREEN);
                m_grabOffset = point - window.TopLeft();
                DragClientWindow(point);
            } else {
                m_dragging = false;
            }
        }
    } else if (!m_dragging) {
        // A new band: the old one's focus rectangle goes (repainted from the buffer), and the
        // tracker follows the mouse until the button is released.
        const QRegion old = BandRegion();
        SketchDrawingContext ctx(nullptr, &m_viewMapper);
        m_selection.Clear(ctx);
        Refresh(old);
        m_selection.Track(point, viewport(), [this] { OnBandTracked(); });
    }
}

void CSketchView::OnBandTracked()
{
    if (!m_selection.IsActive())
        return;
    TransformRect(m_selection.rect, VIEWMAP_SCREEN_TO_DRAWING);
    Refresh(BandRegion());
}

void CSketchView::OnLButtonUp(unsigned, Point_t point)
{
    FinishMouseDrag(&point);
}

void CSketchView::OnMouseLost()
{
    if (m_selection.IsTracking()) {
        SketchDrawingContext ctx(nullptr, &m_viewMapper);
        m_selection.Clear(ctx);
    }
    FinishMouseDrag(nullptr);
}

void CSketchView::FinishMouseDrag(const Point_t* releasedAt)
{
    if (m_dragging) {
        m_dragging = false;
        if (m_draggingSelection) {
            m_draggingSelection = false;
            // Placed where it was let go; without a release it floats on where it is.
            if (m_floating && releasedAt != nullptr) {
                PlaceFloatingSelection();
                m_floating = false;
                m_pastedDib.reset();  // the picture placed owns it now
                m_pastedImage.reset();
            }
        } else {
            if (releasedAt != nullptr) {
                Point_t at = *releasedAt;
                DragClientWindow(at);
            }
            RedrawClientOutline();
            SendToHandheld(LAYER_ALL);
        }
    } else if (m_resizing) {
        m_resizing = false;
        SendToHandheld(LAYER_ALL);
    }
}

void CSketchView::FloatSelection(const Rect_t& screenRect, DIBPtr picture, std::unique_ptr<LayeredImage> drawing)
{
    DropFloatingSelection();
    m_floatRect = screenRect;
    m_pastedDib = std::move(picture);
    m_pastedImage = std::move(drawing);
    m_floating = true;
    Refresh(FloatingRegion());
}

void CSketchView::OnRButtonDown(unsigned, Point_t)
{
    if (!m_floating)
        return;
    DropFloatingSelection();
    if (m_document != nullptr)
        m_document->UpdateViews(false, true, false);
}

// ---- outlines --------------------------------------------------------------------------------

QRegion CSketchView::BandRegion() const
{
    if (!m_selection.IsActive())
        return QRegion();
    Rect_t r = m_selection.rect;
    TransformRect(r, VIEWMAP_DRAWING_TO_SCREEN);
    return OutlinePixels(r);
}

QRegion CSketchView::FloatingRegion() const
{
    return m_floating ? QRegion(ToQRect(m_floatRect).adjusted(-2, -2, 2, 2)) : QRegion();
}

void CSketchView::PaintFloatingSelection(QPainter& painter)
{
    if (!m_floating)
        return;
    if (m_pastedDib) {
        const BITMAPINFOHEADER header = ReadDIBHeader(m_pastedDib.get());
        const Rect_t source(0, 0, header.biWidth, std::abs(header.biHeight));
        StretchPackedDIB(&painter, &m_floatRect, m_pastedDib.get(), &source, nullptr);
    } else if (m_pastedImage) {
        // The replay put the objects at the view's offset, where the outline started: they are
        // drawn moved with the outline.
        MapperBase moved(m_viewMapper);
        const Point_t offset = m_viewMapper.GetOffset();
        const float scale = m_viewMapper.GetScale();
        moved.SetOffset(Point_t(offset.x - SaturatingTruncate<int>(m_floatRect.left * static_cast<double>(scale)),
                                offset.y - SaturatingTruncate<int>(m_floatRect.top * static_cast<double>(scale))),
                        MapperBase::TRANSFORM_NONE);
        SketchDrawingContext ctx(&painter, &moved);
        Rect_t bounds;
        m_pastedImage->GetBounds(&bounds);
        m_pastedImage->Render(ctx, bounds, LAYER_ALL);
    }
}

void CSketchView::PaintSelectionOutlines(QPainter& painter)
{
    SketchDrawingContext band(&painter, &m_viewMapper);
    m_selection.Draw(band);
    if (m_floating) {
        // Screen pixels as they are: where the mouse handlers move the outline.
        SketchDrawingContext screen(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        Point_t topLeft = m_floatRect.TopLeft();
        screen.DrawRect(topLeft, SIZE{m_floatRect.Width(), m_floatRect.Height()}, 1, GETCOL(4));
    }
}
