// The reply interface through which the link client reports decoded handheld events
// (AnnotateReplyBase), and its empty implementation CDefaultReply.
//
// Threads: the link client calls its current sink on the thread that runs the link client:
// zov's reader thread for live messages, the caller's thread for replayed drawing files.
// An implementation that needs the main thread must hand the call over itself.
#pragma once

#include <atomic>
#include <cstdint>

class CSketchObject;

// Commands of the handheld (the command byte of CLIP_COMMAND).
enum : uint8_t {
    HHCMD_REFRESH = 0,
    HHCMD_UNDO = 1,
    HHCMD_REDO = 2,
    HHCMD_PAGE_LEFT = 3,
    HHCMD_PAGE_RIGHT = 4,
    HHCMD_PAGE_UP = 5,
    HHCMD_PAGE_DOWN = 6,
    HHCMD_SEND_MAIL = 7,
};

class AnnotateReplyBase {
public:
    AnnotateReplyBase() = default;
    AnnotateReplyBase(const AnnotateReplyBase&) = delete;
    AnnotateReplyBase& operator=(const AnnotateReplyBase&) = delete;
    virtual ~AnnotateReplyBase() = default;

    // A session began; text is the handheld's identification (empty for a session begun by a
    // header). The text is valid only during the call and is data, never a format or a command.
    virtual void SessionStarted(const char* text);
    virtual void SessionReset();
    virtual void ScreenCleared();
    // screenWidth and screenHeight already hold the new size when this is called.
    virtual void ScreenSize(uint16_t width, uint16_t height);
    // The sink takes the object over: it gives it to a drawing or deletes it. The default deletes it.
    virtual void ObjectReceived(CSketchObject* object);
    virtual void DrawingOffered();
    // bytes are valid only during the call.
    virtual void ScreenImage(uint16_t length, const uint8_t* bytes);
    virtual void TraceEnded();
    virtual void SendingEnded();
    virtual void DrawingRequested();
    virtual void MoveClientWindow(int16_t dx, int16_t dy, bool pixels);
    virtual void ZoomClientWindow(int16_t step, bool stepwise);
    virtual void HandheldCommand(uint8_t command);
    virtual void LayerSelected(uint8_t layerMask);
    virtual void LinkClosed();

    // The handheld screen's size in pixels, written by the link client (possibly on the reader
    // thread) before it calls ScreenSize, read by the sink on any thread.
    std::atomic<uint32_t> screenWidth{0};
    std::atomic<uint32_t> screenHeight{0};
};

// The sink that ignores every event; the link client's sink until the document connects the link.
class CDefaultReply : public AnnotateReplyBase {
public:
    // The program's one instance.
    static CDefaultReply& Instance();
};
