// The cut by a rectangle: the cuts of strokes, pictures and other single objects, segment crossings and
// the clip of a segment against a closed rectangle.
#include "raziri/cut.h"

#include <memory>
#include <new>

#include "polyline_runs.h"

#include "raziri/drawing_context.h"
#include "raziri/parsed_object.h"
#include "raziri/sketch_dib.h"
#include "raziri/sketch_object.h"

namespace {

using Wide = __int128;  // holds every product of the exact arithmetic below for 32-bit coordinates

// A parameter along a segment as the fraction num / den, den > 0.
struct Fraction {
    Wide num;
    Wide den;
};

bool Less(const Fraction& a, const Fraction& b) noexcept
{
    return a.num * b.den < b.num * a.den;
}

Wide Cross(Wide ax, Wide ay, Wide bx, Wide by) noexcept
{
    return ax * by - ay * bx;
}

// from + t * (to - from), each coordinate truncated toward zero (integer division truncates).
Point_t PointAt(Point_t from, Point_t to, const Fraction& t) noexcept
{
    const Wide x = (Wide(from.x) * t.den + t.num * (Wide(to.x) - from.x)) / t.den;
    const Wide y = (Wide(from.y) * t.den + t.num * (Wide(to.y) - from.y)) / t.den;
    return Point_t(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// p lies on the closed segment a-b (which may have zero length).
bool OnSegment(Point_t p, Point_t a, Point_t b) noexcept
{
    if (Cross(Wide(b.x) - a.x, Wide(b.y) - a.y, Wide(p.x) - a.x, Wide(p.y) - a.y) != 0)
        return false;
    const auto within = [](int32_t v, int32_t e1, int32_t e2) { return (e1 <= v && v <= e2) || (e2 <= v && v <= e1); };
    return within(p.x, a.x, b.x) && within(p.y, a.y, b.y);
}

}  // namespace

bool Segment_t::Intersect(const Segment_t& edge, Point_t& out) const noexcept
{
    const Wide rx = Wide(m_end.x) - m_start.x, ry = Wide(m_end.y) - m_start.y;
    const Wide sx = Wide(edge.m_end.x) - edge.m_start.x, sy = Wide(edge.m_end.y) - edge.m_start.y;

    if (rx == 0 && ry == 0) {
        if (!OnSegment(m_start, edge.m_start, edge.m_end))
            return false;
        out = m_start;
        return true;
    }
    if (sx == 0 && sy == 0) {
        if (!OnSegment(edge.m_start, m_start, m_end))
            return false;
        out = edge.m_start;
        return true;
    }

    Wide den = Cross(rx, ry, sx, sy);
    if (den == 0)
        return false;
    const Wide qx = Wide(edge.m_start.x) - m_start.x, qy = Wide(edge.m_start.y) - m_start.y;
    Wide t = Cross(qx, qy, sx, sy);  // along this segment: t / den
    Wide u = Cross(qx, qy, rx, ry);  // along the edge: u / den
    if (den < 0) {
        den = -den;
        t = -t;
        u = -u;
    }
    if (t < 0 || t > den || u < 0 || u > den)
        return false;
    out = PointAt(m_start, m_end, Fraction{t, den});
    return true;
}

std::optional<SegmentClip> ClipSegmentToRect(Point_t from, Point_t to, const Rect_t& r) noexcept
{
    const Wide dx = Wide(to.x) - from.x, dy = Wide(to.y) - from.y;
    Fraction enter{0, 1}, leave{1, 1};

    // One side of r as the constraint p * t <= q on the parameter t of from + t * (to - from).
    const auto side = [&](Wide p, Wide q) {
        if (p == 0)
            return q >= 0;
        const Fraction t = p < 0 ? Fraction{-q, -p} : Fraction{q, p};
        if (p < 0) {
            if (Less(leave, t))
                return false;
            if (Less(enter, t))
                enter = t;
        } else {
            if (Less(t, enter))
                return false;
            if (Less(t, leave))
                leave = t;
        }
        return true;
    };
    if (!side(-dx, Wide(from.x) - r.left) || !side(dx, Wide(r.right) - from.x) || !side(-dy, Wide(from.y) - r.top) ||
        !side(dy, Wide(r.bottom) - from.y))
        return std::nullopt;

    SegmentClip clip;
    clip.fromInside = enter.num == 0;
    clip.toInside = leave.num == leave.den;
    clip.entry = clip.fromInside ? from : PointAt(from, to, enter);
    clip.exit = clip.toInside ? to : PointAt(from, to, leave);
    return clip;
}

namespace {

// Builds the stroke pieces of a cut in its result list from the stroke's runs outside the
// rectangle, one vertex at a time, every one of them new (a run from the stroke's own first vertex
// begins with a copy of it): the stroke stays whole, so that the layer can put it back when the cut
// is undone. A vertex that continues a piece is linked behind the piece's last vertex before it
// joins, so that its bounding rectangle (and with it the piece's) covers the segment it draws.
class PieceBuilder final : public PolylineRuns {
public:
    PieceBuilder(const Rect_t& r, ParsedObjectList& pieces) noexcept : PolylineRuns(r, kOutside), m_pieces(pieces) {}

private:
    // The stroke leaves the rectangle at p: a new piece begins.
    void Begin(Point_t p, const CSketchObject& pen) override
    {
        m_startPending = true;
        Continue(p, pen);
    }
    void Continue(Point_t p, const CSketchObject& pen) override
    {
        std::unique_ptr<CLinkedPoint> vertex(CreateSketchPoint(pen.GetWidth(), nullptr));
        if (!vertex)
            return;  // left out of its piece; a pending start waits for the next vertex
        vertex->SetPosition(p);
        vertex->SetColor(pen.GetColor());
        vertex->SetGroup(OBJGROUP_POINT);
        const bool newPiece = m_startPending;
        if (!newPiece && m_last)
            vertex->SetPrevious(m_last);  // AppendObject links it behind m_last, which has no successor
        m_pieces.add_object(vertex.get(), newPiece);
        if (m_pieces.empty())
            return;  // no piece could be made for it
        m_last = vertex.release();
        m_startPending = false;
    }
    // The stroke comes into the rectangle: the current piece is complete.
    void End(bool) override
    {
        m_last = nullptr;
        m_startPending = false;
    }

    ParsedObjectList& m_pieces;
    CSketchObject* m_last = nullptr;
    bool m_startPending = false;
};

std::unique_ptr<ParsedObjectList> NewStartedList()
{
    auto list = std::make_unique<ParsedObjectList>();
    list->start();
    return list;
}

Rect_t NormalisedClip(const SketchDrawingContext& ctx) noexcept
{
    Rect_t r = ctx.GetClip();
    r.NormalizeRect();
    return r;
}

}  // namespace

std::unique_ptr<ParsedObjectList> CutStrokeToRect(ParsedStroke& stroke, SketchDrawingContext& ctx)
{
    auto result = NewStartedList();
    PieceBuilder pieces(NormalisedClip(ctx), *result);
    for (CSketchObject* e = stroke.GetFirstVertex(); e; e = e->GetNext()) {
        pieces.Add(e->GetCoords(), *e);
        e->SetGroup(OBJGROUP_DISCARD);
    }
    pieces.Finish();
    return result;
}

namespace {

// One band of a picture's cut: a cropped copy of the part of the picture inside band, as a new piece.
void AddBand(ParsedBitmap& bitmap, CSketchDIB& picture, const Rect_t& band, ParsedObjectList& pieces)
{
    Rect_t bounds;
    bitmap.GetBoundingRect(&bounds);
    Rect_t part;
    if (!part.IntersectRect(&band, &bounds))
        return;
    std::unique_ptr<CSketchDIB> copy = picture.CopyDIB(part.left, part.top, part.right, part.bottom);
    if (!copy)
        return;
    copy->SetPosition(part.TopLeft());
    copy->SetSize(SIZE{part.Width(), part.Height()});
    copy->SetGroup(OBJGROUP_BITMAP);
    std::unique_ptr<ParsedBitmap> piece;
    try {
        piece = std::make_unique<ParsedBitmap>(copy.get());
    } catch (const std::bad_alloc&) {
        return;  // the band is left out
    }
    pieces.push_back(piece.release());
    copy.release();  // the piece's primitive, adopted by the layer with the piece
}

}  // namespace

std::unique_ptr<ParsedObjectList> CutBitmapToRect(ParsedBitmap& bitmap, SketchDrawingContext& ctx)
{
    auto result = NewStartedList();
    const Rect_t r = NormalisedClip(ctx);
    CSketchObject* const object = bitmap.GetObject();
    if (auto* picture = dynamic_cast<CSketchDIB*>(object)) {
        Rect_t b;
        bitmap.GetBoundingRect(&b);
        if (b.top < r.top)
            AddBand(bitmap, *picture, Rect_t(b.left, b.top, b.right, r.top), *result);
        if (b.bottom > r.bottom)
            AddBand(bitmap, *picture, Rect_t(b.left, r.bottom, b.right, b.bottom), *result);
        if (b.left < r.left)
            AddBand(bitmap, *picture, Rect_t(b.left, r.top, r.left, r.bottom), *result);
        if (b.right > r.right)
            AddBand(bitmap, *picture, Rect_t(r.right, r.top, b.right, r.bottom), *result);
    }
    if (object)
        object->SetGroup(OBJGROUP_DISCARD);
    return result;
}

std::unique_ptr<ParsedObjectList> CutSingleObjectToRect(ParsedSingleObject& object, SketchDrawingContext& ctx)
{
    const Rect_t r = NormalisedClip(ctx);
    Rect_t bounds;
    object.GetBoundingRect(&bounds);
    Rect_t inside;
    inside.IntersectRect(&bounds, &r);
    if (!inside.EqualRect(&bounds))
        return nullptr;  // partly outside: it stays whole
    if (CSketchObject* primitive = object.GetObject())
        primitive->SetGroup(OBJGROUP_DISCARD);
    return NewStartedList();
}
