// LayeredImage: the two-layer drawing, its layer command history, undo, redo and clears.
#include "raziri/layered_image.h"

#include <algorithm>
#include <new>

#include "raziri/applier.h"
#include "raziri/drawing_context.h"

namespace {

// An entry keeps its kind in the high byte and a layer mask in the low byte. Kind 0 goes to the
// object appliers, kinds 1 to 3 to the clear appliers and the kind of LAYERCMD_EDIT to the edit
// appliers. Entries before m_historyPosition are done and those from it on are undone. The objects
// themselves stay in the layers, so undo and redo here only pick an applier and the layers it
// walks.
constexpr uint8_t HighByte(uint16_t entry) noexcept
{
    return static_cast<uint8_t>(entry >> 8);
}

constexpr uint8_t LowByte(uint16_t entry) noexcept
{
    return static_cast<uint8_t>(entry & 0xFF);
}

// Clear entries have the kind 1, 2 or 3.
constexpr bool IsClearEntry(uint16_t entry) noexcept
{
    return HighByte(entry) >= 1 && HighByte(entry) <= 3;
}

constexpr bool IsEditEntry(uint16_t entry) noexcept
{
    return HighByte(entry) == HighByte(LAYERCMD_EDIT) && LowByte(entry) != 0;
}

// Clears each layer it is given and remembers which of them had something to clear.
class ClearingRecorder : public ClearScreenApplier {
public:
    uint32_t operator()(TellgardImage& layer) override
    {
        const uint32_t r = ClearScreenApplier::operator()(layer);
        if (ResultCode(r) == 0)
            cleared |= layer.GetImageID();
        return r;
    }
    unsigned cleared = 0;
};

}  // namespace

LayeredImage::LayeredImage()
{
    m_layers[0] = std::make_unique<TellgardImage>(LAYER_BACKGROUND, this);
    m_layers[1] = std::make_unique<TellgardImage>(LAYER_FOREGROUND, this);
}

LayeredImage::~LayeredImage() = default;

void* LayeredImage::operator new(std::size_t size)
{
    return ::operator new(size);
}

void LayeredImage::operator delete(void* p) noexcept
{
    ::operator delete(p);
}

// ---- history ----

void LayeredImage::Record(uint16_t entry)
{
    // Recording after an undo cuts off the redo branch. With five entries and position 3, entries
    // 3 and 4 go, the new entry lands at index 3 and the position becomes 4.
    if (m_historyPosition < m_history.size()) {
        m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(m_historyPosition), m_history.end());
        // The edits that the erased entries would have redone can never come back.
        for (const auto& layer : m_layers)
            layer->DropUndoneEdits();
    }
    m_history.push_back(entry);
    m_historyPosition = m_history.size();
}

void LayeredImage::ResetHistory()
{
    // Entries and the layers' kept edits go together, since an edit entry means nothing to a layer
    // that has forgotten the edit.
    m_history.clear();
    m_historyPosition = 0;
    for (const auto& layer : m_layers)
        layer->ForgetEdits();
}

// The lock stays held until the matching EndStep, so the calls must be paired on one thread.
// m_stepDepth lets steps nest, and inner ones end without recording.
void LayeredImage::BeginStep()
{
    m_criticalSection.lock();
    ++m_stepDepth;
}

void LayeredImage::EndStep()
{
    if (--m_stepDepth == 0 && m_stepLayers != 0) {
        const unsigned touched = m_stepLayers;
        m_stepLayers = 0;
        const bool both = touched == (LAYER_BACKGROUND | LAYER_FOREGROUND);
        // Recorded before the commits: Record may tell the layers to drop their undone edits, and
        // the new edit must join only after that.
        Record(static_cast<uint16_t>(LAYERCMD_EDIT | (both ? LAYER_ALL : touched)));
        for (const auto& layer : m_layers)
            if (layer->GetImageID() & touched)
                layer->CommitEdit();
    }
    m_criticalSection.unlock();
}

// 0 means that nothing is done; AddLayerCommand never records a 0, so it cannot be mistaken for an
// entry.
uint16_t LayeredImage::LastDoneEntry() const noexcept
{
    return m_historyPosition == 0 ? 0 : m_history[m_historyPosition - 1];
}

uint32_t LayeredImage::AddLayerCommand(unsigned short entry)
{
    if (entry == 0)
        return IMGRES_OK;
    if (HighByte(entry) == 0) {
        const uint8_t layer = LowByte(entry);
        if (layer != LAYER_BACKGROUND && layer != LAYER_FOREGROUND && layer != LAYER_ALL)
            return IMGRES_BAD_LAYER;
    } else if (!IsClearEntry(entry)) {
        return IMGRES_BAD_COMMAND;
    }
    Record(entry);
    return IMGRES_OK;
}

// n counts from 0 among the entries whose whole value equals layer, so only entries of kind 0 can
// match. With history 1, 2, 1, layer 1 and n = 1, the entry at index 2 goes.
uint32_t LayeredImage::RemoveLayerCommand(int n, unsigned char layer)
{
    if (n < 0)
        return IMGRES_NOTHING_DONE;
    int seen = 0;
    for (std::size_t i = 0; i < m_history.size(); ++i) {
        if (m_history[i] != layer || seen++ != n)
            continue;
        m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(i));
        // The position keeps designating the entry it designated.
        if (i < m_historyPosition)
            --m_historyPosition;
        return IMGRES_OK;
    }
    return IMGRES_NOTHING_DONE;
}

// ---- content ----

CSketchObject* LayeredImage::AddAtTail(CSketchObject* object)
{
    std::lock_guard guard(*this);
    if (!object)
        return nullptr;
    const bool picture = object->GetGroup() == OBJGROUP_BITMAP;
    TellgardImage* const receiver = picture ? GetBackground() : GetForeground();
    TellgardImage* const other = picture ? GetForeground() : GetBackground();
    // After a clear of all layers in its second form, a new object makes the clear final.
    if (LastDoneEntry() == LAYERCMD_CLEAR_SCREEN) {
        ResetHistory();
        other->ClearUndo();
    }
    receiver->AddAtTail(object);
    return object;
}

void LayeredImage::CloseLastObject()
{
    std::lock_guard guard(*this);
    PrepareForUndoOp();
}

// Takes no lock itself; the callers here already hold it.
void LayeredImage::PrepareForUndoOp()
{
    for (const auto& layer : m_layers)
        layer->CloseLastObject();
}

// Refuses a clear when nothing is done or when the last entry is a clear that already covers the
// request. Otherwise it may narrow *mask to the layer not yet cleared: after a clear of the
// background alone, a request for LAYER_ALL goes on with LAYER_FOREGROUND.
bool LayeredImage::ShouldClearScreen(unsigned short* mask) const
{
    if (m_historyPosition == 0)
        return false;
    const uint16_t last = LastDoneEntry();
    if (HighByte(last) != 1)
        return true;
    if (last == (LAYERCMD_CLEAR_SCREEN | LAYER_BACKGROUND)) {
        if (*mask == LAYER_BACKGROUND)
            return false;
        *mask = LAYER_FOREGROUND;
        return true;
    }
    if (last == (LAYERCMD_CLEAR_SCREEN | LAYER_FOREGROUND)) {
        if (*mask == LAYER_FOREGROUND)
            return false;
        *mask = LAYER_BACKGROUND;
        return true;
    }
    return false;
}

void LayeredImage::DeleteAll(unsigned short flags)
{
    std::lock_guard guard(*this);
    if (flags == DELALL_EVERYTHING) {
        for (const auto& layer : m_layers)
            layer->DeleteAll(DELALL_EVERYTHING);
        ResetHistory();
        return;
    }
    PrepareForUndoOp();
    // The first form needs both a kind and a layer in flags; anything else asks for all layers.
    const bool firstForm = HighByte(flags) != 0 && LowByte(flags) != 0;
    unsigned short mask = firstForm ? LowByte(flags) : LAYER_ALL;
    if (!ShouldClearScreen(&mask))
        return;

    ClearingRecorder clear;
    ApplyIfLayer accepted(mask);
    LayerApplier walk(*this, clear, accepted);
    if (ResultCode(walk.GetResult()) != 0)
        return;

    // Record the layers actually cleared: an entry naming a layer that was not cleared would make
    // its undo restore an older clear of that layer.
    unsigned requested = 0;
    // Built from the image IDs rather than copied from mask, so that it can be compared bit for
    // bit with clear.cleared even when mask is LAYER_ALL.
    for (const auto& layer : m_layers)
        if (layer->GetImageID() & mask)
            requested |= layer->GetImageID();
    const bool whole = clear.cleared == requested;
    if (!firstForm && mask == LAYER_ALL && whole)
        Record(LAYERCMD_CLEAR_SCREEN);
    else
        Record(static_cast<uint16_t>(LAYERCMD_CLEAR_SCREEN | (whole ? mask : clear.cleared)));
}

// ---- undo and redo ----

uint32_t LayeredImage::ApplyEntry(uint16_t entry, bool undo, uint32_t* mask)
{
    UndoApplier undoObject;
    RedoApplier redoObject;
    UndoClearScreenApplier undoClear;
    RedoClearScreenApplier redoClear;
    UndoEditApplier undoEdit;
    RedoEditApplier redoEdit;
    // The cast gives both branches the common type ImageFunction, so the reference binds to the
    // chosen applier itself and calls reach its override.
    ImageFunction& objectStep = undo ? static_cast<ImageFunction&>(undoObject) : redoObject;
    ImageFunction& clearStep = undo ? static_cast<ImageFunction&>(undoClear) : redoClear;
    ImageFunction& editStep = undo ? static_cast<ImageFunction&>(undoEdit) : redoEdit;

    if (entry == 0)
        return IMGRES_NO_COMMAND;
    if (HighByte(entry) == 0) {
        ApplyIfLayer layers(LowByte(entry));
        *mask = LowByte(entry);
        return LayerApplier(*this, objectStep, layers).GetResult();
    }
    // This entry has no layer in its low byte, so LAYER_ALL has to be supplied; the branch below
    // takes the layers from the entry.
    if (entry == LAYERCMD_CLEAR_SCREEN) {
        ApplyIfLayer layers(LAYER_ALL);
        *mask = LAYER_ALL;
        return LayerApplier(*this, clearStep, layers).GetResult();
    }
    if ((IsClearEntry(entry) && LowByte(entry) != 0) || IsEditEntry(entry)) {
        ApplyIfLayer layers(LowByte(entry));
        *mask = LowByte(entry);
        return LayerApplier(*this, IsEditEntry(entry) ? editStep : clearStep, layers).GetResult();
    }
    return IMGRES_BAD_CLEAR;
}

uint32_t LayeredImage::Undo()
{
    std::lock_guard guard(*this);
    PrepareForUndoOp();
    if (m_historyPosition == 0)
        return LAYER_ALL;
    // The position steps back before the layers run, so the entry no longer counts as done
    // meanwhile; a failure puts it back. LAYER_ALL is also the answer when nothing was undone.
    --m_historyPosition;
    uint32_t mask = LAYER_ALL;
    if (ResultCode(ApplyEntry(m_history[m_historyPosition], true, &mask)) != 0) {
        ++m_historyPosition;
        return LAYER_ALL;
    }
    return mask;
}

uint32_t LayeredImage::Redo()
{
    std::lock_guard guard(*this);
    PrepareForUndoOp();
    if (m_historyPosition >= m_history.size())
        return LAYER_ALL;
    uint32_t mask = LAYER_ALL;
    if (ResultCode(ApplyEntry(m_history[m_historyPosition], false, &mask)) != 0)
        return LAYER_ALL;
    // Moves only after the layers succeeded, so a failed redo leaves the entry waiting.
    ++m_historyPosition;
    return mask;
}

// 0 means that an undo is possible, 1 that it is not; CheckRedoStatus answers the same way.
uint8_t LayeredImage::CheckUndoStatus()
{
    std::lock_guard guard(*this);
    return m_history.empty() || m_historyPosition == 0 ? 1 : 0;
}

uint8_t LayeredImage::CheckRedoStatus()
{
    std::lock_guard guard(*this);
    // The objects of an undone edit wait in its layers, not in their redo tails.
    if (m_historyPosition < m_history.size() && IsEditEntry(m_history[m_historyPosition]))
        return 0;
    // ParsedObjectList::clear_for_undo leaves cleared objects behind the current position, where
    // they look like a redo tail. So a layer's tail does not count while the last done entry is a
    // clear. With no tail at all, an undone clear can still be redone.
    const bool layerCanRedo = GetBackground()->CheckRedoStatus() == 0 || GetForeground()->CheckRedoStatus() == 0;
    if (layerCanRedo)
        return m_historyPosition > 0 && IsClearEntry(LastDoneEntry()) ? 1 : 0;
    return m_historyPosition < m_history.size() && IsClearEntry(m_history[m_historyPosition]) ? 0 : 1;
}

// ---- walks ----

void LayeredImage::GetBounds(Rect_t* out)
{
    std::lock_guard guard(*this);
    AlwaysApplyPredicate always;
    RectAccumulator bounds;
    LayeredApplier walk(*this, always, bounds);
    bounds.GetResult(out);
}

void LayeredImage::Render(SketchDrawingContext& ctx, const Rect_t& area, unsigned mask)
{
    Rect_t bounds;
    GetBounds(&bounds);
    Rect_t visible;
    visible.IntersectRect(&bounds, &area);
    if (visible.IsRectEmpty())
        return;

    if ((mask & 0xFF) == 0)
        return;
    std::lock_guard guard(*this);
    DrawApplier draw(ctx);
    ApplyWithinPredicate meets(visible, true);
    // The walks run inside these constructors, so the order of the two declarations is the paint
    // order: the foreground goes over the background.
    Applier background(*GetBackground(), meets, draw);
    Applier foreground(*GetForeground(), meets, draw);
}

void LayeredImage::CutToRect(Rect_t& rect)
{
    const EditStep step(this);
    for (const auto& layer : m_layers)
        layer->CutToRect(rect);
}

void LayeredImage::Compress()
{
    std::lock_guard guard(*this);
    for (const auto& layer : m_layers)
        layer->Compress();
}
