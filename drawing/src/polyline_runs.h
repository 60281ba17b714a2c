// PolylineRuns: the runs of a polyline on one side of a closed rectangle, found by the exact clip
// of each of its segments. The cut of a stroke keeps its runs outside a rectangle, a copy sends its
// runs inside, and the handheld gets its runs inside the coordinates it can take: the one walk
// gives all of them the same crossing points.
#pragma once

#include "raziri/geometry.h"

class CSketchObject;

// Fed the polyline's vertices in order, it reports each run on its side: it begins at the
// polyline's first vertex when that lies on the side (BeginAt), else where a segment crosses the
// rectangle's edge to that side (Begin), goes on through the points on that side (Continue) and
// ends where a segment crosses back or the polyline ends (End). A vertex on an edge lies inside.
//
// Each point comes with its pen, the vertex whose width and colour it takes: the vertex where the
// segment it lies on begins (the first vertex for itself). The crossing points are those of
// ClipSegmentToRect, each coordinate truncated toward zero; a run inside repeats no crossing point
// (a segment that only touches the rectangle gives a run of one point).
class PolylineRuns {
public:
    enum Side { kOutside, kInside };

    // r must be normalised.
    PolylineRuns(const Rect_t& r, Side side) noexcept : m_rect(r), m_side(side) {}
    PolylineRuns(const PolylineRuns&) = delete;
    PolylineRuns& operator=(const PolylineRuns&) = delete;

    // The polyline's next vertex, at p in the rectangle's coordinates. The vertex must stay alive
    // until the next one has been added.
    void Add(Point_t p, CSketchObject& vertex);
    // The polyline has ended: an open run ends with it.
    void Finish();

protected:
    ~PolylineRuns() = default;

    virtual void BeginAt(CSketchObject& first, Point_t p) { Begin(p, first); }
    virtual void Begin(Point_t p, const CSketchObject& pen) = 0;
    virtual void Continue(Point_t p, const CSketchObject& pen) = 0;
    // atPolylineEnd: the run went on to the polyline's last vertex.
    virtual void End(bool atPolylineEnd) = 0;

private:
    const Rect_t m_rect;
    const Side m_side;
    CSketchObject* m_previous = nullptr;
    Point_t m_previousPoint;
    bool m_open = false;
};
