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
#include "stroke_send.h"

namespace {

// Whether two chains of vertices draw the same line: the same number of vertices at the same places.
bool SameLine(const CSketchObject* a, const CSketchObject* b) noexcept
{
    for (; a && b; a = a->GetNext(), b = b->GetNext())
        if (a->GetCoords() != b->GetCoords())
            return false;
    // Both chains must run out together; a chain that is only the beginning of the other is a
    // different line. Colour and width are not compared.
    return !a && !b;
}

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

// Returns null instead of throwing when the list object cannot be allocated, so callers have to
// test the result.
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
        *out = m_boundingRect;
}

void ParsedObject::SetBoundingRect(Rect_t r)
{
    m_boundingRect = r;
}

// ---------------------------------------------------------------------------------------------
// ParsedStroke

ParsedStroke::ParsedStroke(CSketchObject* firstVertex) : m_first(firstVertex), m_last(firstVertex)
{
    m_group = OBJGROUP_POINT;
    RebuildBounds();
}

// chainBounds is the bare extent of the vertices; half the pen width is added here. first must not
// be null, because its width is read.
ParsedStroke::ParsedStroke(CSketchObject* first, CSketchObject* last, const Rect_t& chainBounds)
    : m_first(first), m_last(last)
{
    m_group = OBJGROUP_POINT;
    SetChainBounds(chainBounds);
}

// The vertices are not deleted, only marked for discard. Code that wants to keep them, or has
// deleted them itself, must clear m_first before the stroke is destroyed.
ParsedStroke::~ParsedStroke()
{
    MarkVertices(OBJGROUP_DISCARD);
}

// Follows the links to the end of the chain and does not stop at m_last, so vertices that belong
// to another stroke must be unlinked first.
void ParsedStroke::MarkVertices(OBJECT_GROUP g)
{
    for (CSketchObject* v = m_first; v; v = v->GetNext())
        v->SetGroup(g);
}

void ParsedStroke::RebuildBounds()
{
    if (!m_first) {
        m_boundingRect.SetRectEmpty();
        m_position = m_boundingRect.TopLeft();
    } else {
        SetChainBounds(ChainBounds(m_first, m_last));
    }
}

// With a half width of 3, a line from (10, 10) to (50, 10) gets the rectangle 7, 7, 53, 13.
// Without the inflation a level line would have no height and its rectangle would count as empty.
// The position is the corner of this widened rectangle, not the first vertex.
void ParsedStroke::SetChainBounds(Rect_t all)
{
    const int h = HalfPenWidth(m_first->GetWidth());
    all.InflateRect(h, h);
    all.NormalizeRect();
    m_boundingRect = all;
    m_position = m_boundingRect.TopLeft();
}

// *out is written only when a part of the stroke is found, so the caller has to give it a value
// beforehand.
void ParsedStroke::GetIntersectRect(Rect_t* out, const Rect_t* clip)
{
    if (!IntersectsRect(clip))
        return;
    Rect_t within;
    within.UnionRect(&m_boundingRect, clip);
    if (within.EqualRect(&m_boundingRect)) {
        *out = m_boundingRect;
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

    // The corners are narrowed to 16 bits for the segments, so the clip has to lie within that
    // range.
    const Rect_t c = *clip;
    const Segment_t edges[4] = {
        Segment_t(int16_t(c.left), int16_t(c.top), int16_t(c.left), int16_t(c.bottom)),
        Segment_t(int16_t(c.left), int16_t(c.top), int16_t(c.right), int16_t(c.top)),
        Segment_t(int16_t(c.right), int16_t(c.top), int16_t(c.right), int16_t(c.bottom)),
        Segment_t(int16_t(c.left), int16_t(c.bottom), int16_t(c.right), int16_t(c.bottom)),
    };
    CSketchObject* before = nullptr;
    // before moves on in the loop header, so a vertex skipped by continue still serves as the
    // start of the next segment.
    for (CSketchObject* v = m_first; v; before = v, v = v->GetNext()) {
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

// Null means that the stroke stays as it is; a list holds the pieces that take its place.
std::unique_ptr<ParsedObjectList> ParsedStroke::CutToRect(SketchDrawingContext& ctx)
{
    std::unique_ptr<ParsedObjectList> pieces = CutStrokeToRect(*this, ctx);
    auto* const only = pieces && pieces->size() == 1 ? static_cast<ParsedStroke*>(pieces->back()) : nullptr;
    if (!only || !SameLine(only->m_first, m_first))
        return pieces;
    // The cut took nothing away (the rectangle met the stroke's rectangle only, or touched its line
    // at an end): the stroke stays rather than give way to a copy of itself, an edit that would
    // change nothing. The copy's vertices are in no list yet.
    std::vector<CSketchObject*> copy;
    for (CSketchObject* v = only->m_first; v; v = v->GetNext())
        copy.push_back(v);
    // Emptied first, so that the destructor does not mark the copied vertices, which are deleted
    // separately below.
    only->m_first = only->m_last = nullptr;
    delete only;
    // From the end: no vertex outlives the one its rectangle hangs on.
    for (auto v = copy.rbegin(); v != copy.rend(); ++v)
        delete *v;
    // The stroke remains in use, so none of its vertices may stay marked for discard.
    MarkVertices(OBJGROUP_POINT);
    return nullptr;
}

uint32_t ParsedStroke::Draw(SketchDrawingContext& ctx)
{
    for (CSketchObject* v = m_first; v; v = v->GetNext())
        v->Draw(ctx);
    return 0;
}

uint32_t ParsedStroke::Send(SketchDrawingContext& ctx)
{
    if (!ctx.GetClip().IsRectNull())
        return SendStrokeInWindow(m_first, ctx);
    uint32_t r = 0;
    bool restarted = false;
    // If A is inside, B and C are outside and D is inside, one end-and-restart is sent at B, none
    // at C, and D opens the new fragment. RESULT_OUTSIDE is turned into 0 because the loop stops
    // at any other nonzero code, which is then returned.
    for (CSketchObject* v = m_first; v && ResultCode(r) == 0; v = v->GetNext()) {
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

// The whole chain moves by the difference between the positions: from (7, 7) to (17, 12) every
// vertex shifts by (10, 5), and the rectangle shifts with it instead of being measured again.
void ParsedStroke::SetPosition(Point_t p)
{
    const Point_t d = p - m_position;
    m_boundingRect.OffsetRect(d);
    MoveChain(m_first, d);
    m_position = p;
}

// The former chain is neither marked nor deleted here; it just stops being reachable from this
// stroke.
void ParsedStroke::SetFirstObject(CSketchObject* object)
{
    m_first = object;
    m_last = object;
    RebuildBounds();
}

void ParsedStroke::AppendObject(CSketchObject* v)
{
    if (!v)
        return;
    const Rect_t vb = BoundsOf(*v);
    if (m_last) {
        m_last->InsertAfter(v);
        // The union covers the new segment as well, since both of its ends lie within the two
        // rectangles.
        m_boundingRect.UnionRect(&m_boundingRect, &vb);
    } else {
        v->Unlink(UNLINK_TAKE_OUT);
        m_first = v;
        m_boundingRect = vb;
    }
    m_last = v;
}

// The discard mark tells reused vertices from new ones: SplitOffRun marks the eraser's own
// vertices, and these only get their group back, while unmarked ones are handed to the layer.
// Adopting a reused vertex would register it twice.
void ParsedStroke::RegisterObjects(TellgardImage* layer)
{
    for (CSketchObject* v = m_first; v; v = v->GetNext()) {
        if (v->GetGroup() == OBJGROUP_DISCARD)
            v->SetGroup(OBJGROUP_POINT);
        else
            layer->AdoptObject(v);
    }
}

// True means that the layer does not hold this stroke's first vertex and nothing was deleted.
// False is returned after a deletion and also for an empty layer.
bool ParsedStroke::DeleteObjects(TellgardImage* layer)
{
    if (layer->IsEmpty())
        return false;
    if (!m_first || !layer->HoldsObject(m_first))
        return true;
    std::vector<CSketchObject*> chain;
    for (CSketchObject* v = m_first; v; v = v->GetNext())
        chain.push_back(v);
    // Cleared before the deletions, so that the destructor cannot walk through deleted vertices.
    m_first = m_last = nullptr;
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
    for (CSketchObject* v = m_first; v; v = v->GetNext())
        if (Meet(BoundsOf(*v), *r))
            return true;
    return false;
}

// Lets go of the vertices without marking them, so the destructor leaves their group alone.
// ParsedSingleObject marks its object instead.
void ParsedStroke::ReleaseAfterCut()
{
    m_first = m_last = nullptr;
}

// Judged by the first vertex alone. Once that vertex is marked for discard, the stroke no longer
// counts as an eraser.
bool ParsedStroke::IsEraser() const
{
    return m_first && m_first->GetGroup() == OBJGROUP_POINT && m_first->GetColor() == GETCOL(0);
}

// Reduces an eraser stroke to the runs that lie over earlier objects. Null means that there is
// nothing to replace, while an empty list means that the eraser covers nothing and no piece of it
// is kept.
std::unique_ptr<ParsedObjectList> ParsedStroke::Compress(TellgardImage* layer)
{
    if (!IsEraser())
        return nullptr;
    std::unique_ptr<ParsedObjectList> result = NewStartedList();
    if (!result)
        return nullptr;
    // A copy, because splitting off runs rebuilds m_boundingRect to fit what is left, while later
    // objects must still be tested against the full extent.
    const Rect_t eraser = m_boundingRect;
    ParsedObjectList work;
    work.start();
    work.push_back(this);

    bool touched = false;
    // Stops at this stroke, since an eraser acts only on what was drawn before it.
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
        // The work list also holds this stroke, which belongs to the caller; only the remainders
        // made during this pass are deleted here.
        if (w == this)
            continue;
        static_cast<ParsedStroke*>(w)->MarkVertices(OBJGROUP_DISCARD);
        delete w;
    }
    return result;
}

// Moves each run of vertices that touches over into result and leaves the rest in work. In a chain
// A B C D E where only C is covered, the run starts one vertex early, at B, because the segment
// into C starts there. This stroke keeps A, result gets B C, and a new stroke D E joins work.
void ParsedStroke::ExtractCoveredRuns(ParsedObjectList& work, ParsedObjectList& result, ParsedObject& over)
{
    const Rect_t overBounds = BoundsOf(over);
    ParsedStroke* t = this;
    CSketchObject* runStart = nullptr;
    bool inRun = false;
    // Starting at m_first rather than null makes a run that begins with the first vertex start at
    // that vertex.
    CSketchObject* before = m_first;
    for (CSketchObject* v = m_first; v;) {
        // Read before any split, which relinks the chain around v.
        CSketchObject* const next = v->GetNext();
        const Rect_t vb = BoundsOf(*v);
        // The two rectangles are compared first, so that the object's own test runs only where
        // they meet.
        const bool covered = Meet(vb, overBounds) && over.IntersectsRect(&vb);
        if (covered && !inRun) {
            runStart = before;
            inRun = true;
        } else if (!covered && inRun) {
            // The rest of the chain now lives in the new stroke, so the next run has to be split
            // off from that one.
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
    // Read before the run is unlinked. When the run starts at the first vertex, nothing stays in
    // front of it and this stroke becomes empty; later passes then find no vertices in it.
    m_last = runStart->GetPrevious();
    if (!m_last)
        m_first = nullptr;

    for (CSketchObject* v = runStart; v && v != runEnd;) {
        CSketchObject* const next = v->GetNext();
        v->Unlink(UNLINK_CUT);
        v->SetGroup(OBJGROUP_DISCARD);
        // Only the first vertex opens a new piece, so the whole run ends up as one stroke.
        result.add_object(v, v == runStart);
        v = next;
    }
    CSketchObject* after = nullptr;
    if (runEnd) {
        after = runEnd->GetNext();
        runEnd->Unlink(UNLINK_TAKE_OUT);
    }
    // Measured only now, after the run and runEnd have been unlinked, so the rectangle fits the
    // vertices that stay.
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

ParsedSingleObject::ParsedSingleObject(CSketchObject* wrapped) : m_object(wrapped)
{
    if (m_object) {
        m_group = m_object->GetGroup();
        m_position = m_object->GetPosition();
        m_object->GetBoundingRect(&m_boundingRect);
    }
}

ParsedSingleObject::~ParsedSingleObject()
{
    if (m_object)
        m_object->SetGroup(OBJGROUP_DISCARD);
}

// Asks the wrapped object each time and refreshes the stored rectangle, which is the answer only
// when there is no object. Unlike the base version, this one needs a non-null out.
void ParsedSingleObject::GetBoundingRect(Rect_t* out)
{
    if (m_object)
        m_object->GetBoundingRect(&m_boundingRect);
    *out = m_boundingRect;
}

void ParsedSingleObject::SetBoundingRect(Rect_t r)
{
    if (m_object)
        m_object->SetBoundingRect(r);
    m_boundingRect = r;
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
    return m_object ? m_object->Draw(ctx) : 0;
}

uint32_t ParsedSingleObject::Send(SketchDrawingContext& ctx)
{
    return m_object ? m_object->Send(ctx) : 0;
}

Point_t ParsedSingleObject::GetPosition() const
{
    return m_object ? m_object->GetPosition() : m_position;
}

void ParsedSingleObject::SetPosition(Point_t p)
{
    if (m_object) {
        m_object->SetPosition(p);
        m_object->GetBoundingRect(&m_boundingRect);
    }
    m_position = p;
}

void ParsedSingleObject::SetFirstObject(CSketchObject* wrapped)
{
    m_object = wrapped;
}

// There is room for one object, so appending replaces the wrapped one; the former object is not
// marked.
void ParsedSingleObject::AppendObject(CSketchObject* wrapped)
{
    m_object = wrapped;
}

// Unlike a stroke's vertices, the object is handed to the layer even when it had been marked for
// discard; it first gets back the group stored in this wrapper.
void ParsedSingleObject::RegisterObjects(TellgardImage* layer)
{
    if (!m_object)
        return;
    if (m_object->GetGroup() == OBJGROUP_DISCARD)
        m_object->SetGroup(GetGroup());
    layer->AdoptObject(m_object);
}

bool ParsedSingleObject::DeleteObjects(TellgardImage* layer)
{
    if (layer->IsEmpty())
        return false;
    if (!m_object || !layer->HoldsObject(m_object))
        return true;
    CSketchObject* const gone = m_object;
    // Cleared before the deletion, so that the destructor does not mark a deleted object.
    m_object = nullptr;
    layer->DeleteObject(gone);
    return false;
}

unsigned ParsedSingleObject::GetContentGroup()
{
    return m_object ? m_object->GetGroup() : OBJGROUP_DISCARD;
}

std::unique_ptr<ParsedObjectList> ParsedSingleObject::Compress(TellgardImage*)
{
    return nullptr;
}

bool ParsedSingleObject::IntersectsRect(const Rect_t* r)
{
    return m_object && Meet(BoundsOf(*m_object), *r);
}

void ParsedSingleObject::ReleaseAfterCut()
{
    // No piece ever reuses the object (picture bands are copies), so nothing keeps it any more.
    if (m_object)
        m_object->SetGroup(OBJGROUP_DISCARD);
    m_object = nullptr;
}

// ---------------------------------------------------------------------------------------------
// ParsedObjectList

ParsedObjectList::ParsedObjectList() : m_current(m_list.end()), m_saved(m_list.end())
{
}

ParsedObjectList::ParsedObjectList(const ParsedObjectList& other) : m_current(m_list.end()), m_saved(m_list.end())
{
    *this = other;
}

// Copies the pointers, not the objects, so both lists name the same ones. The two positions are
// iterators into the other list's nodes and have to be carried over as distances from its start.
ParsedObjectList& ParsedObjectList::operator=(const ParsedObjectList& other)
{
    if (this == &other)
        return *this;
    const auto currentIndex = std::distance(other.m_list.cbegin(), List::const_iterator(other.m_current));
    const auto savedIndex = std::distance(other.m_list.cbegin(), List::const_iterator(other.m_saved));
    m_list = other.m_list;
    m_current = std::next(m_list.begin(), currentIndex);
    m_saved = std::next(m_list.begin(), savedIndex);
    return *this;
}

// The elements are plain pointers: destroying a list does not delete the objects it names.
ParsedObjectList::~ParsedObjectList() = default;

// Everything from m_current on counts as undone and everything before it as done; m_saved
// remembers where m_current stood before a clear.
void ParsedObjectList::start() noexcept
{
    m_current = m_saved = m_list.begin();
}

void ParsedObjectList::push_back(ParsedObject* object)
{
    take_redo_tail();
    // Tested after the redo tail is gone, so a list whose entries were all undone counts as empty
    // too.
    const bool wasEmpty = m_list.empty();
    m_list.push_back(object);
    m_current = m_list.end();
    // A clear whose objects were all dropped is undone to the start, not to the drifting end.
    if (wasEmpty)
        m_saved = m_list.begin();
}

void ParsedObjectList::add_object(CSketchObject* primitive, bool newPiece)
{
    if (m_list.empty() || newPiece) {
        if (auto* stroke = new (std::nothrow) ParsedStroke(nullptr))
            push_back(stroke);
    }
    if (!m_list.empty())
        m_list.back()->AppendObject(primitive);
}

// Only the position moves. With a, b, c all done, one undo leaves m_current at c, so a and b are
// done and c waits for redo_last.
bool ParsedObjectList::undo_last() noexcept
{
    if (m_current == m_list.begin())
        return false;
    --m_current;
    return true;
}

bool ParsedObjectList::redo_last() noexcept
{
    if (m_current == m_list.end())
        return false;
    ++m_current;
    return true;
}

// Nothing is removed: with the position at the start every entry looks undone, and undo_clear
// brings the former position back from m_saved.
void ParsedObjectList::clear_for_undo() noexcept
{
    m_saved = m_current;
    m_current = m_list.begin();
}

void ParsedObjectList::undo_clear() noexcept
{
    m_current = m_saved;
}

void ParsedObjectList::clear() noexcept
{
    m_list.clear();
    m_current = m_saved = m_list.end();
}

// Makes every entry count as done, undone ones included, without removing any.
void ParsedObjectList::cleanup() noexcept
{
    m_current = m_list.end();
}

void ParsedObjectList::splice(position where, ParsedObjectList& other)
{
    if (&other == this)
        return;
    // This removes the undone entries, so where must be a done entry or the end; an iterator into
    // the tail would no longer belong to this list.
    take_redo_tail();
    const bool wasEmpty = m_list.empty();
    m_list.splice(where, other.m_list);
    m_current = m_list.end();
    if (wasEmpty)
        m_saved = m_list.begin();
    other.m_current = other.m_saved = other.m_list.end();
}

ParsedObjectList::List ParsedObjectList::take_redo_tail()
{
    List tail;
    if (m_current == m_list.end())
        return tail;
    bool savedInTail = false;
    for (auto it = m_current; it != m_list.end(); ++it)
        savedInTail = savedInTail || it == m_saved;
    tail.splice(tail.end(), m_list, m_current, m_list.end());
    m_current = m_list.end();
    // The splice took the node m_saved pointed at into the other list, so it falls back to the
    // start. If m_saved was the end it is still valid and stays.
    if (savedInTail)
        m_saved = m_list.begin();
    return tail;
}

ParsedObjectList::List ParsedObjectList::take_all() noexcept
{
    List all;
    all.splice(all.end(), m_list);
    m_current = m_saved = m_list.end();
    return all;
}

// On return pieces holds the replaced entry, and the result is the position just after the new
// ones.
ParsedObjectList::position ParsedObjectList::replace(position where, List&& pieces)
{
    return exchange(where, 1, pieces);
}

// Swaps count entries from first on with those in other, so a second call with the number of
// entries put in restores the list. With a b c, m_current at b, and x y in other, exchanging b
// gives a x y c, leaves b in other, moves m_current to x and returns c. At least count entries
// must follow from first on.
ParsedObjectList::position ParsedObjectList::exchange(position first, std::size_t count, List& other)
{
    const position last = std::next(first, static_cast<std::ptrdiff_t>(count));
    bool currentOut = false;
    bool savedOut = false;
    for (position it = first; it != last; ++it) {
        currentOut = currentOut || it == m_current;
        savedOut = savedOut || it == m_saved;
    }
    List out;
    out.splice(out.end(), m_list, first, last);
    // Taken before the splice, which empties other; list iterators stay valid across it. With
    // nothing to put in, a position on a removed entry moves to the one after the gap.
    const position firstIn = other.empty() ? last : other.begin();
    m_list.splice(last, other);
    other.swap(out);
    if (currentOut)
        m_current = firstIn;
    if (savedOut)
        m_saved = firstIn;
    return last;
}
