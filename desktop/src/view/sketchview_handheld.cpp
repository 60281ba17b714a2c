// The handheld's window under the user's mouse: the corner zones and the cursor, a drag of the
// window and one step of a corner drag.
#include "view/sketchview.h"

#include "document/sketchreply.h"
#include "view/clientwindowdrag.h"

#include <limits>

namespace {

// A size from the handheld as a 16-bit pixel count; 0 (no size) when it does not fit.
uint16_t ScreenPixels(int v)
{
    return v > 0 && v <= std::numeric_limits<uint16_t>::max() ? static_cast<uint16_t>(v) : 0;
}

}  // namespace

void CSketchView::DragClientWindow(Point_t& mouse)
{
    Point_t p = mouse - m_grabOffset;
    TransformPoint(p, VIEWMAP_SCREEN_TO_DRAWING);
    m_clientWindow.SetOffset(static_cast<short>(p.x), static_cast<short>(p.y), MapperBase::TRANSFORM_NONE, false);
}

void CSketchView::ResizeClientWindow(Point_t& mouse)
{
    const Point_t screen = CSketchReply::Instance().GetScreenSize();
    const uint16_t hw = ScreenPixels(screen.x);
    const uint16_t hh = ScreenPixels(screen.y);
    if (!ResizeCornerStep(m_resizeRect, m_resizeEdges, mouse - m_grabOffset, hw, hh))
        return;
    Point_t tl = m_resizeRect.TopLeft();
    Point_t br = m_resizeRect.BottomRight();
    TransformPoint(tl, VIEWMAP_SCREEN_TO_DRAWING);
    TransformPoint(br, VIEWMAP_SCREEN_TO_DRAWING);
    if ((m_resizeEdges & (EDGE_LEFT | EDGE_TOP)) != 0)
        m_clientWindow.SetOffset(static_cast<short>(tl.x), static_cast<short>(tl.y), MapperBase::TRANSFORM_NONE, false);
    m_clientWindow.SetSize(static_cast<unsigned short>(br.x - tl.x), static_cast<unsigned short>(br.y - tl.y),
                           MapperBase::TRANSFORM_NONE, false);
    m_clientWindow.SetScale(static_cast<float>(br.x - tl.x) / static_cast<float>(hw));
}

void CSketchView::UpdateCursor(int x, int y)
{
    Qt::CursorShape cursor = Qt::ArrowCursor;
    m_moveArmed = false;
    m_cornerArmed = false;
    if (m_floating) {
        // Over a floating selection only the selection moves; the handheld's window is not tested.
        if (m_floatRect.PtInRect(Point_t(x, y))) {
            cursor = Qt::SizeAllCursor;
            m_moveArmed = true;
        }
    } else if (SessionActive() && !m_resizing) {
        Rect_t r;
        GetClientCoords(&r);
        TransformRect(r, VIEWMAP_DRAWING_TO_SCREEN);
        const ClientWindowHit hit = HitClientWindow(r, x, y);
        cursor = hit.cursor;
        if (hit.IsCorner()) {
            m_cornerArmed = true;
            m_resizeEdges = hit.edges;
            m_cornerX = (hit.edges & EDGE_LEFT) != 0 ? &m_resizeRect.left : &m_resizeRect.right;
            m_cornerY = (hit.edges & EDGE_TOP) != 0 ? &m_resizeRect.top : &m_resizeRect.bottom;
        } else if (hit.zone == ClientWindowHit::INSIDE) {
            m_moveArmed = true;
            m_resizing = false;
        }
    }
    viewport()->setCursor(cursor);
}
