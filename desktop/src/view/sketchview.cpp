// The view: mapping, the back buffer and painting, scrolling, undo, redo and the layer commands.
#include "view/sketchview.h"

#include "app/sketchtimings.h"
#include "app/threadmessages.h"
#include "document/handheldsend.h"
#include "document/sketchdoc.h"
#include "document/sketchreply.h"
#include "frames/mainframe.h"

#include <raziri/drawing_context.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// When a paint is spread over turns of the loop, one walk of the drawing renders a band of about
// as many pixels as this many rows of the whole view.
constexpr int kRenderBandRows = 64;

// Drawing units per screen pixel at the screen's scale: the unit of a scroll towards the
// handheld's window, whatever the view's own scale.
constexpr int kScreenUnitsPerPixel = static_cast<int>(kScreenScale);

// A coordinate cut to 16 bits, as the scroll positions and offsets are kept.
short Cut16(int v)
{
    return static_cast<short>(static_cast<uint16_t>(v));
}

// v times scale, truncated and cut to 16 bits.
short Scaled16(int v, float scale)
{
    return Cut16(SaturatingTruncate<int>(static_cast<double>(v) * scale));
}

// v divided by scale, truncated; 0 for a scale of 0.
int Unscaled(int v, float scale)
{
    return scale == 0.0f ? 0 : SaturatingTruncate<int>(static_cast<double>(v) / scale);
}

}  // namespace

bool CSketchView::Covers(const QRegion& region, const QRect& rect)
{
    return (QRegion(rect) - region).isEmpty();
}

QRect CSketchView::ToQRect(const Rect_t& r)
{
    return QRect(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                 QPoint(std::max(r.left, r.right), std::max(r.top, r.bottom)));
}

CSketchView::CSketchView(CSketchDoc* document, QWidget* parent) : QAbstractScrollArea(parent), m_document(document)
{
    setObjectName(QStringLiteral("CSketchView"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    // The back buffer covers every pixel of the client area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Every mouse move, pressed or not, re-tests what lies under the cursor.
    viewport()->setMouseTracking(true);
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, orientation](int action) { OnScrollAction(orientation, action); });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, orientation] { OnSliderReleased(orientation); });
    }
    // A timer, not a posted call: the loop runs its other timers and its input before the
    // next part of a spread paint.
    m_renderLater.setSingleShot(true);
    m_renderLater.setInterval(0);
    connect(&m_renderLater, &QTimer::timeout, this, [this] { Refresh(m_stale); });
    BuildCommands();
    BuildPrintCommands();
    BuildClipboardCommands();
    // The view's commands come first on its frame's route.
    if (auto* frame = qobject_cast<CMainFrame*>(parent))
        frame->SetCommandTarget(CommandSlot::View, &m_commands);
}

CSketchView::~CSketchView()
{
    // While the frame itself is being destroyed it is no frame any more, and its route goes with it.
    if (auto* frame = qobject_cast<CMainFrame*>(parentWidget()))
        frame->SetCommandTarget(CommandSlot::View, nullptr);
    if (m_document != nullptr)
        m_document->RemoveView(this);
}

// ---- mapping ---------------------------------------------------------------------------------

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

}  // namespace

void CSketchView::TransformPoint(Point_t& p, int kind) const
{
    MapperBase::Transformation t = MapperBase::TRANSFORM_NONE;
    if (const MapperBase* mapper = Selected(*this, kind, t))
        mapper->TransformPoint(p, t);
}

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

// ---- painting --------------------------------------------------------------------------------

bool CSketchView::SessionActive() const
{
    return m_document != nullptr && m_document->IsSessionActive();
}

void CSketchView::RenderDrawing(QPainter& painter, const QRect& area)
{
    if (m_document == nullptr || m_document->GetImage() == nullptr)
        return;
    SketchDrawingContext ctx(&painter, &m_viewMapper);
    // The pixels' whole extent in drawing units: from the area's top-left to one past its
    // bottom-right pixel.
    Rect_t drawingArea(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
    m_viewMapper.TransformRect(drawingArea, MapperBase::TRANSFORM_TO_DRAWING);
    m_document->GetImage()->Render(ctx, drawingArea, LAYER_ALL);
}

void CSketchView::Paint(QPainter* dc, bool noClientOutline)
{
    if (!m_scrollBarsSet) {
        m_scrollBarsSet = true;
        UpdateScrollBars(m_viewMapper.GetScale(), true, true);
    }
    const QPaintDevice* device = dc->device();
    const QRect clipBox = dc->hasClipping() ? dc->clipBoundingRect().toAlignedRect()
                                            : QRect(0, 0, device ? device->width() : 0, device ? device->height() : 0);
    RenderDrawing(*dc, clipBox);
    PaintSelectionOutlines(*dc);
    SketchDrawingContext ctx(dc, &m_viewMapper);
    if (!noClientOutline && SessionActive() && !ctx.IsPrinting())
        m_clientWindow.DrawClientWindow(ctx, true);
}

void CSketchView::FollowView(bool moveScreen)
{
    const QSize size = viewport()->size();
    const Point_t offset = m_viewMapper.GetOffset();
    const float scale = m_viewMapper.GetScale();
    const QRect all(QPoint(0, 0), size);
    if (m_buffer.size() != size) {
        // White until rendered: a paint spread over turns of the loop shows it meanwhile.
        m_buffer = QImage(size, QImage::Format_RGB32);
        m_buffer.fill(Qt::white);
        m_stale = all;
    } else if (scale != m_bufferScale) {
        m_stale = all;
    } else if (offset != m_bufferOffset) {
        // An offset that moves by whole pixels moves the pixels, on the screen too; anything else
        // is rendered anew.
        const int dx = offset.x - m_bufferOffset.x;
        const int dy = offset.y - m_bufferOffset.y;
        const int step = static_cast<int>(scale);
        const bool wholePixels = scale >= 1.0f && static_cast<float>(step) == scale && dx % step == 0 &&
                                 dy % step == 0 && std::abs(dx / step) < size.width() &&
                                 std::abs(dy / step) < size.height();
        if (moveScreen && wholePixels) {
            ShiftBuffer(dx / step, dy / step);
            viewport()->scroll(-dx / step, -dy / step);
        } else {
            m_stale = all;
            viewport()->update();
        }
    }
    m_bufferOffset = offset;
    m_bufferScale = scale;
}

void CSketchView::ShiftBuffer(int dx, int dy)
{
    // The content moves by (-dx, -dy) pixels.
    const int w = m_buffer.width();
    const int h = m_buffer.height();
    const qsizetype stride = m_buffer.bytesPerLine();
    uchar* bits = m_buffer.bits();
    const int rows = h - std::abs(dy);
    const size_t rowBytes = static_cast<size_t>(w - std::abs(dx)) * 4;
    const int fromX = std::max(dx, 0);
    const int toX = std::max(-dx, 0);
    const auto moveRow = [&](int to, int from) {
        std::memmove(bits + to * stride + toX * 4, bits + from * stride + fromX * 4, rowBytes);
    };
    if (dy >= 0)
        for (int y = 0; y < rows; ++y)
            moveRow(y, y + dy);
    else
        for (int y = rows - 1; y >= 0; --y)
            moveRow(y - dy, y);
    m_stale.translate(-dx, -dy);
    m_fresh.translate(-dx, -dy);
    m_paintedFrame.translate(-dx, -dy);
    m_paintedOutlines.translate(-dx, -dy);
    // What comes into view, and one more pixel at each seam and at the left and top edges: the
    // mapping truncates towards zero, so the first pixel column and row (and the pixels at a
    // seam) gather objects from either side.
    if (dx > 0)
        m_stale += QRect(w - dx - 1, 0, dx + 1, h);
    else if (dx < 0)
        m_stale += QRect(0, 0, -dx + 1, h);
    if (dy > 0)
        m_stale += QRect(0, h - dy - 1, w, dy + 1);
    else if (dy < 0)
        m_stale += QRect(0, 0, w, -dy + 1);
    if (dx != 0)
        m_stale += QRect(0, 0, 1, h);
    if (dy != 0)
        m_stale += QRect(0, 0, w, 1);
    m_stale &= QRect(0, 0, w, h);
}

void CSketchView::RenderStale(bool bounded)
{
    if (m_stale.isEmpty() || m_buffer.isNull())
        return;
    // A region of many pieces is rendered as one rectangle: one walk of the drawing.
    std::vector<QRect> pieces;
    if (m_stale.rectCount() > 4)
        pieces.push_back(m_stale.boundingRect());
    else
        pieces.assign(m_stale.begin(), m_stale.end());
    // Within a budget, in bands: every band is one walk of the drawing, clipped to the band. The
    // pixels are those of rendering the piece whole, since the lines' pixels do not depend on
    // the clip.
    QElapsedTimer spent;
    spent.start();
    QPainter painter(&m_buffer);
    QRegion left;
    bool rendered = false;
    for (const QRect& piece : pieces) {
        // Narrow pieces (the column a scroll brings in) in few bands: every band costs a walk.
        const int64_t rows = int64_t{kRenderBandRows} * m_buffer.width() / std::max(piece.width(), 1);
        const int bandRows = static_cast<int>(std::min<int64_t>(rows, piece.height()));
        for (int top = piece.top(); top <= piece.bottom();) {
            const int bottom = bounded ? std::min(piece.bottom(), top + bandRows - 1) : piece.bottom();
            const QRect band(QPoint(piece.left(), top), QPoint(piece.right(), bottom));
            top = bottom + 1;
            // Every paint renders one band at least.
            if (bounded && rendered && spent.elapsed() >= ProgramTimings().paintBudget.count()) {
                left += band;
                continue;
            }
            rendered = true;
            painter.setClipRect(band);
            painter.fillRect(band, Qt::white);
            RenderDrawing(painter, band);
        }
    }
    m_stale = left;
}

const QImage& CSketchView::BackBuffer()
{
    FollowView(false);
    RenderStale();
    return m_buffer;
}

void CSketchView::Refresh(const QRegion& area)
{
    // A refresh of everything is not remembered: it would hide a change reported from outside.
    if (!Covers(area, QRect(QPoint(0, 0), m_buffer.size())))
        m_fresh += area;
    viewport()->update(area);
}

void CSketchView::InvalidateView()
{
    const QRect whole(QPoint(0, 0), viewport()->size());
    // Already wholly stale, its paint still to come: a replay asks once per object.
    if (m_stale.rectCount() == 1 && m_stale.boundingRect() == whole)
        return;
    m_stale = whole;
    viewport()->update();
}

QRegion CSketchView::ClientFrameRegion() const
{
    Rect_t window;
    GetClientCoords(&window);
    m_viewMapper.TransformRect(window, MapperBase::TRANSFORM_TO_DEVICE);
    const QRect frame = ToQRect(window);
    // The frame's one-pixel lines, with a pixel to spare on either side.
    return QRegion(frame.adjusted(-2, -2, 2, 2)) - QRegion(frame.adjusted(2, 2, -2, -2));
}

void CSketchView::paintEvent(QPaintEvent* event)
{
    if (!m_scrollBarsSet) {
        m_scrollBarsSet = true;
        UpdateScrollBars(m_viewMapper.GetScale(), true, true);
    }
    FollowView(false);
    const QRect all(QPoint(0, 0), m_buffer.size());
    // A repaint that the view did not ask for itself says that the drawing changed (the document
    // refreshes its views after its own changes): that area is rendered anew, and a repaint of
    // the whole client area renders everything, whatever small refreshes of the view's own came
    // with it.
    const QRegion asked = event->region();
    if (Covers(asked, all))
        m_stale = all;
    else
        m_stale += asked - m_fresh;
    m_fresh = QRegion();
    RenderStale(true);
    // The rest at the loop's next turn; the buffer still shows the drawing as it was there.
    if (!m_stale.isEmpty())
        m_renderLater.start();

    QPainter painter(viewport());
    for (const QRect& piece : asked)
        painter.drawImage(piece.topLeft(), m_buffer, piece);
    PaintFloatingSelection(painter);
    PaintSelectionOutlines(painter);
    m_paintedOutlines = BandRegion() + FloatingRegion();
    m_paintedFrame = QRegion();
    if (SessionActive()) {
        SketchDrawingContext ctx(&painter, &m_viewMapper);
        m_clientWindow.DrawClientWindow(ctx, true);
        m_paintedFrame = ClientFrameRegion();
    }
}

void CSketchView::RedrawClientOutline()
{
    const QRegion now = SessionActive() ? ClientFrameRegion() : QRegion();
    if (now != m_paintedFrame)
        Refresh(m_paintedFrame + now);
}

void CSketchView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll bars depend on the client size: the next paint sets them.
    m_scrollBarsSet = false;
}

void CSketchView::scrollContentsBy(int, int)
{
}

// ---- scrolling -------------------------------------------------------------------------------

void CSketchView::GetViewOffset(Point_t* out) const
{
    m_viewMapper.GetOffset(out);
}

void CSketchView::SetViewOffset(Point_t p)
{
    m_viewMapper.SetOffset(p, MapperBase::TRANSFORM_NONE);
    UpdateScrollBars(m_viewMapper.GetScale(), true, true);
    // The screen follows at once; every view is invalidated a step later, from the loop.
    FollowView(true);
    SendMessageToApp(WM_SKETCH_INVALIDATE, 0, 0);
}

void CSketchView::SetViewScale(float scale)
{
    m_viewMapper.SetScale(scale);
}

int CSketchView::GetPageWidth() const
{
    return std::max(viewport()->width() - kPageMargin, 1);
}

int CSketchView::GetPageHeight() const
{
    return std::max(viewport()->height() - kPageMargin, 1);
}

void CSketchView::UpdateScrollBars(float scale, bool horz, bool vert)
{
    const Rect_t c = GetClientRect();
    Rect_t d(0, 0, kDrawingWidth, kDrawingHeight);
    m_viewMapper.TransformRect(d, MapperBase::TRANSFORM_TO_DEVICE);
    d.right -= c.Width();
    d.bottom -= c.Height();
    const Point_t offset = m_viewMapper.GetOffset();
    const auto set = [](QScrollBar* bar, int extent, int client, int position) {
        // A client larger than the drawing space has nothing to scroll; one without a size (the
        // window is minimised) has no page.
        const int maximum = std::max(extent, 0);
        const QSignalBlocker quiet(bar);
        bar->setRange(0, maximum);
        bar->setPageStep(client > 0 ? maximum / client : 0);
        bar->setValue(position);
    };
    if (horz)
        set(horizontalScrollBar(), d.right - d.left, c.Width(), Unscaled(offset.x, scale));
    if (vert)
        set(verticalScrollBar(), d.bottom - d.top, c.Height(), Unscaled(offset.y, scale));
}

short CSketchView::StepScrollPosition(int direction, bool page)
{
    if (direction < 0 || direction > 3)
        return 0;
    const float scale = m_viewMapper.GetScale();
    const Point_t offset = m_viewMapper.GetOffset();
    const bool horizontal = direction <= 1;
    const short start = Cut16(Unscaled(horizontal ? offset.x : offset.y, scale));
    const short step = page ? Cut16(horizontal ? GetPageWidth() : GetPageHeight()) : 1;
    int position;
    if (direction == 0 || direction == 2) {
        position = std::max(start - step, 0);
    } else {
        // Forward steps end where the scroll bar's range ends: the far edge of the drawing space
        // at the client's far edge. A position past it stays where it is.
        const int extent = Unscaled(horizontal ? kDrawingWidth : kDrawingHeight, scale);
        const int limit = std::max(extent - (horizontal ? viewport()->width() : viewport()->height()), 0);
        position = start + step > limit ? std::max<int>(limit, start) : start + step;
    }
    return Scaled16(Cut16(position), scale);
}

void CSketchView::OnHScroll(int code, int thumbPosition)
{
    Scroll(Qt::Horizontal, code, thumbPosition);
}

void CSketchView::OnVScroll(int code, int thumbPosition)
{
    Scroll(Qt::Vertical, code, thumbPosition);
}

void CSketchView::Scroll(Qt::Orientation orientation, int code, int thumbPosition)
{
    const bool horizontal = orientation == Qt::Horizontal;
    const float scale = m_viewMapper.GetScale();
    short to = 0;
    bool sendNow = true;
    switch (code) {
    case SB_LINELEFT:
        to = StepScrollPosition(horizontal ? 0 : 2, false);
        break;
    case SB_LINERIGHT:
        to = StepScrollPosition(horizontal ? 1 : 3, false);
        break;
    case SB_PAGELEFT:
        to = StepScrollPosition(horizontal ? 0 : 2, true);
        break;
    case SB_PAGERIGHT:
        to = StepScrollPosition(horizontal ? 1 : 3, true);
        break;
    case SB_THUMBTRACK:
        sendNow = false;
        [[fallthrough]];
    case SB_THUMBPOSITION:
        to = Scaled16(static_cast<short>(thumbPosition), scale);
        break;
    case SB_LEFT:
        to = 0;
        break;
    case SB_RIGHT:
        to = Cut16(horizontal ? kDrawingWidth : kDrawingHeight);
        break;
    case SB_ENDSCROLL:
        if (m_sendPending) {
            m_sendPending = false;
            SendToHandheld(LAYER_ALL);
        }
        return;
    default:
        return;
    }
    const Point_t offset = m_viewMapper.GetOffset();
    if (horizontal)
        ScrollTo(to, Cut16(offset.y), sendNow);
    else
        ScrollTo(Cut16(offset.x), to, sendNow);
}

void CSketchView::OnScrollAction(Qt::Orientation orientation, int action)
{
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    int code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = SB_LINELEFT;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = SB_LINERIGHT;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = SB_PAGELEFT;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = SB_PAGERIGHT;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = SB_LEFT;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = SB_RIGHT;
        break;
    case QAbstractSlider::SliderMove:
        code = bar->isSliderDown() ? SB_THUMBTRACK : SB_THUMBPOSITION;
        break;
    default:
        return;
    }
    Scroll(orientation, code, bar->sliderPosition());
    // The platform's bars end every scroll but a thumb drag at once; a drag ends on release.
    if (code != SB_THUMBTRACK)
        Scroll(orientation, SB_ENDSCROLL, 0);
}

void CSketchView::OnSliderReleased(Qt::Orientation orientation)
{
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    Scroll(orientation, SB_THUMBPOSITION, bar->sliderPosition());
    Scroll(orientation, SB_ENDSCROLL, 0);
}

void CSketchView::ScrollTo(short x, short y, bool sendNow)
{
    m_viewMapper.SetOffset(x, y, MapperBase::TRANSFORM_NONE);
    UpdateScrollBars(m_viewMapper.GetScale(), true, true);
    if (SessionActive()) {
        Rect_t w;
        GetClientCoords(&w);
        m_viewMapper.TransformRect(w, MapperBase::TRANSFORM_TO_DEVICE);
        w.NormalizeRect();
        Rect_t c = GetClientRect();
        c.DeflateRect(kPageMargin, kPageMargin);
        c.NormalizeRect();
        Rect_t meet;
        if (!meet.IntersectRect(&w, &c)) {
            const int dx = w.right < c.left ? c.left - w.right : w.left > c.right ? c.right - w.left : 0;
            const int dy = w.bottom < c.top ? c.top - w.bottom : w.top > c.bottom ? c.bottom - w.top : 0;
            // A window that touches the margin already stays, and nothing is sent for it.
            if (dx != 0 || dy != 0) {
                w.OffsetRect(Point_t(dx, dy));
                m_viewMapper.TransformRect(w, MapperBase::TRANSFORM_TO_DRAWING);
                m_clientWindow.SetOffset(Cut16(w.left), Cut16(w.top), MapperBase::TRANSFORM_NONE, false);
                if (sendNow) {
                    m_sendPending = false;
                    SendToHandheld(LAYER_ALL);
                } else {
                    m_sendPending = true;
                }
            }
        }
    }
    // The buffer and the screen follow at once, moving their pixels; the frame is redrawn where it is now.
    FollowView(true);
    RedrawClientOutline();
    if (m_floating)
        DropFloatingSelection();
}

void CSketchView::keyPressEvent(QKeyEvent* event)
{
    const bool up = event->key() == Qt::Key_PageUp;
    if (!up && event->key() != Qt::Key_PageDown) {
        QWidget::keyPressEvent(event);
        return;
    }
    Rect_t r;
    GetClientCoords(&r);
    TransformRect(r, VIEWMAP_DRAWING_TO_SCREEN);
    if (up)
        CSketchReply::Instance().PageUp();
    else
        CSketchReply::Instance().PageDown();
    TransformRect(r, VIEWMAP_SCREEN_TO_DRAWING);
    MoveClientWindow(Cut16(r.left), Cut16(r.top), true, true);
}

// ---- the handheld's window ---------------------------------------------------------------------

void CSketchView::GetClientCoords(Rect_t* out) const
{
    m_clientWindow.GetCoords(out);
}

void CSketchView::GetClientSize(Rect_t* out) const
{
    m_clientWindow.GetSize(out);
}

bool CSketchView::MoveClientWindow(short x, short y, bool scroll, bool retry)
{
    Rect_t window;
    GetClientCoords(&window);
    const Rect_t drawingTarget(x, y, x + window.Width(), y + window.Height());
    Rect_t target = drawingTarget;
    const Rect_t client = GetClientRect();
    m_viewMapper.TransformRect(target, MapperBase::TRANSFORM_TO_DEVICE);
    m_viewMapper.TransformRect(window, MapperBase::TRANSFORM_TO_DEVICE);
    Rect_t reach;  // the client area grown to take in the target, screen pixels
    reach.UnionRect(&target, &client);
    if (reach.EqualRect(&client)) {
        m_clientWindow.SetOffset(x, y, MapperBase::TRANSFORM_NONE, false);
        RedrawClientOutline();
        return true;
    }
    short nx = x;
    short ny = y;
    if (scroll) {
        Point_t offset = m_viewMapper.GetOffset();
        const Point_t offsetBefore = offset;
        Rect_t drawingClient = client;
        m_viewMapper.TransformRect(drawingClient, MapperBase::TRANSFORM_TO_DRAWING);
        if (reach.right > client.right &&
            static_cast<uint32_t>(drawingTarget.left) < static_cast<uint32_t>(kDrawingWidth - drawingClient.Width()))
            offset.x += (reach.right - client.right) * kScreenUnitsPerPixel;
        if (reach.bottom > client.bottom &&
            static_cast<uint32_t>(drawingTarget.top) < static_cast<uint32_t>(kDrawingHeight - drawingClient.Height()))
            offset.y += (reach.bottom - client.bottom) * kScreenUnitsPerPixel;
        if (reach.left < client.left && drawingTarget.left > 0)
            offset.x = drawingTarget.left;
        if (reach.top < client.top && drawingTarget.top > 0)
            offset.y = drawingTarget.top;
        DropFloatingSelection();
        m_viewMapper.SetOffset(offset, MapperBase::TRANSFORM_NONE);
        if (m_viewMapper.GetOffset() != offsetBefore) {
            m_scrollBarsSet = false;
            FollowView(true);
            RedrawClientOutline();
        }
    } else {
        const auto drawingAt = [this](int sx, int sy) {
            Point_t p(sx, sy);
            m_viewMapper.TransformPoint(p, MapperBase::TRANSFORM_TO_DRAWING);
            return p;
        };
        if (reach.right > client.right && client.right > window.Width())
            nx = Cut16(drawingAt(client.right - window.Width(), 0).x);
        if (reach.bottom > client.bottom && client.bottom > window.Height())
            ny = Cut16(drawingAt(0, client.bottom - window.Height()).y);
        if (reach.left < client.left)
            nx = Cut16(drawingAt(client.left, 0).x);
        if (reach.top < client.top)
            ny = Cut16(drawingAt(0, client.top).y);
    }
    return retry ? MoveClientWindow(nx, ny, false, scroll) : false;
}

void CSketchView::SizeClientWindow(int w, int h)
{
    m_clientWindow.SetSize(static_cast<unsigned short>(w), static_cast<unsigned short>(h), MapperBase::TRANSFORM_NONE,
                           false);
    Rect_t centred;
    CentreClientRect(&centred);
    m_clientWindow.SetOffset(Cut16(centred.left), Cut16(centred.top), MapperBase::TRANSFORM_NONE, true);
    RedrawClientOutline();
}

void CSketchView::ZoomClientWindow(Point_t size, int handheldWidth)
{
    SizeClientWindow(size.x, size.y);
    SetClientScale(static_cast<float>(size.x) / static_cast<float>(handheldWidth));
}

void CSketchView::CentreClientRect(Rect_t* out) const
{
    Rect_t window;
    GetClientCoords(&window);
    const int drawingWidth = window.Width();
    const int drawingHeight = window.Height();
    const Rect_t client = GetClientRect();
    TransformRect(window, VIEWMAP_DRAWING_TO_SCREEN);
    out->left = (client.Width() - window.Width()) >> 1;
    out->top = (client.Height() - window.Height()) >> 1;
    Rect_t mapped = *out;
    TransformRect(mapped, VIEWMAP_SCREEN_TO_DRAWING);
    out->left = mapped.left;
    out->top = mapped.top;
    out->right = out->left + drawingWidth;
    out->bottom = out->top + drawingHeight;
}

void CSketchView::RescaleClientWindow(float scale)
{
    Rect_t r;
    GetClientCoords(&r);
    const float current = m_clientWindow.GetScale();
    const double k = current == 0.0f ? 1.0 : static_cast<double>(scale) / current;
    m_clientWindow.SetSize(static_cast<unsigned short>(SaturatingTruncate<int>(r.Width() * k)),
                           static_cast<unsigned short>(SaturatingTruncate<int>(r.Height() * k)),
                           MapperBase::TRANSFORM_NONE, false);
    m_clientWindow.SetScale(scale);
}

void CSketchView::ResetView(bool centre, bool oneToOne)
{
    uint8_t saved = 0;
    if (m_floating && m_document->GetCurrentLayer() != LAYER_ALL) {
        saved = m_document->GetCurrentLayer();
        m_document->SetCurrentLayer(LAYER_ALL);
    }
    m_viewMapper.SetScale(kScreenScale);
    if (!m_floating && m_document->GetCurrentLayer() == LAYER_ALL)
        m_viewMapper.SetOffset(Point_t(0, 0), MapperBase::TRANSFORM_NONE);
    const float s = oneToOne ? 1.0f : 4.0f;
    RescaleClientWindow(s);
    Rect_t r;
    if (m_floating) {
        r.left = m_viewMapper.GetOffset().x;
        r.top = m_viewMapper.GetOffset().y;
    } else {
        if (centre)
            CentreClientRect(&r);
        UpdateScrollBars(m_viewMapper.GetScale(), true, true);
    }
    if (SessionActive() && m_document->GetCurrentLayer() == LAYER_ALL) {
        m_clientWindow.SetScale(s);
        m_clientWindow.SetOffset(Cut16(r.left), Cut16(r.top), MapperBase::TRANSFORM_NONE, true);
    }
    if (m_floating && (saved == LAYER_BACKGROUND || saved == LAYER_FOREGROUND))
        m_document->SetCurrentLayer(saved);
    FollowView(true);
    RedrawClientOutline();
}

void CSketchView::DropFloatingSelection()
{
    if (!m_floating)
        return;
    // Its outline goes from the screen, also where a scroll has moved its pixels; the callers
    // repaint whatever else changed.
    Refresh(m_paintedOutlines + FloatingRegion());
    m_floating = false;
    m_pastedDib.reset();
    m_pastedImage.reset();
}

// ---- commands and messages -------------------------------------------------------------------

void CSketchView::SendToHandheld(unsigned layerMask)
{
    if (m_document != nullptr)
        ::SendToHandheld(*m_document, layerMask);
}

void CSketchView::OnSessionReset()
{
    if (m_dragging && !m_floating)
        m_dragging = false;
    InvalidateView();
}

void CSketchView::OnViewNotify(short)
{
}

void CSketchView::UndoOrRedo(bool undo)
{
    LayeredImage* drawing = m_document ? m_document->GetImage() : nullptr;
    if (drawing == nullptr)
        return;
    if ((undo ? drawing->CheckUndoStatus() : drawing->CheckRedoStatus()) != 0)
        return;
    const uint32_t mask = (undo ? drawing->Undo() : drawing->Redo()) & 0xFF;
    // Only whole layers are sent again: the one layer, or both.
    if (IsLayerMask(mask))
        SendToHandheld(mask);
    InvalidateView();
}

void CSketchView::OnEditUndo()
{
    UndoOrRedo(true);
}

void CSketchView::OnEditRedo()
{
    UndoOrRedo(false);
}

void CSketchView::SetLayer(uint8_t layer)
{
    if (m_document != nullptr)
        m_document->SetCurrentLayer(layer);
    ClipSetLayer(layer);
}

void CSketchView::OnLayerForeground()
{
    SetLayer(LAYER_FOREGROUND);
}

void CSketchView::OnLayerBackground()
{
    SetLayer(LAYER_BACKGROUND);
}

void CSketchView::OnLayerAll()
{
    SetLayer(LAYER_ALL);
}

void CSketchView::BuildCommands()
{
    const auto undoState = [this](bool undo) {
        return [this, undo](CommandUI& ui) {
            LayeredImage* drawing = m_document ? m_document->GetImage() : nullptr;
            ui.Enable(drawing != nullptr && (undo ? drawing->CheckUndoStatus() : drawing->CheckRedoStatus()) == 0);
        };
    };
    const auto layerCheck = [this](uint8_t layer) {
        return [this, layer](CommandUI& ui) {
            ui.Enable();
            ui.SetCheck(m_document != nullptr && m_document->GetCurrentLayer() == layer);
        };
    };
    m_commands
        .On(
            ID_EDIT_UNDO, [this] { OnEditUndo(); }, undoState(true))
        .On(
            ID_EDIT_REDO, [this] { OnEditRedo(); }, undoState(false))
        .On(
            ID_LAYERS_FOREGROUND, [this] { OnLayerForeground(); }, layerCheck(LAYER_FOREGROUND))
        .On(
            ID_LAYERS_BACKGROUND, [this] { OnLayerBackground(); }, layerCheck(LAYER_BACKGROUND))
        .On(
            ID_LAYERS_ALL, [this] { OnLayerAll(); }, layerCheck(LAYER_ALL));
}
