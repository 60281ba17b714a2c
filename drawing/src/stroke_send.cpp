// Sending the part of a stroke in a handheld's window, or inside a copy's rectangle.
#include "stroke_send.h"

#include <algorithm>
#include <vector>

#include <zov.h>

#include "polyline_runs.h"
#include "raziri/cut.h"
#include "raziri/drawing_context.h"
#include "raziri/results.h"
#include "raziri/sketch_object.h"

namespace {

struct FragmentPoint {
    Point_t at;  // in the device's coordinates
    uint8_t width;
    COLORREF colour;
};

// One trace fragment: start, the line width of its first point, its points, end.
uint32_t SendFragment(const std::vector<FragmentPoint>& points, SketchDrawingContext& ctx)
{
    if (points.empty())
        return 0;
    ClipStartFragmentTrace();
    uint32_t result = ClipSetLineWidth(ScaledPenWidth(points.front().width, ctx.GetScale()));
    for (auto p = points.begin(); p != points.end() && ResultCode(result) == 0; ++p)
        result = ctx.GetTarget().SendPoint(p->at.x, p->at.y, p->colour);
    return ResultCode(result) == 0 ? ClipEndFragmentTrace() : result;
}

// Sends each run inside its rectangle as a trace fragment of its own, its points in the widths and
// colours of their pens, mapped to the device when they are in drawing units. A run without
// extent is sent only when it is the whole polyline. After a failed send nothing more is sent.
class RunSender final : public PolylineRuns {
public:
    RunSender(const Rect_t& r, SketchDrawingContext& ctx, bool inDrawingUnits) noexcept
        : PolylineRuns(r, kInside), m_ctx(ctx), m_inDrawingUnits(inDrawingUnits)
    {
    }

    uint32_t Result() const noexcept { return m_result; }

private:
    void BeginAt(CSketchObject& first, Point_t p) override
    {
        Begin(p, first);
        m_wholeSoFar = true;
    }
    void Begin(Point_t p, const CSketchObject& pen) override
    {
        m_run.clear();
        m_wholeSoFar = false;
        Continue(p, pen);
    }
    void Continue(Point_t p, const CSketchObject& pen) override
    {
        if (m_inDrawingUnits)
            m_ctx.TransformPoint(p, MapperBase::TRANSFORM_TO_DEVICE);
        m_run.push_back({p, pen.GetWidth(), pen.GetColor()});
    }
    void End(bool atPolylineEnd) override
    {
        const bool extent =
            std::any_of(m_run.begin(), m_run.end(), [&](const FragmentPoint& p) { return p.at != m_run.front().at; });
        if (ResultCode(m_result) == 0 && (extent || (m_wholeSoFar && atPolylineEnd)))
            m_result = SendFragment(m_run, m_ctx);
        m_run.clear();
    }

    SketchDrawingContext& m_ctx;
    const bool m_inDrawingUnits;
    std::vector<FragmentPoint> m_run;
    bool m_wholeSoFar = false;  // the run began at the polyline's first vertex
    uint32_t m_result = 0;
};

// The points whose pen of half width h has a rectangle that meets the window (touching is not
// meeting): a pen covers from x - h up to x + h, and at least the unit from x to x + 1.
Rect_t PenReach(const Rect_t& window, int h) noexcept
{
    const int before = std::max(h - 1, 0);
    return Rect_t(window.left - before, window.top - before, window.right + h - 1, window.bottom + h - 1);
}

bool SegmentMeets(const CSketchObject& from, const CSketchObject& to, const Rect_t& window) noexcept
{
    return ClipSegmentToRect(from.GetCoords(), to.GetCoords(), PenReach(window, HalfPenWidth(to.GetWidth())))
        .has_value();
}

// A run of the stroke's vertices whose segments all meet the window, as one fragment when the
// device takes all their coordinates, else as its parts within the coordinates it takes.
uint32_t SendRun(const std::vector<CSketchObject*>& run, SketchDrawingContext& ctx)
{
    const Rect_t range = ctx.GetTarget().GetCoordinateRange();
    std::vector<FragmentPoint> points;
    points.reserve(run.size());
    bool inRange = true;
    for (CSketchObject* v : run) {
        Point_t p = v->GetCoords();
        ctx.TransformPoint(p, MapperBase::TRANSFORM_TO_DEVICE);
        inRange = inRange && range.PtInRect(p);
        points.push_back({p, run.front()->GetWidth(), v->GetColor()});
    }
    if (inRange)
        return SendFragment(points, ctx);
    RunSender parts(range, ctx, false);
    for (std::size_t i = 0; i < run.size(); ++i)
        parts.Add(points[i].at, *run[i]);
    parts.Finish();
    return parts.Result();
}

}  // namespace

uint32_t SendStrokeInWindow(CSketchObject* first, SketchDrawingContext& ctx)
{
    if (!first || !ctx.HasUsableScale())
        return 0;
    Rect_t window = ctx.GetClip();
    window.NormalizeRect();
    std::vector<CSketchObject*> run;
    if (!first->GetNext()) {
        if (PenReach(window, HalfPenWidth(first->GetWidth())).PtInRect(first->GetCoords()))
            run.push_back(first);
        return SendRun(run, ctx);
    }
    uint32_t result = 0;
    CSketchObject* from = first;
    for (CSketchObject* v = first->GetNext(); v && ResultCode(result) == 0; from = v, v = v->GetNext()) {
        if (SegmentMeets(*from, *v, window)) {
            if (run.empty())
                run.push_back(from);
            run.push_back(v);
        } else if (!run.empty()) {
            result = SendRun(run, ctx);
            run.clear();
        }
    }
    return ResultCode(result) == 0 && !run.empty() ? SendRun(run, ctx) : result;
}

uint32_t SendStrokeInsideClip(CSketchObject* first, SketchDrawingContext& ctx)
{
    if (!ctx.HasUsableScale())
        return 0;
    Rect_t r = ctx.GetClip();
    r.NormalizeRect();
    RunSender pieces(r, ctx, true);
    for (CSketchObject* v = first; v; v = v->GetNext())
        pieces.Add(v->GetCoords(), *v);
    pieces.Finish();
    return pieces.Result();
}
