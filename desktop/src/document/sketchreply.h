// CSketchReply: the program's reply sink, through which the link client hands every decoded
// handheld event to the program once the document has connected the link, and while drawing files
// and clipboard recordings are replayed. It turns the events into changes of the drawing, of the
// handheld's window on the desktop and into thread messages.
//
// Threads: the link client calls the sink on zov's reader thread for live messages and on the main
// thread for replays. Every call does its work on the main thread: live calls are handed over
// through one first-in-first-out queue, in arrival order (so a clear and the points after it keep
// their order), replayed ones run at once. A call's data goes with it (an object handed over, a
// copy of the screen image's bytes); nothing is read later from the link client's record.
//
// A replay that runs on the main thread (CSketchReply::Replay) adds its objects to the drawing
// straight away, and marks the document modified and the view stale once, when it ends.
#pragma once

#include "document/annotate_reply.h"
#include "view/dragoutline.h"

#include <raziri/geometry.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CSketchDoc;
class LayeredImage;
class CSketchView;

class CSketchReply : public AnnotateReplyBase {
public:
    // The program's one sink.
    static CSketchReply& Instance();

    void SessionStarted(const char* text) override;
    void SessionReset() override;
    void ScreenCleared() override;
    void ScreenSize(uint16_t width, uint16_t height) override;
    void ObjectReceived(CSketchObject* object) override;
    void DrawingOffered() override;
    void ScreenImage(uint16_t length, const uint8_t* bytes) override;
    void TraceEnded() override;
    void SendingEnded() override;
    void DrawingRequested() override;
    void MoveClientWindow(int16_t dx, int16_t dy, bool pixels) override;
    void ZoomClientWindow(int16_t step, bool stepwise) override;
    void HandheldCommand(uint8_t command) override;
    void LayerSelected(uint8_t layerMask) override;

    // Main thread only, from here on.
    // For its lifetime the objects this thread hands to the sink are a replay's: each goes into
    // the drawing at once, and the views are marked stale when the replay ends, once for all.
    class Replay {
    public:
        Replay();
        ~Replay();
        Replay(const Replay&) = delete;
        Replay& operator=(const Replay&) = delete;

    private:
        std::thread::id m_previousThread;
        bool m_previousAdded;
        std::unique_lock<LayeredImage> m_previousLock;
    };

    // The offset added to every object while a drawing is replayed, and its end.
    void SetLoadOffset(int16_t x, int16_t y);
    void ClearLoadOffset();
    // The handheld's screen size as the sink last received it, in pixels.
    Point_t GetScreenSize() const;
    // Scrolls the first view a page up (down) through the drawing, without moving the handheld's window.
    void PageUp();
    void PageDown();

    // A drag of the handheld's window waits for its confirmation.
    bool IsDragPending() const { return dragPending; }

private:
    CSketchReply() = default;

    void OnScreenSize(uint16_t width, uint16_t height);
    void OnObjectReceived(std::unique_ptr<CSketchObject> object, bool replayed);
    // The object placed and added to the drawing; null (the object gone) without a document or view.
    CSketchObject* AddToDrawing(std::unique_ptr<CSketchObject> object, bool replayed);
    bool OnReplayThread() const { return std::this_thread::get_id() == m_replayThread.load(std::memory_order_relaxed); }
    void OnMoveClientWindow(int16_t dx, int16_t dy, bool pixels);
    void OnZoomClientWindow(int16_t step, bool stepwise);
    void OnHandheldCommand(uint8_t command);
    void OnRefresh();
    // Moves the drawing by (dx, dy) screen pixels under the handheld's window.
    void PageMove(int dx, int dy);
    void ScrollFirstView(CSketchView& view, int dx, int dy);
    // Converts a screen point to drawing units through the first view, and posts it as the
    // handheld window's new place.
    void PostWindowMove(CSketchView& view, Point_t screen);

    static CSketchDoc* Document();
    static CSketchView* FirstView();

    bool dragPending = false;
    CDragOutline dragOutline;
    Rect_t dragRect;
    int16_t loadOffsetX = 0;
    int16_t loadOffsetY = 0;
    bool loadOffsetSet = false;
    // The screen size in the order of the calls (the base's fields may already hold a later one).
    uint16_t m_screenWidth = 0;
    uint16_t m_screenHeight = 0;
    // The thread that runs a CSketchReply::Replay (none: no replay), and whether it added anything.
    std::atomic<std::thread::id> m_replayThread{};
    bool m_replayAdded = false;
    // The drawing a replay adds to, locked from its first object to its end rather than once per
    // object. Taken inside the replay, so after the link's receive side, as a live call takes them.
    std::unique_lock<LayeredImage> m_replayLock;
};
