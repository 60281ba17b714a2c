// LayeredImage: the drawing of one document. Two layers (background for pictures, foreground for
// everything else) and one history of layer commands that drives undo and redo across both,
// guarded by one re-entrant lock.
//
// The history stores no objects: each 16-bit entry names the layers one action touched (high
// byte the kind, low byte the layer mask); the layers keep which parsed objects are live.
//   0x0001, 0x0002, 0x00FF   one parsed object added to that layer (layers)
//   0x0100                   clear of all layers that the next new object makes final
//   0x01LL                   LAYERCMD_CLEAR_SCREEN of the layers LL
//   0x02LL, 0x03LL (LL != 0) accepted, treated as 0x01LL
//   0x04LL                   LAYERCMD_EDIT: one edit (a cut, a placed paste) of the layers LL,
//                            whose replaced objects the layers keep; recorded by steps only
//
// Thread contract: every public operation takes the lock itself except construction and
// destruction, AddLayerCommand, RemoveLayerCommand and JoinStep (called by the layers under the
// lock) and the accessors GetFirst, GetEnd, GetBackground, GetForeground, GetHistory and
// GetHistoryPosition, whose callers hold the lock (EnterCriticalSection, or std::lock_guard on
// the drawing, which is BasicLockable). An EditStep holds the lock for its life. Objects arrive on
// the link's reader thread while the main thread paints and edits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "raziri/export.h"
#include "raziri/geometry.h"
#include "raziri/layer.h"
#include "raziri/reentrant_lock.h"
#include "raziri/results.h"
#include "raziri/sketch_object.h"

class SketchDrawingContext;

// Layer ids, which double as layer masks.
inline constexpr unsigned LAYER_BACKGROUND = 1;
inline constexpr unsigned LAYER_FOREGROUND = 2;
inline constexpr unsigned LAYER_ALL = 255;

// Whether a mask names a layer, or all of them: only these three values do.
constexpr bool IsLayerMask(unsigned mask) noexcept
{
    return mask == LAYER_BACKGROUND || mask == LAYER_FOREGROUND || mask == LAYER_ALL;
}

// The kind of a clear entry in the history (high byte 1).
inline constexpr uint16_t LAYERCMD_CLEAR_SCREEN = 0x0100;
// The kind of an edit entry (high byte 4).
inline constexpr uint16_t LAYERCMD_EDIT = 0x0400;

class RAZIRI_API LayeredImage {
public:
    using LayerList = std::array<std::unique_ptr<TellgardImage>, 2>;
    using LayerPosition = LayerList::const_iterator;

    // Gathers what the layers' edits (cuts, splices) change while it lives into one step of the
    // history, one entry naming every layer they touched, so that one undo takes the whole edit
    // back; nothing is recorded when they change nothing. Steps nest; the drawing's lock is held
    // for the step's life. A null drawing makes no step.
    class EditStep {
    public:
        explicit EditStep(LayeredImage* drawing) : m_drawing(drawing)
        {
            if (m_drawing)
                m_drawing->BeginStep();
        }
        ~EditStep()
        {
            if (m_drawing)
                m_drawing->EndStep();
        }
        EditStep(const EditStep&) = delete;
        EditStep& operator=(const EditStep&) = delete;

    private:
        LayeredImage* m_drawing;
    };

    LayeredImage();
    LayeredImage(const LayeredImage&) = delete;
    LayeredImage& operator=(const LayeredImage&) = delete;
    // Deletes both layers with every object they hold.
    ~LayeredImage();

    // The library allocates and frees drawings, whoever deletes them.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    // Takes the object (a picture goes to the background, anything else to the foreground) and
    // returns it; null is ignored.
    CSketchObject* AddAtTail(CSketchObject* object);
    // Closes the open stroke of the background, then of the foreground.
    void CloseLastObject();
    // DELALL_EVERYTHING: empties both layers and the history, without undo. Otherwise a clear with
    // undo of the layers in the low byte (0x8001, 0x8002, 0x80FF), or of all layers with low byte 0.
    void DeleteAll(unsigned short flags);
    // The mask of the layers changed (1, 2 or 255); 255 also when nothing was undone (redone).
    uint32_t Undo();
    uint32_t Redo();
    // 1 when nothing can be undone (redone), else 0.
    uint8_t CheckUndoStatus();
    uint8_t CheckRedoStatus();
    // Records an entry; IMGRES_BAD_LAYER or IMGRES_BAD_COMMAND for entries of no known form.
    uint32_t AddLayerCommand(unsigned short entry);
    // Erases the n-th entry (from 0) that equals the layer id; IMGRES_NOTHING_DONE when there is none.
    uint32_t RemoveLayerCommand(int n, unsigned char layer);
    // For layers, while a step is open: the layer has begun an edit that the step's entry names.
    void JoinStep(unsigned layerId) noexcept { m_stepLayers |= layerId; }
    // The bounds of the live content of both layers, open strokes included (they stay open).
    void GetBounds(Rect_t* out);
    // Draws both layers, background first, when the mask's low byte is not 0: the objects whose
    // bounding rectangle meets the area and the drawing's bounds.
    void Render(SketchDrawingContext& ctx, const Rect_t& area, unsigned mask);
    // Cuts the rectangle (normalised in place) out of both layers, in one step.
    void CutToRect(Rect_t& rect);
    // The eraser reduction of both layers.
    void Compress();

    // The lock is re-entrant: a thread that holds it may take it again.
    void EnterCriticalSection() { m_criticalSection.lock(); }
    void LeaveCriticalSection() { m_criticalSection.unlock(); }
    // BasicLockable, for std::lock_guard and std::unique_lock.
    void lock() { m_criticalSection.lock(); }
    void unlock() { m_criticalSection.unlock(); }

    LayerPosition GetFirst() const noexcept { return m_layers.begin(); }
    LayerPosition GetEnd() const noexcept { return m_layers.end(); }
    TellgardImage* GetBackground() const noexcept { return m_layers.front().get(); }
    TellgardImage* GetForeground() const noexcept { return m_layers.back().get(); }
    const std::vector<uint16_t>& GetHistory() const noexcept { return m_history; }
    std::size_t GetHistoryPosition() const noexcept { return m_historyPosition; }

private:
    void BeginStep();
    void EndStep();
    bool ShouldClearScreen(unsigned short* mask) const;
    void PrepareForUndoOp();
    void Record(uint16_t entry);
    void ResetHistory();
    // The entry just before the history position; 0 when no entry is done.
    uint16_t LastDoneEntry() const noexcept;
    uint32_t ApplyEntry(uint16_t entry, bool undo, uint32_t* mask);

    LayerList m_layers;
    std::vector<uint16_t> m_history;
    std::size_t m_historyPosition = 0;
    ReentrantLock m_criticalSection;
    int m_stepDepth = 0;
    unsigned m_stepLayers = 0;  // the layers that the open step's edits touched
};
