// TellgardImage: one layer of a drawing. It owns every primitive it holds (its object list, in
// arrival order), groups them into undoable parsed objects (its parsed-object list with the live |
// undone split), keeps the stroke still being drawn, and asks its drawing to record history.
//
// The layer has no lock of its own: a drawing's layers are used under the drawing's lock. A
// free-standing layer (no drawing) records no history and is serialised by its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raziri/export.h"
#include "raziri/geometry.h"
#include "raziri/object_list.h"
#include "raziri/parsed_object.h"
#include "raziri/results.h"
#include "raziri/sketch_object.h"

class ApplyFunction;
class LayeredImage;

// Flags of DeleteAll.
inline constexpr unsigned short DELALL_EVERYTHING = 0xFFFF;  // empty everything, without undo
inline constexpr unsigned short DELALL_CLEAR_SCREEN =
    0x8000;  // clear with undo; a layer mask may follow in the low byte

class RAZIRI_API TellgardImage {
public:
    using Position = ParsedObjectList::position;
    using ObjectPosition = SketchObjectList::iterator;

    TellgardImage(unsigned id, LayeredImage* drawing);
    explicit TellgardImage(unsigned id);
    TellgardImage(const TellgardImage&) = delete;
    TellgardImage& operator=(const TellgardImage&) = delete;
    // Empties the layer as DeleteAll(DELALL_EVERYTHING) does.
    ~TellgardImage();

    // Takes the object (it belongs to the layer from now on) and returns it. A stroke point that
    // continues a stroke (it has a predecessor) is linked behind the open stroke's last vertex; when
    // no stroke is open it starts a new one. Pictures and other objects close the open stroke and
    // become parsed objects at once.
    CSketchObject* AddAtTail(CSketchObject* object);
    // Builds a stroke point inside the layer; null when it cannot be allocated.
    CSketchObject* AddObject(int x, int y, unsigned colour, unsigned char width, bool newStroke);
    // Turns the open stroke, if any, into a parsed object with its history entry.
    void CloseLastObject();
    // DELALL_CLEAR_SCREEN: a clear with undo (IMGRES_NOTHING_DONE when nothing is live); any other
    // value empties the layer without undo.
    uint32_t DeleteAll(unsigned short flags);
    uint32_t ClearScreen();
    // Deletes the oldest parsed object with its primitives; the history is not touched.
    uint32_t DeleteFirst();
    // Normalises rect in place and cuts it out of every live parsed object that it meets: each is
    // replaced by its pieces, in one edit of the drawing's history (the replaced objects are kept
    // whole, so that the edit can be undone).
    uint32_t CutToRect(Rect_t& rect);
    // Moves the other layer's parsed objects and primitives to the end of this layer, live, in one
    // edit of the drawing's history; the other layer is left empty.
    void SpliceImages(TellgardImage* other);
    // The eraser reduction of every parsed object; the history is not changed.
    uint32_t Compress();
    // Closes the open stroke, then writes the bounds of the live content.
    void GetBounds(Rect_t* out);

    uint32_t Undo();
    uint32_t Redo();
    uint32_t UndoClearScreen();
    uint32_t RedoClearScreen();
    // 1 when nothing can be undone (redone), else 0.
    uint8_t CheckUndoStatus() const;
    uint8_t CheckRedoStatus() const;
    // Drops (and destroys) the redo tail.
    void ClearUndo();
    // Undoes the last done edit (a cut, a splice), or redoes the first undone one: the objects it
    // replaced and the ones it made change places again. IMGRES_NOTHING_TO_UNDO (REDO) when there
    // is none.
    uint32_t UndoEdit();
    uint32_t RedoEdit();

    // For the drawing: the edit this layer made during the drawing's step becomes its last done one.
    void CommitEdit();
    // For the drawing: the undone edits can never be redone; what they made is destroyed.
    void DropUndoneEdits();
    // For the drawing: no edit can be undone or redone any more; what they hold is destroyed.
    void ForgetEdits();
    // The parsed objects that the edits keep out of the list (replaced ones, or undone new ones).
    std::vector<ParsedObject*> GetHeldObjects() const;

    // The first parsed object, or the null position (the list's end) when there is none.
    Position GetFirst() noexcept { return m_parsed.begin(); }
    // The current position: the end of the live range.
    Position GetEnd() const noexcept { return m_parsed.undo(); }
    // The end of the whole parsed-object list, live and undone (the null position).
    Position GetParsedEnd() noexcept { return m_parsed.end(); }
    // First and last primitive; the null position GetObjectsEnd() when the layer holds none.
    ObjectPosition GetFirstObject() noexcept { return m_objects.begin(); }
    ObjectPosition GetLastObject() noexcept;
    ObjectPosition GetObjectsEnd() noexcept { return m_objects.end(); }
    // Takes the primitive at the position out of the object list without deleting it (the caller
    // owns it from then on); position and the result become the position after it.
    ObjectPosition EraseObject(ObjectPosition& position);
    // Calls fn on each point of the open stroke, first point first, until one fails.
    void ApplyToPartials(ApplyFunction& fn);
    uint32_t GetImageID() const noexcept { return m_id; }

    // For parsed objects: appends a primitive to the object list (the layer owns it from then on).
    void AdoptObject(CSketchObject* object);
    // For parsed objects: whether the primitive is in this layer's object list.
    bool HoldsObject(const CSketchObject* object) const noexcept;
    // For parsed objects: takes a listed primitive out of its chain and the object list, and
    // deletes it.
    void DeleteObject(CSketchObject* object) noexcept;

    bool IsEmpty() const noexcept { return m_objects.empty(); }
    std::size_t GetObjectCount() const noexcept { return m_objects.size(); }
    std::size_t GetParsedCount() const noexcept { return m_parsed.size(); }
    // The open stroke's first and last points, null when no stroke is open.
    CSketchObject* GetOpenStroke() const noexcept { return m_openFirst; }
    CSketchObject* GetOpenStrokeLast() const noexcept { return m_openLast; }

private:
    // One place where an edit changed the parsed-object list: the objects that stand there with
    // the edit undone (before) and done (after) take turns, the others waiting in held.
    struct Replacement {
        std::size_t indexBefore;  // where the objects stand with the edit undone
        std::size_t indexAfter;   // where they stand with it done
        std::size_t inList;       // how many objects of this place the list holds now
        ParsedObjectList::List held;
    };
    // The replacements of one edit, in list order.
    using Edit = std::vector<Replacement>;

    // Makes the open stroke from first to last, whose vertices' rectangles unite to chainBounds,
    // a parsed object.
    void ProcessLastObject(CSketchObject* first, CSketchObject* last, const Rect_t& chainBounds);
    void FlushImage();
    void AppendPrimitive(CSketchObject* object);
    void RestoreSuccessor(CSketchObject* given);
    void AppendParsed(ParsedObject* object);
    void DestroyParsed(ParsedObject* object);
    void DestroyRedoTail();
    // Puts the pieces (taken out of their list) in the place of the parsed object at the position,
    // deletes that object and registers the pieces' primitives; returns the position after them.
    Position ReplaceParsed(Position at, ParsedObjectList& pieces);
    void Record();
    // The first change of an edit: what could have been redone goes, and the drawing's step
    // learns that this layer takes part.
    void BeginEdit();
    // False, nothing changed, when the list cannot hold the edit's places.
    bool SwapEdit(Edit& edit, bool undo);
    // Destroys the held objects of the edits from the index on and forgets those edits.
    void DestroyEdits(std::size_t from);

    SketchObjectList m_objects;
    uint8_t m_id;
    ParsedObjectList m_parsed;
    CSketchObject* m_openFirst = nullptr;
    CSketchObject* m_openLast = nullptr;
    Rect_t m_openBounds;  // the union of the open stroke's vertex rectangles, as each joins
    LayeredImage* m_drawing = nullptr;
    std::vector<Edit> m_edits;  // done ones first, then undone ones
    std::size_t m_editsDone = 0;
    std::size_t m_editReach = 0;  // how many objects of the list the done edits' places may span
    Edit m_openEdit;              // the edit of the drawing's step in progress
    bool m_editOpen = false;
};

// A free-standing layer allocated by the library; null when memory runs out.
RAZIRI_API TellgardImage* GetNewTellgardImage(unsigned id);
// Destroys a layer made by GetNewTellgardImage; null is ignored.
RAZIRI_API void ReleaseTellgardImage(TellgardImage* layer);
