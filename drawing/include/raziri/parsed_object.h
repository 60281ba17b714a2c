// Parsed objects: the units of undo, drawing, sending and hit testing that a layer makes of its
// primitives (ParsedObject, ParsedStroke, ParsedSingleObject, ParsedBitmap), and ParsedObjectList,
// a layer's ordered list of them with its current (live | undone) and saved positions.
//
// Parsed objects refer to primitives without owning them; the layer's object list owns every
// primitive. A parsed object that gives a primitive up marks it OBJGROUP_DISCARD and the layer's
// flush deletes it. None of these classes locks: they are used only through their layer, under the
// drawing's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "raziri/export.h"
#include "raziri/geometry.h"
#include "raziri/sketch_object.h"

class ParsedObjectList;
class SketchDrawingContext;
class TellgardImage;

class RAZIRI_API ParsedObject : public CSketchObject {
public:
    // A parsed object keeps the rectangle of the whole object itself.
    void GetBoundingRect(Rect_t* out) override;
    void SetBoundingRect(Rect_t r) override;
    // Cuts ctx's clip out of the object and returns the pieces that remain, or null when the object
    // is not cut; the layer then keeps it whole. What is cut away is marked OBJGROUP_DISCARD; new
    // primitives of the pieces enter the layer through RegisterObjects.
    virtual std::unique_ptr<ParsedObjectList> CutToRect(SketchDrawingContext& ctx) = 0;
    // Makes the primitive the object's (first) element.
    virtual void SetFirstObject(CSketchObject* object) = 0;
    // Adds a primitive at the end.
    virtual void AppendObject(CSketchObject* object) = 0;
    // Hands the object's primitives to the layer's object list: primitives marked OBJGROUP_DISCARD
    // are already there (the layer keeps the object that a cut replaced, for undo) and get their
    // group back, the others are appended.
    virtual void RegisterObjects(TellgardImage* layer) = 0;
    // Takes the object's primitives out of the layer's object list and deletes them. The result
    // is ignored by every caller (true: nothing was deleted although the layer holds objects).
    virtual bool DeleteObjects(TellgardImage* layer) = 0;
    // The group of what the object holds.
    virtual unsigned GetContentGroup() = 0;
    // The eraser reduction; null when the object has nothing to reduce. Otherwise the object has
    // given up every primitive it held: the caller deletes it and adopts the returned pieces.
    virtual std::unique_ptr<ParsedObjectList> Compress(TellgardImage* layer) = 0;
    // True when some primitive of the object meets the rectangle.
    virtual bool IntersectsRect(const Rect_t* r) = 0;
    // For a caller of a cut that owns the primitives itself: the object lets go of them (a single
    // object marks its own for discarding first), so that deleting the object touches none.
    virtual void ReleaseAfterCut() = 0;

protected:
    ParsedObject() = default;

    Rect_t m_boundingRect;
};

// One finished stroke: the chain of vertices that starts at the first vertex and follows the
// successor links; the last vertex is the one without successor.
class RAZIRI_API ParsedStroke : public ParsedObject {
public:
    // first may be null: an empty stroke, filled later with AppendObject.
    explicit ParsedStroke(CSketchObject* first);
    // A stroke whose chain from first to last the caller has measured: chainBounds is the union
    // of its vertices' rectangles.
    ParsedStroke(CSketchObject* first, CSketchObject* last, const Rect_t& chainBounds);
    // Marks every vertex of the chain OBJGROUP_DISCARD.
    ~ParsedStroke() override;

    void GetIntersectRect(Rect_t* out, const Rect_t* clip) override;
    // The parts outside the rectangle as new strokes of new vertices; every old vertex is marked
    // for discarding, and the chain stays whole. Null, the stroke left as it was, when the cut would
    // take nothing away from its line.
    std::unique_ptr<ParsedObjectList> CutToRect(SketchDrawingContext& ctx) override;
    uint32_t Draw(SketchDrawingContext& ctx) override;
    // Without a clip every vertex in chain order, each run of vertices outside the handheld's
    // range ending the trace fragment once. With one (the handheld's window), each run of
    // segments that meet the clip goes whole as a fragment of its own with its line width.
    uint32_t Send(SketchDrawingContext& ctx) override;
    void SetPosition(Point_t p) override;

    void SetFirstObject(CSketchObject* object) override;
    void AppendObject(CSketchObject* object) override;
    void RegisterObjects(TellgardImage* layer) override;
    bool DeleteObjects(TellgardImage* layer) override;
    unsigned GetContentGroup() override;
    std::unique_ptr<ParsedObjectList> Compress(TellgardImage* layer) override;
    bool IntersectsRect(const Rect_t* r) override;
    void ReleaseAfterCut() override;

    CSketchObject* GetFirstVertex() const noexcept { return m_first; }
    CSketchObject* GetLastVertex() const noexcept { return m_last; }

private:
    void RebuildBounds();
    void SetChainBounds(Rect_t all);
    void MarkVertices(OBJECT_GROUP group);
    bool IsEraser() const;
    void ExtractCoveredRuns(ParsedObjectList& work, ParsedObjectList& result, ParsedObject& over);
    ParsedStroke* SplitOffRun(CSketchObject* runStart, CSketchObject* runEnd, ParsedObjectList& work,
                              ParsedObjectList& result);

    CSketchObject* m_first = nullptr;
    CSketchObject* m_last = nullptr;
};

// One picture or other single primitive; the wrapper's group is the object's group when wrapped.
class RAZIRI_API ParsedSingleObject : public ParsedObject {
public:
    explicit ParsedSingleObject(CSketchObject* object);
    // Marks the object OBJGROUP_DISCARD.
    ~ParsedSingleObject() override;

    // Asks the object and keeps the answer as the wrapper's own rectangle too.
    void GetBoundingRect(Rect_t* out) override;
    void SetBoundingRect(Rect_t r) override;
    // Removed (no pieces) when the rectangle covers it whole, kept whole otherwise.
    std::unique_ptr<ParsedObjectList> CutToRect(SketchDrawingContext& ctx) override;
    uint32_t Draw(SketchDrawingContext& ctx) override;
    uint32_t Send(SketchDrawingContext& ctx) override;
    Point_t GetPosition() const override;
    void SetPosition(Point_t p) override;

    void SetFirstObject(CSketchObject* object) override;
    void AppendObject(CSketchObject* object) override;
    void RegisterObjects(TellgardImage* layer) override;
    bool DeleteObjects(TellgardImage* layer) override;
    unsigned GetContentGroup() override;
    std::unique_ptr<ParsedObjectList> Compress(TellgardImage* layer) override;
    bool IntersectsRect(const Rect_t* r) override;
    void ReleaseAfterCut() override;

    CSketchObject* GetObject() const noexcept { return m_object; }

private:
    CSketchObject* m_object = nullptr;
};

// A picture; it differs from ParsedSingleObject only in its cut.
class RAZIRI_API ParsedBitmap : public ParsedSingleObject {
public:
    explicit ParsedBitmap(CSketchObject* picture) : ParsedSingleObject(picture) {}
    // Up to four cropped copies around the rectangle; the old picture is discarded.
    std::unique_ptr<ParsedObjectList> CutToRect(SketchDrawingContext& ctx) override;
};

// A layer's parsed objects, oldest first. Objects before the current position are live, the ones
// from it to the end are undone (the redo tail). The saved position remembers where the current
// position stood when the layer was last cleared. A position designates an element or the end; no
// position ever designates an element that has left the list.
//
// The list does not own its parsed objects: removing, clearing or destroying it never deletes one,
// and copies share them. Operations that drop elements leave the deleting to the owner, which can
// take the dropped elements with take_redo_tail first.
class RAZIRI_API ParsedObjectList {
public:
    using List = std::list<ParsedObject*>;
    using position = List::iterator;

    ParsedObjectList();
    // The same pointers in the same order; the positions designate the elements of the same index.
    ParsedObjectList(const ParsedObjectList& other);
    ParsedObjectList& operator=(const ParsedObjectList& other);
    ~ParsedObjectList();

    // m_current = m_saved = the first element (the end when empty).
    void start() noexcept;
    // Drops the redo tail, appends the object, m_current = end. A saved position whose element was
    // dropped, or that stood in an emptied list, designates the first element afterwards.
    void push_back(ParsedObject* object);
    // Appends the primitive to the last parsed object, first appending a new empty stroke when the
    // list is empty or newPiece is set (the primitive goes to the last object when that fails).
    void add_object(CSketchObject* primitive, bool newPiece);
    // One element back or forward; false, and nothing moves, at the beginning or the end.
    bool undo_last() noexcept;
    bool redo_last() noexcept;
    // m_saved = m_current; m_current = the first element: every object becomes undone.
    void clear_for_undo() noexcept;
    // m_current = m_saved.
    void undo_clear() noexcept;
    // Every element leaves the list (no object is deleted); m_current = m_saved = end.
    void clear() noexcept;
    // m_current = end: every element is live.
    void cleanup() noexcept;
    // The current position.
    position undo() const noexcept { return m_current; }
    // Drops this list's redo tail, moves every element of other (live and undone) in order in
    // front of where, and sets m_current = end. other is left empty with both positions at its end.
    void splice(position where, ParsedObjectList& other);

    // Takes the redo tail out of the list and returns it; m_current = end, and a saved position
    // that designated a dropped element goes back to the start.
    List take_redo_tail();
    // Replaces the element at where by the pieces, in order; a position that designated it now
    // designates the first piece (or the element after it). Returns the position after the pieces.
    position replace(position where, List&& pieces);
    // Swaps the count elements from first for the elements of other, which take their place in
    // order while other receives them; a position that designated one of them now designates the
    // first element put in (or the element after them). Returns the position after what was put in.
    position exchange(position first, std::size_t count, List& other);

    // Takes every element out of the list and returns them; m_current = m_saved = end.
    List take_all() noexcept;

    position begin() noexcept { return m_list.begin(); }
    bool at_begin() const noexcept { return m_current == m_list.cbegin(); }
    bool at_end() const noexcept { return m_current == m_list.cend(); }
    position end() noexcept { return m_list.end(); }
    bool empty() const noexcept { return m_list.empty(); }
    std::size_t size() const noexcept { return m_list.size(); }
    ParsedObject* back() const noexcept { return m_list.empty() ? nullptr : m_list.back(); }
    position saved_position() const noexcept { return m_saved; }

private:
    List m_list;
    position m_current;
    position m_saved;
};
