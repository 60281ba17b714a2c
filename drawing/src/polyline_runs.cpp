// The runs of a polyline on one side of a closed rectangle.
#include "polyline_runs.h"

#include "raziri/cut.h"

void PolylineRuns::Add(Point_t p, CSketchObject& vertex)
{
    CSketchObject* const pen = m_previous;
    const Point_t from = m_previousPoint;
    m_previous = &vertex;
    m_previousPoint = p;
    if (!pen) {
        m_open = m_rect.PtInRect(p) == (m_side == kInside);
        if (m_open)
            BeginAt(vertex, p);
        return;
    }
    const auto clip = ClipSegmentToRect(from, p, m_rect);
    if (!clip) {
        if (m_side == kOutside)
            Continue(p, *pen);  // the whole segment lies outside
        return;
    }
    if (m_side == kOutside) {
        if (!clip->fromInside) {
            Continue(clip->entry, *pen);
            End(false);
        }
        if (!clip->toInside) {
            Begin(clip->exit, *pen);
            Continue(p, *pen);
        }
        m_open = !clip->toInside;
        return;
    }
    if (!clip->fromInside)
        Begin(clip->entry, *pen);
    // A crossing that is where the run already stands is not repeated; vertices always go.
    const Point_t to = clip->toInside ? p : clip->exit;
    const bool repeats = clip->fromInside ? !clip->toInside && to == from : to == clip->entry;
    if (!repeats)
        Continue(to, *pen);
    if (!clip->toInside)
        End(false);
    m_open = clip->toInside;
}

void PolylineRuns::Finish()
{
    if (m_open)
        End(true);
    m_open = false;
    m_previous = nullptr;
}
