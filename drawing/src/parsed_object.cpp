// Parsed objects (strokes, single objects, pictures) and the parsed-object list of a layer.
#include "raziri/parsed_object.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include <zov.h>

#include "raziri/cut.h"
#include "raziri/drawing_context.h"
#include "raziri/layer.h"
#include "raziri/results.h"
#include "raziri/target.h"

namespace {

// Rectangles meet when their intersection is not empty; touching along an edge is not meeting.
bool Meet(const Rect_t& a, const Rect_t& b) noexcept
{
    Rect_t tmp;
    return tmp.IntersectRect(&a, &b);
}

Rect_t BoundsOf(CSketchObject& object)
{
    Rect_t r;
    object.GetBoundingRect(&r);
    return r;
}

std::unique_ptr<ParsedObjectList> NewStartedList()
{
    std::unique_ptr<ParsedObjectList> list(new (std::nothrow) ParsedObjectList);
    if (list)
        list->start();
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ParsedObject

void ParsedObject::GetBoundingRect(Rect_t* out)
{
    if (out)
        *out = boundingRect;
}

void ParsedObject::SetBoundingRect(Rect_t r)
{
    boundingRect = r;
}

// ---------------------------------------------------------------------------------------------
// ParsedStroke

ParsedStroke::ParsedStroke(CSketchObject* firstVertex) : first(firstVertex), last(firstVertex)
{
    group = OBJGROUP_POINT;
    RebuildBounds();
}

ParsedStroke::~ParsedStroke()
{
    MarkVertices(OBJGROUP_DISCARD);
}

void ParsedStroke::MarkVertices(OBJECT_GROUP g)
{
    for (CSketchObject* v = first; v; v = v->GetNext())
        v->SetGroup(g);
}

void ParsedStroke::RebuildBounds()
{
    if (!first) {
        boundingRect.SetRectEmpty();
    } else {
        const int h = HalfPenWidth(first->GetWidth());
        Rect_t all = ChainBounds(first, last);
        all.InflateRect(h, h);
        all.NormalizeRect();
        boundingRect = all;
    }
    position = boundingRect.TopLeft();
}

void ParsedStroke::GetIntersectRect(Rect_t* out, const Rect_t* clip)
{
    if (!IntersectsRect(clip))
        return;
    Rect_t within;
    within.UnionRect(&boundingRect, clip);
    if (within.EqualRect(&boundingRect)) {
        *out = boundingRect;
        return;
    }

    Rect_t acc;
    // Grows the accumulated part by a point where a segment crosses the clip's edge.
    const auto extend = [&acc, clip](Point_t p) {
        if (acc.IsRectNull()) {
            if (p.x >= clip->left)
                acc.left = p.x;
            if (p.x <= clip->right)
                acc.right = p.x;
            if (p.y >= clip->top)
                acc.top = p.y;
            if (p.y <= clip->bottom)
                acc.bottom = p.y;
        } else {
            acc.left = std::min(acc.left, p.x);
            acc.right = std::max(acc.right, p.x);
            acc.top = std::min(acc.top, p.y);
            acc.bottom = std::max(acc.bottom, p.y);
        }
    };

    const Rect_t c = *clip;
    const Segment_t edges[4] = {
        Segment_t(int16_t(c.left), int16_t(c.top), int16_t(c.left), int16_t(c.bottom)),
        Segment_t(int16_t(c.left), int16_t(c.top), int16_t(c.right), int16_t(c.top)),
        Segment_t(int16_t(c.right), int16_t(c.top), int16_t(c.right), int16_t(c.bottom)),
        Segment_t(int16_t(c.left), int16_t(c.bottom), int16_t(c.right), int16_t(c.bottom)),
    };
    CSketchObject* before = nullptr;
    for (CSketchObject* v = first; v; before = v, v = v->GetNext()) {
        const Rect_t vb = BoundsOf(*v);
        Rect_t inside;
        if (!inside.IntersectRect(&vb, clip))
            continue;
        if (inside.EqualRect(&vb)) {
            if (acc.IsRectNull())
                acc = vb;
            else
                acc.UnionRect(&acc, &vb);
        } else if (before) {
            const Segment_t segment(v->GetPosition(), before->GetPosition());
            for (const Segment_t& edge : edges) {
                Point_t p;
                if (segment.Intersect(edge, p))
                    extend(p);
            }
        }
    }
    if (!acc.IsRectEmpty())
        *out = acc;
}

std::unique_ptr<ParsedObjectList> ParsedStroke::CutToRect(SketchDrawingContext& ctx)
{
    return CutStrokeToRect(*this, ctx);
}

uint32_t ParsedStroke::Draw(SketchDrawingContext& ctx)
{
    for (CSketchObject* v = first; v; v = v->GetNext())
        v->Draw(ctx);
    return 0;
}

uint32_t ParsedStroke::Send(SketchDrawingContext& ctx)
{
    uint32_t r = 0;
    bool restarted = false;
    for (CSketchObject* v = first; v && ResultCode(r) == 0; v = v->GetNext()) {
        r = v->Send(ctx);
        if (ResultCode(r) == RESULT_OUTSIDE) {
            // One end-and-restart per run of outside vertices, so the handheld never joins the
            // points on either side of a gap.
            r = 0;
            if (!restarted) {
                ClipEndFragmentTrace();
                ClipStartFragmentTrace();
                restarted = true;
            }
        } else if (ResultCode(r) == 0) {
            restarted = false;
        }
    }
    return r;
}

void ParsedStroke::SetPosition(Point_t p)
{
    const Point_t d = p - position;
    boundingRect.OffsetRect(d);
    MoveChain(first, d);
    position = p;
}

void ParsedStroke::SetFirstObject(CSketchObject* object)
{
    first = object;
    last = object;
    RebuildBounds();
}

void ParsedStroke::AppendObject(CSketchObject* v)
{
    if (!v)
        return;
    const Rect_t vb = BoundsOf(*v);
    if (last) {
        last->InsertAfter(v);
        boundingRect.UnionRect(&boundingRect, &vb);
    } else {
        v->Unlink(UNLINK_TAKE_OUT);
        first = v;
        boundingRect = vb;
    }
    last = v;
}

void ParsedStroke::RegisterObjects(TellgardImage* layer)
{
    for (CSketchObject* v = first; v; v = v->GetNext()) {
        if (v->GetGroup() == OBJGROUP_DISCARD)
            v->SetGroup(OBJGROUP_POINT);
        else
            layer->AdoptObject(v);
    }
}

bool ParsedStroke::DeleteObjects(TellgardImage* layer)
{
    if (layer->IsEmpty())
        return false;
    if (!first || !layer->HoldsObject(first))
        return true;
    std::vector<CSketchObject*> chain;
    for (CSketchObject* v = first; v; v = v->GetNext())
        chain.push_back(v);
    first = last = nullptr;
    // From the end: no vertex outlives the one its rectangle hangs on.
    for (auto v = chain.rbegin(); v != chain.rend(); ++v)
        if (layer->HoldsObject(*v))
            layer->DeleteObject(*v);
    return false;
}

unsigned ParsedStroke::GetContentGroup()
{
    return OBJGROUP_POINT;
}

bool ParsedStroke::IntersectsRect(const Rect_t* r)
{
    for (CSketchObject* v = first; v; v = v->GetNext())
        if (Meet(BoundsOf(*v), *r))
            return true;
    return false;
}

void ParsedStroke::ReleaseAfterCut()
{
    // The cut has marked every old vertex; the first one may now start a piece.
    first = last = nullptr;
}

bool ParsedStroke::IsEraser() const
{
    return first && first->GetGroup() == OBJGROUP_POINT && first->GetColor() == GETCOL(0);
}

std::unique_ptr<ParsedObjectList> ParsedStroke::Compress(TellgardImage* layer)
{
    if (!IsEraser())
        return nullptr;
    std::unique_ptr<ParsedObjectList> result = NewStartedList();
    if (!result)
        return nullptr;
    const Rect_t eraser = boundingRect;
    ParsedObjectList work;
    work.start();
    work.push_back(this);

    bool touched = false;
    for (auto it = layer->GetFirst(); it != layer->GetParsedEnd() && *it != this; ++it) {
        ParsedObject& over = **it;
        const auto* stroke = dynamic_cast<const ParsedStroke*>(&over);
        if (over.GetContentGroup() == OBJGROUP_POINT && stroke && stroke->IsEraser())
            continue;
        if (!Meet(BoundsOf(over), eraser))
            continue;
        // Pieces split off during this pass are not visited for this object.
        const auto lastBefore = std::prev(work.end());
        for (auto w = work.begin();; ++w) {
            static_cast<ParsedStroke*>(*w)->ExtractCoveredRuns(work, *result, over);
            if (w == lastBefore)
                break;
        }
        touched = true;
    }
    if (!touched)
        MarkVertices(OBJGROUP_DISCARD);
    // What is left of the eraser outside the covered runs goes; this stroke itself is deleted by
    // the caller, which marks what remains in its chain.
    for (ParsedObject* w : work) {
        if (w == this)
            continue;
        static_cast<ParsedStroke*>(w)->MarkVertices(OBJGROUP_DISCARD);
        delete w;
    }
    return result;
}

void ParsedStroke::ExtractCoveredRuns(ParsedObjectList& work, ParsedObjectList& result, ParsedObject& over)
{
    const Rect_t overBounds = BoundsOf(over);
    ParsedStroke* t = this;
    CSketchObject* runStart = nullptr;
    bool inRun = false;
    CSketchObject* before = first;
    for (CSketchObject* v = first; v;) {
        CSketchObject* const next = v->GetNext();
        const Rect_t vb = BoundsOf(*v);
        const bool covered = Meet(vb, overBounds) && over.IntersectsRect(&vb);
        if (covered && !inRun) {
            runStart = before;
            inRun = true;
        } else if (!covered && inRun) {
            t = t->SplitOffRun(runStart, v, work, result);
            inRun = false;
        }
        before = v;
        v = next;
    }
    if (inRun)
        t->SplitOffRun(runStart, nullptr, work, result);
}

ParsedStroke* ParsedStroke::SplitOffRun(CSketchObject* runStart, CSketchObject* runEnd, ParsedObjectList& work,
                                        ParsedObjectList& result)
{
    last = runStart->GetPrevious();
    if (!last)
        first = nullptr;

    for (CSketchObject* v = runStart; v && v != runEnd;) {
        CSketchObject* const next = v->GetNext();
        v->Unlink(UNLINK_CUT);
        v->SetGroup(OBJGROUP_DISCARD);
        result.add_object(v, v == runStart);
        v = next;
    }
    CSketchObject* after = nullptr;
    if (runEnd) {
        after = runEnd->GetNext();
        runEnd->Unlink(UNLINK_TAKE_OUT);
    }
    RebuildBounds();
    if (!runEnd)
        return this;

    work.add_object(runEnd, true);
    for (CSketchObject* v = after; v;) {
        CSketchObject* const next = v->GetNext();
        v->Unlink(UNLINK_CUT);
        work.add_object(v, false);
        v = next;
    }
    return static_cast<ParsedStroke*>(work.back());
}

// ---------------------------------------------------------------------------------------------
// ParsedSingleObject

ParsedSingleObject::ParsedSingleObject(CSketchObject* wrapped) : object(wrapped)
{
    if (object) {
        group = object->GetGroup();
        position = object->GetPosition();
        object->GetBoundingRect(&boundingRect);
    }
}

ParsedSingleObject::~ParsedSingleObject()
{
    if (object)
        object->SetGroup(OBJGROUP_DISCARD);
}

void ParsedSingleObject::GetBoundingRect(Rect_t* out)
{
    if (object)
        object->GetBoundingRect(&boundingRect);
    *out = boundingRect;
}

void ParsedSingleObject::SetBoundingRect(Rect_t r)
{
    if (object)
        object->SetBoundingRect(r);
    boundingRect = r;
}

std::unique_ptr<ParsedObjectList> ParsedSingleObject::CutToRect(SketchDrawingContext& ctx)
{
    return CutSingleObjectToRect(*this, ctx);
}

std::unique_ptr<ParsedObjectList> ParsedBitmap::CutToRect(SketchDrawingContext& ctx)
{
    return CutBitmapToRect(*this, ctx);
}

uint32_t ParsedSingleObject::Draw(SketchDrawingContext& ctx)
{
    return object ? object->Draw(ctx) : 0;
}

uint32_t ParsedSingleObject::Send(SketchDrawingContext& ctx)
{
    return object ? object->Send(ctx) : 0;
}

Point_t ParsedSingleObject::GetPosition() const
{
    return object ? object->GetPosition() : position;
}

void ParsedSingleObject::SetPosition(Point_t p)
{
    if (object) {
        object->SetPosition(p);
        object->GetBoundingRect(&boundingRect);
    }
    position = p;
}

void ParsedSingleObject::SetFirstObject(CSketchObject* wrapped)
{
    object = wrapped;
}

void ParsedSingleObject::AppendObject(CSketchObject* wrapped)
{
    object = wrapped;
}

void ParsedSingleObject::RegisterObjects(TellgardImage* layer)
{
    if (object)
        layer->AdoptObject(object);
}

bool ParsedSingleObject::DeleteObjects(TellgardImage* layer)
{
    if (layer->IsEmpty())
        return false;
    if (!object || !layer->HoldsObject(object))
        return true;
    CSketchObject* const gone = object;
    object = nullptr;
    layer->DeleteObject(gone);
    return false;
}

unsigned ParsedSingleObject::GetContentGroup()
{
    return object ? object->GetGroup() : OBJGROUP_DISCARD;
}

std::unique_ptr<ParsedObjectList> ParsedSingleObject::Compress(TellgardImage*)
{
    return nullptr;
}

bool ParsedSingleObject::IntersectsRect(const Rect_t* r)
{
    return object && Meet(BoundsOf(*object), *r);
}

void ParsedSingleObject::ReleaseAfterCut()
{
    // No piece ever reuses the object (picture bands are copies), so nothing keeps it any more.
    if (object)
        object->SetGroup(OBJGROUP_DISCARD);
    object = nullptr;
}

// ---------------------------------------------------------------------------------------------
// ParsedObjectList

ParsedObjectList::ParsedObjectList() : current(list.end()), saved(list.end()) {}

ParsedObjectList::ParsedObjectList(const ParsedObjectList& other) : current(list.end()), saved(list.end())
{
    *this = other;
}

ParsedObjectList& ParsedObjectList::operator=(const ParsedObjectList& other)
{
    if (this == &other)
        return *this;
    const auto currentIndex = std::distance(other.list.cbegin(), List::const_iterator(other.current));
    const auto savedIndex = std::distance(other.list.cbegin(), List::const_iterator(other.saved));
    list = other.list;
    current = std::next(list.begin(), currentIndex);
    saved = std::next(list.begin(), savedIndex);
    return *this;
}

ParsedObjectList::~ParsedObjectList() = default;

void ParsedObjectList::start() noexcept
{
    current = saved = list.begin();
}

void ParsedObjectList::push_back(ParsedObject* object)
{
    take_redo_tail();
    const bool wasEmpty = list.empty();
    list.push_back(object);
    current = list.end();
    // A clear whose objects were all dropped is undone to the start, not to the drifting end.
    if (wasEmpty)
        saved = list.begin();
}

void ParsedObjectList::add_object(CSketchObject* primitive, bool newPiece)
{
    if (list.empty() || newPiece) {
        if (auto* stroke = new (std::nothrow) ParsedStroke(nullptr))
            push_back(stroke);
    }
    if (!list.empty())
        list.back()->AppendObject(primitive);
}

bool ParsedObjectList::undo_last() noexcept
{
    if (current == list.begin())
        return false;
    --current;
    return true;
}

bool ParsedObjectList::redo_last() noexcept
{
    if (current == list.end())
        return false;
    ++current;
    return true;
}

void ParsedObjectList::clear_for_undo() noexcept
{
    saved = current;
    current = list.begin();
}

void ParsedObjectList::undo_clear() noexcept
{
    current = saved;
}

void ParsedObjectList::clear() noexcept
{
    list.clear();
    current = saved = list.end();
}

void ParsedObjectList::cleanup() noexcept
{
    current = list.end();
}

void ParsedObjectList::splice(position where, ParsedObjectList& other)
{
    if (&other == this)
        return;
    take_redo_tail();
    const bool wasEmpty = list.empty();
    list.splice(where, other.list);
    current = list.end();
    if (wasEmpty)
        saved = list.begin();
    other.current = other.saved = other.list.end();
}

ParsedObjectList::List ParsedObjectList::take_redo_tail()
{
    List tail;
    if (current == list.end())
        return tail;
    bool savedInTail = false;
    for (auto it = current; it != list.end(); ++it)
        savedInTail = savedInTail || it == saved;
    tail.splice(tail.end(), list, current, list.end());
    current = list.end();
    if (savedInTail)
        saved = list.begin();
    return tail;
}

ParsedObjectList::List ParsedObjectList::take_all() noexcept
{
    List all;
    all.splice(all.end(), list);
    current = saved = list.end();
    return all;
}

ParsedObjectList::position ParsedObjectList::replace(position where, List&& pieces)
{
    const bool wasCurrent = where == current;
    const bool wasSaved = where == saved;
    const position after = list.erase(where);
    const position firstPiece = pieces.empty() ? after : pieces.begin();
    list.splice(after, pieces);
    if (wasCurrent)
        current = firstPiece;
    if (wasSaved)
        saved = firstPiece;
    return after;
}
