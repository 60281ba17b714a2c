// RasterStrokes: one-pixel and wide stroke segments written straight into a QImage's pixels, the
// same pixels as QPainter's aliased lines.
#include "raster_strokes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

namespace {

// Qt's cosmetic lines step in 26.6 fixed point for the ends and 16.16 for the minor axis, and
// fit only coordinates of 16 bits; one-pixel segments farther out are left to the painter.
constexpr int kThinLimit = 16383;

// A wide pen covers the pixels whose centres lie inside its band; a centre exactly on the band's
// edge counts as inside on the right and bottom edges, as Qt's filler has it. Sampling a hair
// above and left of the centre gives that choice.
constexpr double kEdgeBias = 1.0 / 256.0;

bool IsPlainImageFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// The first and last pixel whose sample lies strictly inside (lo, hi), relative to origin.
std::pair<int64_t, int64_t> PixelsInside(double origin, double lo, double hi)
{
    const double first = std::floor(origin + lo - 0.5 + kEdgeBias) + 1.0;
    const double last = std::ceil(origin + hi - 0.5 + kEdgeBias) - 1.0;
    constexpr double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
    return {static_cast<int64_t>(std::clamp(first, -limit, limit)),
            static_cast<int64_t>(std::clamp(last, -limit, limit))};
}

}  // namespace

std::optional<RasterStrokes> RasterStrokes::Of(QPainter& painter)
{
    if (!painter.isActive())
        return std::nullopt;
    const QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = painter.device();
    if (!engine || engine->type() != QPaintEngine::Raster || !device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    // A shared image would be detached by writing: the painter's engine keeps the old pixels.
    if (!IsPlainImageFormat(image->format()) || image->devicePixelRatio() != 1.0 || !image->isDetached())
        return std::nullopt;
    if (!painter.deviceTransform().isIdentity() || painter.opacity() != 1.0)
        return std::nullopt;
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source)
        return std::nullopt;
    QRect clip = image->rect();
    if (painter.hasClipping()) {
        const QRegion region = painter.clipRegion();
        if (region.rectCount() > 1)
            return std::nullopt;
        clip &= region.boundingRect();
    }
    // The pixels the engine paints on; constBits does not detach them.
    auto* bits = reinterpret_cast<uint32_t*>(const_cast<uchar*>(std::as_const(*image).constBits()));
    return RasterStrokes(bits, image->bytesPerLine() / 4, clip);
}

RasterStrokes::RasterStrokes(uint32_t* bits, int64_t stride, QRect clip)
    : m_bits(bits), m_stride(stride), m_clip(clip),
      m_thinSafe(clip & QRect(QPoint(-kThinLimit, -kThinLimit), QPoint(kThinLimit, kThinLimit)))
{
}

void RasterStrokes::SetPen(int width, uint32_t argb)
{
    m_colour = argb;
    width = std::clamp(width, 1, 255);
    if (width == m_width)
        return;
    m_width = width;
    m_radius = width / 2.0;
    m_discFirst.clear();
    m_discLast.clear();
    if (width == 1)
        return;
    // The disc about an integer vertex, the same rule as the band's rows below.
    m_discRows = static_cast<int>(std::ceil(m_radius)) + 1;
    for (int k = -m_discRows; k <= m_discRows; ++k) {
        const double v = k + 0.5 - kEdgeBias;
        const double h2 = m_radius * m_radius - v * v;
        if (h2 <= 0.0) {
            m_discFirst.push_back(1);
            m_discLast.push_back(0);
            continue;
        }
        const double h = std::sqrt(h2);
        const auto [first, last] = PixelsInside(0.0, -h, h);
        m_discFirst.push_back(static_cast<int>(first));
        m_discLast.push_back(static_cast<int>(last));
    }
}

bool RasterStrokes::DrawSegment(Point_t from, Point_t to)
{
    if (m_width == 1)
        return DrawThinSegment(from, to);
    // A wide pen draws nothing along no length.
    if (from != to)
        DrawWideSegment(from, to);
    return true;
}

bool RasterStrokes::DrawThinSegment(Point_t from, Point_t to)
{
    if (!InsideThinSafe(from) || !InsideThinSafe(to)) {
        // A segment wholly beside the clip shows nothing, whoever draws it.
        const int64_t left = std::min(from.x, to.x), right = std::max(from.x, to.x);
        const int64_t top = std::min(from.y, to.y), bottom = std::max(from.y, to.y);
        return right < m_clip.left() || left > m_clip.right() || bottom < m_clip.top() || top > m_clip.bottom();
    }
    // A one-pixel pen sets the pixel of a segment of no length.
    if (from == to) {
        m_bits[int64_t{from.y} * m_stride + from.x] = m_colour;
        return true;
    }
    // Qt's cosmetic stepping: the major axis from the smaller end, one pixel a step, leaving out
    // the step that would reach the larger end; the minor axis in 16.16, started half a step in
    // when it grows.
    int x1 = from.x * 64, y1 = from.y * 64, x2 = to.x * 64, y2 = to.y * 64;
    const bool vertical = std::abs(x2 - x1) < std::abs(y2 - y1);
    if (!vertical) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    // Now y is the major axis.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The quotient is the same either way; the narrow division is the quicker.
    const int minorSpan = x2 - x1;
    const int inc = std::abs(minorSpan) <= 0x7FFF ? minorSpan * (1 << 16) / (y2 - y1)
                                                  : static_cast<int>(int64_t{minorSpan} * (1 << 16) / (y2 - y1));
    int minor = x1 * (1 << 10);
    int major = (y1 + 32) >> 6;
    const int end = (y2 + 32) >> 6;
    minor += ((major * 64) + (inc > 0 ? 32 : 0) - y1) * inc >> 6;
    for (; major < end; ++major, minor += inc) {
        const int m = minor >> 16;
        const int64_t at = vertical ? int64_t{major} * m_stride + m : int64_t{m} * m_stride + major;
        m_bits[at] = m_colour;
    }
    return true;
}

void RasterStrokes::DrawWideSegment(Point_t from, Point_t to)
{
    const int64_t top = std::max<int64_t>(int64_t{std::min(from.y, to.y)} - m_discRows, m_clip.top());
    const int64_t bottom = std::min<int64_t>(int64_t{std::max(from.y, to.y)} + m_discRows, m_clip.bottom());
    const double ax = from.x, ay = from.y;
    const double dx = static_cast<double>(int64_t{to.x} - from.x);
    const double dy = static_cast<double>(int64_t{to.y} - from.y);
    const double length2 = dx * dx + dy * dy;
    const double halfBand = m_radius * std::sqrt(length2);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    for (int64_t y = top; y <= bottom; ++y) {
        int64_t first = std::numeric_limits<int64_t>::max();
        int64_t last = std::numeric_limits<int64_t>::min();
        // The discs about both ends.
        for (const Point_t& end : {from, to}) {
            const int64_t k = y - end.y + m_discRows;
            if (k < 0 || k >= static_cast<int64_t>(m_discFirst.size()) || m_discFirst[k] > m_discLast[k])
                continue;
            first = std::min(first, end.x + int64_t{m_discFirst[k]});
            last = std::max(last, end.x + int64_t{m_discLast[k]});
        }
        // The band between them: samples (ax + u, ay + v) that project onto the segment and lie
        // less than the radius from its line.
        const double v = static_cast<double>(y) + 0.5 - kEdgeBias - ay;
        double lo = -kInfinity, hi = kInfinity;
        bool band = true;
        if (dx != 0.0) {
            const double a = -dy * v / dx, b = (length2 - dy * v) / dx;
            lo = std::max(lo, std::min(a, b));
            hi = std::min(hi, std::max(a, b));
        } else {
            band = dy * v >= 0.0 && dy * v <= length2;
        }
        if (dy != 0.0) {
            const double a = (dx * v - halfBand) / dy, b = (dx * v + halfBand) / dy;
            lo = std::max(lo, std::min(a, b));
            hi = std::min(hi, std::max(a, b));
        } else {
            band = band && std::abs(dx * v) < halfBand;
        }
        if (band && lo < hi) {
            const auto [bandFirst, bandLast] = PixelsInside(ax, lo, hi);
            if (bandFirst <= bandLast) {
                first = std::min(first, bandFirst);
                last = std::max(last, bandLast);
            }
        }
        if (first <= last)
            FillSpan(static_cast<int>(y), first, last);
    }
}

void RasterStrokes::FillSpan(int y, int64_t left, int64_t right)
{
    left = std::max<int64_t>(left, m_clip.left());
    right = std::min<int64_t>(right, m_clip.right());
    if (left > right)
        return;
    uint32_t* row = m_bits + int64_t{y} * m_stride;
    std::fill(row + left, row + right + 1, m_colour);
}
