// TellgardImage: one layer of the drawing, its primitives, parsed objects and open stroke.
#include "raziri/layer.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "raziri/applier.h"
#include "raziri/drawing_context.h"
#include "raziri/layered_image.h"

namespace {

bool Meet(const Rect_t& a, const Rect_t& b) noexcept
{
    Rect_t tmp;
    return tmp.IntersectRect(&a, &b);
}

}  // namespace

TellgardImage::TellgardImage(unsigned layerId, LayeredImage* owner)
    : m_id(static_cast<uint8_t>(layerId)), m_drawing(owner)
{
    m_parsed.start();
}

TellgardImage::TellgardImage(unsigned layerId) : TellgardImage(layerId, nullptr)
{
}

TellgardImage::~TellgardImage()
{
    DeleteAll(DELALL_EVERYTHING);
}

// ---- history ----

void TellgardImage::Record()
{
    if (m_drawing)
        m_drawing->AddLayerCommand(m_id);
}

// ---- edits ----

void TellgardImage::BeginEdit()
{
    if (m_editOpen)
        return;
    DestroyRedoTail();
    m_editOpen = true;
    if (m_drawing)
        m_drawing->JoinStep(m_id);
}

void TellgardImage::CommitEdit()
{
    if (!m_editOpen)
        return;
    m_editOpen = false;
    DropUndoneEdits();
    m_edits.push_back(std::move(m_openEdit));
    m_openEdit.clear();
    m_editsDone = m_edits.size();
    m_editReach = std::max(m_editReach, m_parsed.size());
}

void TellgardImage::DestroyEdits(std::size_t from)
{
    for (auto edit = m_edits.begin() + static_cast<std::ptrdiff_t>(from); edit != m_edits.end(); ++edit)
        for (Replacement& place : *edit)
            for (ParsedObject* object : place.held)
                DestroyParsed(object);
    m_edits.resize(from);
}

void TellgardImage::DropUndoneEdits()
{
    DestroyEdits(m_editsDone);
}

void TellgardImage::ForgetEdits()
{
    DestroyEdits(0);
    m_editsDone = 0;
    m_editReach = 0;
}

std::vector<ParsedObject*> TellgardImage::GetHeldObjects() const
{
    std::vector<ParsedObject*> held;
    for (const Edit& edit : m_edits)
        for (const Replacement& place : edit)
            held.insert(held.end(), place.held.begin(), place.held.end());
    return held;
}

bool TellgardImage::SwapEdit(Edit& edit, bool undo)
{
    // The last place reaches farthest; a list too short for it is not the one the edit knew.
    const Replacement& last = edit.back();
    if ((undo ? last.indexAfter : last.indexBefore) + last.inList > m_parsed.size())
        return false;
    // The places stand in list order, and each one's index holds once the places before it are
    // in the state being made: one walk along the list serves them all.
    Position at = m_parsed.begin();
    std::size_t index = 0;
    for (Replacement& place : edit) {
        const std::size_t target = undo ? place.indexBefore : place.indexAfter;
        at = std::next(at, static_cast<std::ptrdiff_t>(target - index));
        const std::size_t coming = place.held.size();
        at = m_parsed.exchange(at, place.inList, place.held);
        place.inList = coming;
        index = target + coming;
    }
    return true;
}

uint32_t TellgardImage::UndoEdit()
{
    if (m_editsDone == 0 || !SwapEdit(m_edits[m_editsDone - 1], true))
        return IMGRES_NOTHING_TO_UNDO;
    --m_editsDone;
    return IMGRES_OK;
}

uint32_t TellgardImage::RedoEdit()
{
    if (m_editsDone == m_edits.size() || !SwapEdit(m_edits[m_editsDone], false))
        return IMGRES_NOTHING_TO_REDO;
    ++m_editsDone;
    return IMGRES_OK;
}

// ---- primitives and parsed objects ----

void TellgardImage::AppendPrimitive(CSketchObject* object)
{
    m_objects.push_back(object);
}

void TellgardImage::AdoptObject(CSketchObject* object)
{
    if (object && !object->IsListed())
        AppendPrimitive(object);
}

bool TellgardImage::HoldsObject(const CSketchObject* object) const noexcept
{
    return object && object->IsListed();
}

void TellgardImage::DeleteObject(CSketchObject* object) noexcept
{
    object->TakeOutForDeletion();
    m_objects.Delete(object);
}

TellgardImage::ObjectPosition TellgardImage::GetLastObject() noexcept
{
    return m_objects.last();
}

TellgardImage::ObjectPosition TellgardImage::EraseObject(ObjectPosition& position)
{
    position = m_objects.release(position);
    return position;
}

void TellgardImage::DestroyParsed(ParsedObject* object)
{
    object->DeleteObjects(this);
    delete object;
}

void TellgardImage::DestroyRedoTail()
{
    // Undone objects that leave the list can never come back: reclaim them with their primitives,
    // which no other parsed object shares.
    const ParsedObjectList::List tail = m_parsed.take_redo_tail();
    // A cleared layer's tail holds objects that done edits put in place: those edits have lost
    // their places.
    if (!tail.empty() && m_parsed.size() < m_editReach)
        ForgetEdits();
    for (ParsedObject* object : tail)
        DestroyParsed(object);
}

void TellgardImage::AppendParsed(ParsedObject* object)
{
    DestroyRedoTail();
    m_parsed.push_back(object);
    Record();
}

void TellgardImage::FlushImage()
{
    m_objects.DeleteDiscarded();
}

// ---- content ----

CSketchObject* TellgardImage::AddAtTail(CSketchObject* object)
{
    if (!object)
        return nullptr;
    const bool isPoint = object->GetGroup() == OBJGROUP_POINT;
    CSketchObject* const given = object->GetPrevious();
    // A point continues a stroke only while one is open; a continuing point that arrives after the
    // stroke was closed (undone, cleared or sent meanwhile) starts a new one instead of trailing
    // behind a finished stroke.
    const bool continues = isPoint && given && m_openFirst;
    if (m_openFirst && !continues)
        CloseLastObject();
    // The stroke marker of the link client, in no layer, simply lets go as the stroke takes the
    // point.
    const bool givenLetsGo = given && given != m_openLast && given->GetNext() == object;
    const bool markerLetsGo = givenLetsGo && continues && !given->IsListed();
    if (givenLetsGo && !markerLetsGo)
        RestoreSuccessor(given);

    AppendPrimitive(object);
    if (isPoint) {
        if (continues) {
            // Linked from both sides before its rectangle is computed, so that the rectangle can
            // follow the stroke's last vertex instead of being kept.
            object->ContinueStroke(markerLetsGo ? given : nullptr, m_openLast, m_openBounds);
            m_openLast = object;
        } else {
            if (given)
                object->SetPrevious(nullptr);
            m_openFirst = m_openLast = object;
            object->GetBoundingRect(&m_openBounds);
        }
        return object;
    }

    ParsedObject* wrapper = nullptr;
    if (object->GetGroup() == OBJGROUP_BITMAP)
        wrapper = new (std::nothrow) ParsedBitmap(object);
    else
        wrapper = new (std::nothrow) ParsedSingleObject(object);
    if (wrapper)
        AppendParsed(wrapper);
    return object;
}

void TellgardImage::RestoreSuccessor(CSketchObject* given)
{
    // The predecessor a caller gives only says "continue"; making the point pointed its successor
    // at the point. The link client's marker is in no list and simply lets go; a primitive of the
    // layer gets its real successor back, the object whose predecessor it is (a search, but the
    // program never passes one).
    CSketchObject* successor = nullptr;
    if (given->IsListed()) {
        auto it = m_objects.begin();
        while (it != m_objects.end() && *it != given)
            ++it;
        if (it != m_objects.end())
            ++it;
        for (; it != m_objects.end() && !successor; ++it)
            if ((*it)->GetPrevious() == given)
                successor = *it;
    }
    given->SetNext(successor);
}

CSketchObject* TellgardImage::AddObject(int x, int y, unsigned colour, unsigned char width, bool newStroke)
{
    CLinkedPoint* point = new (std::nothrow) CLinkedPoint(width, newStroke ? nullptr : m_openLast);
    if (!point)
        return nullptr;
    point->SetPosition(Point_t(x, y));
    point->SetColor(colour);
    point->SetGroup(OBJGROUP_POINT);
    return AddAtTail(point);
}

void TellgardImage::ProcessLastObject(CSketchObject* first, CSketchObject* last, const Rect_t& chainBounds)
{
    if (auto* stroke = new (std::nothrow) ParsedStroke(first, last, chainBounds))
        AppendParsed(stroke);
}

void TellgardImage::CloseLastObject()
{
    if (!m_openFirst)
        return;
    CSketchObject* const first = m_openFirst;
    CSketchObject* const last = m_openLast;
    m_openFirst = m_openLast = nullptr;
    ProcessLastObject(first, last, m_openBounds);
}

uint32_t TellgardImage::DeleteAll(unsigned short flags)
{
    if (flags == DELALL_CLEAR_SCREEN) {
        if (m_parsed.at_begin())
            return IMGRES_NOTHING_DONE;
        CloseLastObject();
        m_parsed.clear_for_undo();
        return IMGRES_OK;
    }
    m_openFirst = m_openLast = nullptr;
    ForgetEdits();
    for (ParsedObject* object : m_parsed.take_all())
        delete object;
    m_objects.clear();
    return IMGRES_OK;
}

uint32_t TellgardImage::ClearScreen()
{
    return DeleteAll(DELALL_CLEAR_SCREEN);
}

uint32_t TellgardImage::DeleteFirst()
{
    if (m_parsed.empty())
        return RESULT_SUCCESS;
    // The edits know their places by index, which this shifts.
    ForgetEdits();
    ParsedObject* const oldest = *m_parsed.begin();
    m_parsed.replace(m_parsed.begin(), {});
    DestroyParsed(oldest);
    return RESULT_SUCCESS;
}

TellgardImage::Position TellgardImage::ReplaceParsed(Position at, ParsedObjectList& pieces)
{
    ParsedObjectList::List taken = pieces.take_all();
    const std::vector<ParsedObject*> added(taken.begin(), taken.end());
    ParsedObject* const replaced = *at;
    const Position after = m_parsed.replace(at, std::move(taken));
    // The replaced object marks its primitives for discarding as it goes; the pieces then take
    // back the ones they kept.
    delete replaced;
    for (ParsedObject* piece : added)
        piece->RegisterObjects(this);
    return after;
}

uint32_t TellgardImage::CutToRect(Rect_t& rect)
{
    rect.NormalizeRect();
    const LayeredImage::EditStep step(m_drawing);
    // Pieces are appended to the object list; an open stroke must not have them behind it.
    CloseLastObject();
    SketchDrawingContext ctx(&rect);

    // Each object the rectangle meets gives way to its pieces; the edit keeps it whole. A cut that
    // meets nothing changes nothing, what could be redone included.
    std::size_t before = 0;
    std::size_t after = 0;
    for (auto it = m_parsed.begin(); it != m_parsed.undo();) {
        ParsedObject* const object = *it;
        Rect_t bounds;
        object->GetBoundingRect(&bounds);
        std::unique_ptr<ParsedObjectList> cut;
        if (Meet(bounds, rect))
            cut = object->CutToRect(ctx);
        if (!cut) {
            ++before;
            ++after;
            ++it;
            continue;
        }
        BeginEdit();
        ParsedObjectList::List pieces = cut->take_all();
        const std::size_t count = pieces.size();
        for (ParsedObject* piece : pieces)
            piece->RegisterObjects(this);
        it = m_parsed.exchange(it, 1, pieces);
        // The cut marked what it took away for discarding: the object takes it back.
        object->RegisterObjects(this);
        m_openEdit.push_back(Replacement{before, after, count, std::move(pieces)});
        ++before;
        after += count;
    }
    if (!m_drawing)
        CommitEdit();
    FlushImage();
    return IMGRES_OK;
}

void TellgardImage::SpliceImages(TellgardImage* other)
{
    if (!other || other == this)
        return;
    const LayeredImage::EditStep step(m_drawing);
    // Primitives appended behind an open stroke would corrupt its chain: this layer's stroke is
    // closed first, the other's becomes the last object taken over.
    CloseLastObject();
    CSketchObject* const otherOpen = other->m_openFirst;
    CSketchObject* const otherOpenLast = other->m_openLast;
    other->m_openFirst = other->m_openLast = nullptr;
    // Their primitives are about to leave the other layer.
    other->ForgetEdits();
    if (!other->m_parsed.empty() || otherOpen) {
        BeginEdit();
        const std::size_t at = m_parsed.size();
        m_parsed.splice(m_parsed.end(), other->m_parsed);
        if (otherOpen)
            if (auto* stroke = new (std::nothrow) ParsedStroke(otherOpen, otherOpenLast, other->m_openBounds))
                m_parsed.push_back(stroke);
        m_openEdit.push_back(Replacement{at, at, m_parsed.size() - at, {}});
    }
    m_objects.Splice(other->m_objects);
    if (!m_drawing)
        CommitEdit();
}

uint32_t TellgardImage::Compress()
{
    // The edits know their places by index, which the reduction shifts.
    ForgetEdits();
    for (auto it = m_parsed.begin(); it != m_parsed.end();) {
        std::unique_ptr<ParsedObjectList> reduced = (*it)->Compress(this);
        if (reduced)
            it = ReplaceParsed(it, *reduced);
        else
            ++it;
    }
    FlushImage();
    return RESULT_SUCCESS;
}

void TellgardImage::GetBounds(Rect_t* out)
{
    CloseLastObject();
    AlwaysApplyPredicate always;
    RectAccumulator bounds;
    Applier walk(*this, always, bounds);
    bounds.GetResult(out);
}

void TellgardImage::ApplyToPartials(ApplyFunction& fn)
{
    for (CSketchObject* point = m_openFirst; point; point = point->GetNext())
        if (ResultCode(fn(*point)) != 0)
            break;
}

// ---- undo state ----

uint32_t TellgardImage::Undo()
{
    return m_parsed.undo_last() ? IMGRES_OK : IMGRES_NOTHING_TO_UNDO;
}

uint32_t TellgardImage::Redo()
{
    return m_parsed.redo_last() ? IMGRES_OK : IMGRES_NOTHING_TO_REDO;
}

uint32_t TellgardImage::UndoClearScreen()
{
    if (!m_parsed.at_begin())
        return IMGRES_NOTHING_TO_UNDO;
    m_parsed.undo_clear();
    return IMGRES_OK;
}

uint32_t TellgardImage::RedoClearScreen()
{
    if (m_parsed.at_begin())
        return IMGRES_NOTHING_TO_REDO;
    m_parsed.clear_for_undo();
    return IMGRES_OK;
}

uint8_t TellgardImage::CheckUndoStatus() const
{
    return m_parsed.at_begin() ? 1 : 0;
}

uint8_t TellgardImage::CheckRedoStatus() const
{
    return m_parsed.at_end() ? 1 : 0;
}

void TellgardImage::ClearUndo()
{
    DestroyRedoTail();
}

// ---- free-standing layers ----

TellgardImage* GetNewTellgardImage(unsigned id)
{
    return new (std::nothrow) TellgardImage(id);
}

void ReleaseTellgardImage(TellgardImage* layer)
{
    delete layer;
}
