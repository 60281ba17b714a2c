// The embedding item: extent, content picture and thumbnail of the embedded drawing.
#include "platform/embedding.h"

#include "document/sketchdoc.h"
#include "view/sketchview.h"

#include <raziri/drawing_context.h>
#include <raziri/layered_image.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

// Answers a container's requests for the size and picture of an embedded drawing by working
// through the document's first view. A content request settles the extent in drawing units,
// scrolls the view to it and converts it to screen pixels; the size answer turns those pixels into
// HIMETRIC, the draw answer has the view paint them. Both leave the view scrolled to the extent.
// The thumbnail bypasses the view and renders the document's image directly.
QSize PixelsToHimetric(QSize pixels, double dotsPerInch)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // values before the division.
    if (!(dotsPerInch > 0))
        return QSize(0, 0);
    const auto convert = [dotsPerInch](int v) {
        // The product is formed in double, so large pixel counts do not overflow int: 100 pixels
        // at 96 dpi give 2645.83, rounded to 2646.
        return SaturatingTruncate<int>(std::round(v * static_cast<double>(kHimetricPerInch) / dotsPerInch));
    };
    return QSize(convert(pixels.width()), convert(pixels.height()));
}

namespace {

// The screen's logical resolution, as a client DC of the screen has it.
double ScreenDotsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

}  // namespace

CSketchSrvrItem::CSketchSrvrItem(CSketchDoc* document) : m_document(document)
{
    Rect_t extent;
    // m_size is still (0, 0) here, so this yields the drawing's own bounds, or 2560 x 1920 for an
    // empty drawing.
    GetExtentRect(&extent);
    m_size = SIZE{extent.Width(), extent.Height()};
    m_document->AddServerItem(this);
}

CSketchSrvrItem::~CSketchSrvrItem()
{
    m_document->RemoveServerItem(this);
}

void CSketchSrvrItem::NotifyChanged()
{
    if (m_onChanged)
        m_onChanged();
}

void CSketchSrvrItem::GetExtentRect(Rect_t* out) const
{
    m_document->GetBounds(out);
    if (out->IsRectEmpty())
        *out = kEmptyExtent;
    const Rect_t size(0, 0, m_size.cx, m_size.cy);
    if (size.IsRectEmpty())
        return;
    Rect_t both;
    // The union equals the remembered size only if the bounds lie within it. With 300 x 200
    // remembered, bounds reaching to x = 400 widen the union, and the extent becomes (0, 0, 300,
    // 200).
    both.UnionRect(&size, out);
    if (!both.EqualRect(&size))
        *out = size;
}

void CSketchSrvrItem::Serialize(CFile& file, bool storing)
{
    m_document->Serialize(file, storing);
}

CSketchView* CSketchSrvrItem::FirstView() const
{
    const std::vector<CSketchView*>& views = m_document->Views();
    return views.empty() ? nullptr : views.front();
}

Rect_t CSketchSrvrItem::ScrollToExtent(CSketchView& view)
{
    Rect_t extent;
    GetExtentRect(&extent);
    view.SetViewOffset(extent.TopLeft());
    // Converts in place: extent holds drawing units before this call and screen pixels after it.
    view.TransformRect(extent, VIEWMAP_DRAWING_TO_SCREEN);
    return extent;
}

bool CSketchSrvrItem::OnGetExtent(DVASPECT aspect, QSize& size)
{
    CSketchView* view = FirstView();
    if (aspect != DVASPECT_CONTENT || view == nullptr)
        return false;
    const Rect_t pixels = ScrollToExtent(*view);
    size = PixelsToHimetric(QSize(pixels.Width(), pixels.Height()), ScreenDotsPerInch());
    return true;
}

bool CSketchSrvrItem::OnDraw(QPainter* painter, QSize&)
{
    CSketchView* view = FirstView();
    if (painter == nullptr || view == nullptr)
        return false;
    const Rect_t pixels = ScrollToExtent(*view);
    // Nothing to show counts as drawn; a window without width or height would give the painter no
    // usable scale.
    if (pixels.IsRectEmpty())
        return true;
    painter->save();
    // The extent's screen pixels fill whatever part of the device the container set as viewport;
    // the clip tells the view's paint which pixels to render.
    painter->setWindow(0, 0, pixels.Width(), pixels.Height());
    painter->setClipRect(0, 0, pixels.Width(), pixels.Height());
    painter->fillRect(0, 0, pixels.Width(), pixels.Height(), Qt::white);
    view->Paint(painter, true);
    // Gives the container its painter back without the window and clip set above.
    painter->restore();
    return true;
}

bool CSketchSrvrItem::OnDrawEx(QPainter* painter, DVASPECT aspect, QSize& size)
{
    switch (aspect) {
    case DVASPECT_CONTENT:
        OnDraw(painter, size);
        return true;
    case DVASPECT_THUMBNAIL:
        DrawThumbnail(painter);
        return true;
    default:
        return false;
    }
}

void CSketchSrvrItem::DrawThumbnail(QPainter* painter)
{
    Rect_t bounds;
    m_document->GetImage()->GetBounds(&bounds);
    if (painter == nullptr || bounds.IsRectEmpty())
        return;
    // The larger side of the bounds becomes 120 pixels; the bounds' top-left lands at (0, 0).
    const float scale = static_cast<float>(std::max(bounds.Width(), bounds.Height())) / kThumbnailSide;
    // The scale is drawing units per pixel: bounds of 2400 x 1200 give 20, hence a picture of 120
    // x 60.
    SketchDrawingContext ctx(painter, bounds.TopLeft(), Point_t(bounds.Width(), bounds.Height()), scale);
    m_document->GetImage()->Render(ctx, bounds, LAYER_ALL);
}
