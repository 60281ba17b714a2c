// RasterStrokes: stroke segments drawn straight into the pixels of a QImage that a QPainter paints
// on. A one-pixel pen gives exactly the pixels of QPainter's aliased lines (it follows Qt's
// cosmetic line stepping); a wider pen fills the round-ended band of its width as spans, row by
// row, which is QPainter's band to within pixels on its edge (Qt flattens the round ends into
// chords, the spans fill the true circle). It stands in for the painter only where it may draw
// (see Of); everything else stays QPainter's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QRect>

#include "raziri/geometry.h"

class QPainter;

class RasterStrokes {
public:
    // The painter's pixels when they are plain to write: an active raster engine on an unshared
    // 32-bit QImage of pixel ratio 1, no transform, full opacity, source-over or source
    // composition, and no clip or one rectangle. None otherwise.
    static std::optional<RasterStrokes> Of(QPainter& painter);

    // The pen for the segments that follow: width in device pixels (1 to 255) and an opaque
    // colour as 0xAARRGGBB.
    void SetPen(int width, uint32_t argb);

    // One segment between device points, as QPainter draws it with the pen: nothing when the
    // ends are the same point. False when a one-pixel segment reaches too near the clip's edge
    // for its pixels to be known here; the caller then draws it with the painter.
    bool DrawSegment(Point_t from, Point_t to);

private:
    RasterStrokes(uint32_t* bits, int64_t stride, QRect clip);

    bool InsideThinSafe(Point_t p) const
    {
        return p.x >= m_thinSafe.left() && p.x <= m_thinSafe.right() && p.y >= m_thinSafe.top() &&
               p.y <= m_thinSafe.bottom();
    }
    bool DrawThinSegment(Point_t from, Point_t to);
    void DrawWideSegment(Point_t from, Point_t to);
    void FillSpan(int y, int64_t left, int64_t right);

    uint32_t* m_bits;
    int64_t m_stride;  // in pixels
    QRect m_clip;      // within the image
    QRect m_thinSafe;  // where both ends of a one-pixel segment must lie
    int m_width = 0;
    uint32_t m_colour = 0xFF000000u;
    double m_radius = 0.5;
    // The disc about a vertex, row by row from -m_discRows to m_discRows: the first and last
    // pixel offset it covers (first > last for an empty row).
    int m_discRows = 0;
    std::vector<int> m_discFirst;
    std::vector<int> m_discLast;
};
