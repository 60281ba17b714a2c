// Test helpers for the drawing model: stroke points made as the link client makes them, strokes
// built from coordinate lists through AddAtTail, a minimal picture, and a look at a layer's
// parsed objects.
#pragma once

#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

#include "raziri/drawing_context.h"
#include "raziri/layer.h"
#include "raziri/layered_image.h"
#include "raziri/parsed_object.h"
#include "raziri/sketch_object.h"
#include "raziri/target.h"

// The history entry of a clear of these layers, and DeleteAll's flags for a clear of them with undo.
constexpr uint16_t ClearEntry(unsigned layers) noexcept
{
    return static_cast<uint16_t>(LAYERCMD_CLEAR_SCREEN | layers);
}

constexpr unsigned short ClearWithUndo(unsigned layers) noexcept
{
    return static_cast<unsigned short>(DELALL_CLEAR_SCREEN | layers);
}

inline void PrintTo(const Point_t& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(const Rect_t& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline bool operator==(const Rect_t& a, const Rect_t& b)
{
    return a.EqualRect(&b);
}

// The link client gives every point that continues a stroke one marker point as its predecessor.
inline CSketchObject* StrokeMarker()
{
    thread_local std::unique_ptr<CLinkedPoint> marker(CreateSketchPoint(0, nullptr));
    return marker.get();
}

inline CLinkedPoint* MakePoint(Point_t at, bool newStroke, unsigned char width = 1, COLORREF colour = GETCOL(1))
{
    CLinkedPoint* v = CreateSketchPoint(width, newStroke ? nullptr : StrokeMarker());
    v->SetPosition(at);
    v->SetGroup(OBJGROUP_POINT);
    v->SetColor(colour);
    return v;
}

// Adds the points as one stroke (left open) to a layer or a drawing.
template <class Target>
std::vector<CLinkedPoint*> AddStroke(Target& target, std::initializer_list<Point_t> points, unsigned char width = 1,
                                     COLORREF colour = GETCOL(1))
{
    std::vector<CLinkedPoint*> added;
    for (Point_t p : points) {
        added.push_back(MakePoint(p, added.empty(), width, colour));
        target.AddAtTail(added.back());
    }
    return added;
}

template <class Target>
std::vector<CLinkedPoint*> AddClosedStroke(Target& target, std::initializer_list<Point_t> points,
                                           unsigned char width = 1, COLORREF colour = GETCOL(1))
{
    auto added = AddStroke(target, points, width, colour);
    target.CloseLastObject();
    return added;
}

// A picture covering a rectangle; it draws a dot at its corner and sends nothing.
class TestPicture : public CSketchBitmapObject {
public:
    explicit TestPicture(Rect_t area)
    {
        SetGroup(OBJGROUP_BITMAP);
        m_position = area.TopLeft();
        m_boundingRect = area;
        m_size = SIZE{area.Width(), area.Height()};
    }
    uint32_t Draw(SketchDrawingContext& ctx) override
    {
        const Point_t corner = GetCoords();
        ctx.DrawPoint(corner.x, corner.y, 1, GETCOL(1));
        return 0;
    }
    uint32_t Send(SketchDrawingContext&) override { return 0; }
    void SetPosition(Point_t p) override
    {
        m_boundingRect.OffsetRect(p - m_position);
        m_position = p;
    }
    BITMAPINFO* GetBitmap() override { return nullptr; }
    void CalculateClipIntersection(const Rect_t&, Rect_t*, SIZE*) const override {}
};

inline TestPicture* MakePicture(Rect_t area)
{
    return new TestPicture(area);
}

// Every parsed object of the layer, live and undone, in order.
inline std::vector<ParsedObject*> AllParsed(TellgardImage& layer)
{
    std::vector<ParsedObject*> all;
    for (auto it = layer.GetFirst(); it != layer.GetParsedEnd(); ++it)
        all.push_back(*it);
    return all;
}

inline std::vector<ParsedObject*> LiveParsed(TellgardImage& layer)
{
    std::vector<ParsedObject*> live;
    for (auto it = layer.GetFirst(); it != layer.GetEnd(); ++it)
        live.push_back(*it);
    return live;
}

inline std::vector<Point_t> VertexPositions(const ParsedObject* object)
{
    std::vector<Point_t> out;
    if (auto* stroke = dynamic_cast<const ParsedStroke*>(object))
        for (CSketchObject* v = stroke->GetFirstVertex(); v; v = v->GetNext())
            out.push_back(v->GetPosition());
    return out;
}

inline std::vector<Point_t> ChainFrom(const CSketchObject* first)
{
    std::vector<Point_t> out;
    for (const CSketchObject* v = first; v; v = v->GetNext())
        out.push_back(v->GetPosition());
    return out;
}
