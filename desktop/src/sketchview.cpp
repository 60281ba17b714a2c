// The view's mapping and the handheld's window on the desktop.
#include "sketchview.h"

#include "sketchdoc.h"

#include <QWidget>

// Only stores the document pointer. Joining the document's view list is not done here, though the
// destructor leaves that list.
CSketchView::CSketchView(CSketchDoc* document, QWidget* parent) : QAbstractScrollArea(parent), m_document(document)
{
    setObjectName(QStringLiteral("CSketchView"));
}

CSketchView::~CSketchView()
{
    // A view may have no document; with one, the document must outlive the view, because it is
    // called here.
    if (m_document)
        m_document->RemoveView(this);
}

// The mapper alone carries no direction, so both screen selectors return the same object. The
// pointer is to a member and lasts as long as the view.
MapperBase* CSketchView::GetMapper(int kind)
{
    switch (kind) {
    case VIEWMAP_HANDHELD_TO_DRAWING:
    case VIEWMAP_HANDHELD:
        return &m_clientWindow;
    case VIEWMAP_SCREEN_TO_DRAWING:
    case VIEWMAP_DRAWING_TO_SCREEN:
        return &m_viewMapper;
    default:
        return nullptr;
    }
}

namespace {

// The mapper and direction of a selector; null when the selector leaves points unchanged.
const MapperBase* Selected(const CSketchView& view, int kind, MapperBase::Transformation& t)
{
    // VIEWMAP_HANDHELD has no case here, so the transform helpers leave its points unchanged
    // although GetMapper returns a mapper for it.
    switch (kind) {
    case VIEWMAP_HANDHELD_TO_DRAWING:
        t = MapperBase::TRANSFORM_TO_DRAWING;
        return &view.m_clientWindow;
    case VIEWMAP_SCREEN_TO_DRAWING:
        t = MapperBase::TRANSFORM_TO_DRAWING;
        return &view.m_viewMapper;
    case VIEWMAP_DRAWING_TO_SCREEN:
        t = MapperBase::TRANSFORM_TO_DEVICE;
        return &view.m_viewMapper;
    default:
        return nullptr;
    }
}

} // namespace

void CSketchView::TransformPoint(Point_t& p, int kind) const
{
    MapperBase::Transformation t = MapperBase::TRANSFORM_NONE;
    if (const MapperBase* mapper = Selected(*this, kind, t))
        mapper->TransformPoint(p, t);
}

// Meant for distances rather than positions. Inputs have to fit -32768 to 32767, since each is
// narrowed before scaling.
void CSketchView::ScaleCoords(Point_t& p, int kind) const
{
    MapperBase::Transformation t = MapperBase::TRANSFORM_NONE;
    if (const MapperBase* mapper = Selected(*this, kind, t)) {
        p.x = mapper->ScaleCoord(static_cast<short>(p.x), t);
        p.y = mapper->ScaleCoord(static_cast<short>(p.y), t);
    }
}

void CSketchView::TransformRect(Rect_t& r, int kind) const
{
    Point_t topLeft = r.TopLeft();
    Point_t bottomRight = r.BottomRight();
    TransformPoint(topLeft, kind);
    TransformPoint(bottomRight, kind);
    r = Rect_t(topLeft, bottomRight);
}

Rect_t CSketchView::GetClientRect() const
{
    return Rect_t(0, 0, viewport()->width(), viewport()->height());
}

void CSketchView::GetClientCoords(Rect_t* out) const
{
    m_clientWindow.GetCoords(out);
}

void CSketchView::GetClientSize(Rect_t* out) const
{
    m_clientWindow.GetSize(out);
}

void CSketchView::SizeClientWindow(int w, int h)
{
    // The size must be set before centring, because CentreClientRect reads the window's current
    // size back from m_clientWindow.
    m_clientWindow.SetSize(static_cast<unsigned short>(w), static_cast<unsigned short>(h),
                           MapperBase::TRANSFORM_NONE, false);
    Rect_t centred;
    CentreClientRect(&centred);
    m_clientWindow.SetOffset(static_cast<short>(centred.left), static_cast<short>(centred.top),
                             MapperBase::TRANSFORM_NONE, true);
}

void CSketchView::CentreClientRect(Rect_t* out) const
{
    Rect_t window;
    GetClientCoords(&window);
    // Taken before window is mapped to the screen, so the result keeps the exact size instead of
    // one rounded on the way there and back.
    const int drawingWidth = window.Width();
    const int drawingHeight = window.Height();
    const Rect_t client = GetClientRect();
    TransformRect(window, VIEWMAP_DRAWING_TO_SCREEN);
    // Centring is done in pixels: in a client area 800 wide, a window 160 wide on screen starts at
    // 320. A window larger than the area gets a negative start and overhangs both sides.
    out->left = (client.Width() - window.Width()) >> 1;
    out->top = (client.Height() - window.Height()) >> 1;
    // Only the top-left of mapped is used; the right and bottom are rebuilt from the saved size.
    Rect_t mapped = *out;
    TransformRect(mapped, VIEWMAP_SCREEN_TO_DRAWING);
    out->left = mapped.left;
    out->top = mapped.top;
    out->right = out->left + drawingWidth;
    out->bottom = out->top + drawingHeight;
}
