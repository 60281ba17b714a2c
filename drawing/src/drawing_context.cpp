// SketchDrawingContext: points, lines, XOR outlines and pictures drawn through a QPainter,
// aliased and with GDI's pixel rules, in drawing units mapped to the device.
#include "raziri/drawing_context.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QVector>

#include "raster_strokes.h"
#include "raziri/sketch_object.h"

namespace {

// A run is drawn at the latest when it holds this many segments.
constexpr std::size_t kRunLimit = 4096;

QColor ToQColor(unsigned long colour)
{
    const auto c = static_cast<COLORREF>(colour);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Puts back everything a primitive changes on the painter, on every path. Only what is changed is
// saved and restored: a stroke is drawn as thousands of segments.
class PainterStateGuard {
public:
    explicit PainterStateGuard(QPainter& painter)
        : m_painter(painter), m_pen(painter.pen()), m_antialiased(painter.testRenderHint(QPainter::Antialiasing))
    {
        if (m_antialiased)
            m_painter.setRenderHint(QPainter::Antialiasing, false);
    }
    ~PainterStateGuard()
    {
        m_painter.setPen(m_pen);
        if (m_brush)
            m_painter.setBrush(*m_brush);
        if (m_mode)
            m_painter.setCompositionMode(*m_mode);
        if (m_antialiased)
            m_painter.setRenderHint(QPainter::Antialiasing, true);
    }
    PainterStateGuard(const PainterStateGuard&) = delete;
    PainterStateGuard& operator=(const PainterStateGuard&) = delete;

    // Brush and composition mode are restored too, for callees that may change them.
    void KeepBrushAndMode()
    {
        if (!m_brush)
            m_brush = m_painter.brush();
        if (!m_mode)
            m_mode = m_painter.compositionMode();
    }
    void SetBrush(const QBrush& brush)
    {
        KeepBrushAndMode();
        m_painter.setBrush(brush);
    }
    void SetCompositionMode(QPainter::CompositionMode mode)
    {
        KeepBrushAndMode();
        m_painter.setCompositionMode(mode);
    }

private:
    QPainter& m_painter;
    QPen m_pen;
    bool m_antialiased;
    std::optional<QBrush> m_brush;
    std::optional<QPainter::CompositionMode> m_mode;
};

// A solid pen as GDI makes it: one pixel wide lines leave out their last pixel; wider pens have
// round ends and joins.
QPen SolidPen(int width, unsigned long colour)
{
    if (width <= 1)
        return QPen(ToQColor(colour), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    return QPen(ToQColor(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// GDI's dash: 18 pixels drawn, 6 left out.
QPen DashedPen(unsigned long colour)
{
    QPen pen(ToQColor(colour), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern(QVector<qreal>{18, 6});
    return pen;
}

// The pixel one right and one down of p, where there is one: at the end of the coordinate range
// the dot stays where it is rather than wrapping round to the other end.
Point_t NextDiagonalPixel(Point_t p)
{
    const auto step = [](int32_t v) { return v < std::numeric_limits<int32_t>::max() ? v + 1 : v; };
    return Point_t(step(p.x), step(p.y));
}

bool SupportsRasterOps(QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->hasFeature(QPaintEngine::RasterOpModes);
}

}  // namespace

unsigned char ScaledPenWidth(int width, float scale) noexcept
{
    const double q = static_cast<double>(width) / scale;
    if (!(q > 1.0))
        return 1;
    return static_cast<unsigned char>(std::min(SaturatingTruncate<int>(q), 255));
}

SketchDrawingContext::SketchDrawingContext(QPainter* painter, Point_t offset, Point_t size, float scale) noexcept
    : dc(painter), mapper(offset, scale), clip(offset, offset + size)
{
}

SketchDrawingContext::SketchDrawingContext(QPainter* painter, const MapperBase* m, const Rect_t* c) noexcept
    : dc(painter), mapper(m)
{
    if (c)
        clip = *c;
    else
        mapper.GetCoords(&clip);
}

SketchDrawingContext::SketchDrawingContext(const Rect_t* c) noexcept
{
    if (c)
        clip = *c;
}

SketchDrawingContext::SketchDrawingContext(QPainter* painter, const SketchDrawingContext& other) noexcept
    : dc(painter), mapper(other.mapper)
{
    other.Flush();
    mapper.GetCoords(&clip);
}

SketchDrawingContext::SketchDrawingContext(const SketchDrawingContext& other) noexcept
    : target(other.target), dc(other.dc), mapper(other.mapper), clip(other.clip), m_printing(other.m_printing)
{
    other.Flush();
}

SketchDrawingContext& SketchDrawingContext::operator=(const SketchDrawingContext& other) noexcept
{
    if (this != &other) {
        Flush();
        other.Flush();
        target = other.target;
        dc = other.dc;
        mapper = other.mapper;
        clip = other.clip;
        m_printing = other.m_printing;
        m_lastEndKnown = false;
    }
    return *this;
}

SketchDrawingContext::~SketchDrawingContext()
{
    Flush();
}

void SketchDrawingContext::AddDeviceSegment(Point_t from, Point_t to, int width, unsigned colour)
{
    const unsigned char pen = ScaledPenWidth(width, mapper.GetScale());
    if (!m_run.empty() && (pen != m_runPen || colour != m_runColour || m_run.size() >= kRunLimit))
        Flush();
    m_runPen = pen;
    m_runColour = colour;
    m_run.push_back({from, to});
    if (m_batchDepth == 0)
        Flush();
}

void SketchDrawingContext::EndBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        Flush();
}

void SketchDrawingContext::Flush() const
{
    if (m_run.empty())
        return;
    if (dc && dc->isActive()) {
        // Straight into the image where its pixels can be known; the painter draws the rest in
        // the same order, with the pen GDI would make.
        std::optional<RasterStrokes> raster = RasterStrokes::Of(*dc);
        if (raster)
            raster->SetPen(m_runPen, ToQColor(m_runColour).rgb());
        std::optional<PainterStateGuard> guard;
        for (const DeviceSegment& segment : m_run) {
            if (raster && raster->DrawSegment(segment.from, segment.to))
                continue;
            if (!guard) {
                guard.emplace(*dc);
                dc->setPen(SolidPen(m_runPen, m_runColour));
            }
            dc->drawLine(QPoint(segment.from.x, segment.from.y), QPoint(segment.to.x, segment.to.y));
        }
    }
    m_run.clear();
}

QPainter* SketchDrawingContext::GetDC() const
{
    Flush();
    return dc;
}

void SketchDrawingContext::DrawPoint(int x, int y, int width, unsigned colour)
{
    if (!dc || !HasUsableScale())
        return;
    // A line to the pixel one right and one down: the platform draws its first pixel only, so a
    // width-1 pen sets exactly the point and a wider one a dot of its width.
    Point_t p(x, y);
    mapper.TransformPoint(p, MapperBase::TRANSFORM_TO_DEVICE);
    AddDeviceSegment(p, NextDiagonalPixel(p), width, colour);
}

void SketchDrawingContext::DrawLine(int x1, int y1, int x2, int y2, int width, unsigned colour)
{
    if (!dc || !HasUsableScale())
        return;
    Point_t from(x1, y1);
    if (m_lastEndKnown && from == m_lastEnd)
        from = m_lastEndOnDevice;
    else
        mapper.TransformPoint(from, MapperBase::TRANSFORM_TO_DEVICE);
    m_lastEnd = Point_t(x2, y2);
    m_lastEndOnDevice = m_lastEnd;
    mapper.TransformPoint(m_lastEndOnDevice, MapperBase::TRANSFORM_TO_DEVICE);
    m_lastEndKnown = true;
    AddDeviceSegment(from, m_lastEndOnDevice, width, colour);
}

void SketchDrawingContext::DrawRectEx(Point_t& position, SIZE size, Point_t* oldPosition, SIZE* oldSize, int width,
                                      unsigned long colour)
{
    if (oldPosition && oldSize)
        DrawRect(*oldPosition, *oldSize, width, colour);
    DrawRect(position, size, width, colour);
}

void SketchDrawingContext::DrawRect(Point_t& position, SIZE size, int width, unsigned long colour)
{
    if (!dc || !HasUsableScale())
        return;
    Flush();
    Rect_t r(position, size);
    mapper.TransformRect(r, MapperBase::TRANSFORM_TO_DEVICE);
    PainterStateGuard guard(*dc);
    if (!IsPrinting() && SupportsRasterOps(*dc))
        guard.SetCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    dc->setPen(width < 2 ? DashedPen(colour) : SolidPen(width, colour));
    guard.SetBrush(Qt::NoBrush);
    const QPolygon outline(
        {QPoint(r.left, r.top), QPoint(r.right, r.top), QPoint(r.right, r.bottom), QPoint(r.left, r.bottom)});
    dc->drawPolygon(outline);
}

void SketchDrawingContext::DrawDIB(Rect_t& destination, CSketchBitmapObject* picture, Rect_t& source, HPALETTE palette)
{
    if (!dc || !picture || !HasUsableScale())
        return;
    Flush();
    const BITMAPINFO* dib = picture->GetBitmap();
    if (!dib)
        return;
    Rect_t d = destination;
    if (!clip.IsRectEmpty()) {
        // Only the part inside the clip is drawn: the destination narrowed to it, and the
        // matching pixels of the picture.
        Rect_t visible;
        if (!visible.IntersectRect(&d, &clip))
            return;
        d = visible;
        picture->CalculateClipIntersection(clip, &source, nullptr);
    }
    mapper.TransformRect(d, MapperBase::TRANSFORM_TO_DEVICE);
    PainterStateGuard guard(*dc);
    guard.KeepBrushAndMode();
    StretchPackedDIB(dc, &d, dib, &source, palette);
}

void SketchDrawingContext::SetMapperOffset(Point_t offset)
{
    mapper.SetOffset(offset, MapperBase::TRANSFORM_NONE);
    m_lastEndKnown = false;
}

bool SketchDrawingContext::IsPrinting() const noexcept
{
    if (m_printing)
        return true;
    const QPaintDevice* device = dc ? dc->device() : nullptr;
    return device && device->devType() == QInternal::Printer;
}

void SketchDrawingContext::AddClipRegion(const QRegion& region, int mode)
{
    if (!dc)
        return;
    // The run was drawn under the clip it was given under.
    Flush();
    switch (mode) {
    case RGN_COPY:
        dc->setClipRegion(region, Qt::ReplaceClip);
        return;
    case RGN_AND:
        dc->setClipRegion(region, Qt::IntersectClip);
        return;
    default:
        break;
    }
    // Without a clip the whole device is the current region.
    const QPaintDevice* device = dc->device();
    const QRegion current = dc->hasClipping()
                                ? dc->clipRegion()
                                : QRegion(0, 0, device ? device->width() : 0, device ? device->height() : 0);
    switch (mode) {
    case RGN_OR:
        dc->setClipRegion(current.united(region), Qt::ReplaceClip);
        break;
    case RGN_XOR:
        dc->setClipRegion(current.xored(region), Qt::ReplaceClip);
        break;
    case RGN_DIFF:
        dc->setClipRegion(current.subtracted(region), Qt::ReplaceClip);
        break;
    default:
        break;
    }
}
