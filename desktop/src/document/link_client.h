// The program's end of the handheld link: Scrivane_Server, the one client registered with zov,
// which turns the link's client codes into session state and calls on the reply interface; and
// CLinkStateSaver, which sets the live state aside while a drawing file is replayed through the
// link. The client keeps the registration, the sessions, going offline and the port shared with
// the HotSync Manager; the records' decoding (link_records.h) and the choice of state by thread
// (link_state.h) live with helpers of their own.
//
// Threads: zov calls the client on its reader thread for received messages and on the calling
// thread for registration, deregistration and every replayed message; the sink is called on the
// same thread. The state flags are atomic: the reader thread writes them, the main thread reads
// them. While a replay runs, the replaying thread works on a state of its own (see
// CLinkStateSaver), so a live message that slips in around the replay never sees or changes it.
#pragma once

#include "document/annotate_reply.h"
#include "document/link_records.h"
#include "document/link_state.h"

#include <zov.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class CLinkedPoint;

// Results of LoadFile (low byte 0: success).
inline constexpr uint32_t LDFLOAD_OK = 0x80000000;
inline constexpr uint32_t LDFLOAD_NO_HEADER = 0x80000012;
inline constexpr uint32_t LDFLOAD_WRONG_VERSION = 0x80000013;
inline constexpr uint32_t LDFLOAD_ERRORS = 0x80000014;

class Scrivane_Server {
public:
    // Longest identification text handed on from CLIP_CONNECT; a longer one is cut there.
    static constexpr size_t kMaxIdentificationText = 255;

    // Registers with zov; shows "SLIP registration failed !" when that fails.
    Scrivane_Server();
    Scrivane_Server(const Scrivane_Server&) = delete;
    Scrivane_Server& operator=(const Scrivane_Server&) = delete;
    virtual ~Scrivane_Server();

    // Builds a stroke point from a coordinate-point record and hands it to the sink.
    virtual void AddPoint(LIPRECORD* record);

    // The ZovClientCallback given to zov: the client is the record's client data.
    static void ZovCallback(int code, void* record);
    // The decoder of client codes.
    void OnZovMessage(uint8_t code, void* record);

    // Disconnects a running session, waits for a running HotSync and suspends it, opens the link.
    uint32_t Connect(ConnectionConfig& config);
    // Replays a drawing file with the live state set aside; an LDFLOAD_* word.
    uint32_t LoadFile(CFile* file);
    // Deregisters from zov (which disconnects and closes the link), then resumes an idle HotSync Manager.
    void Deregister();
    // The handheld ended its sending: acknowledges, takes the link offline, ends the session.
    void GoOffline();
    void ResetSession(bool forgetHeader);
    // The document's send failed: the session ends and the header is forgotten.
    void EndSession();
    void StartNewStroke();
    // Resumes the HotSync Manager if Connect suspended it (for a process that ends without GoOffline).
    void ResumeSuspendedHotSync();

    // The flags as the calling thread sees them: during a replay, the replaying thread sees the
    // replay's state (a session, file mode), every other thread the live one.
    bool IsLinkUp() const;
    bool IsSessionActive() const;
    bool IsScreenKnown() const;
    bool IsFileMode() const;
    // The device hung up (unplugged) and no link has been opened since: the program looks for it again.
    bool IsLinkLost() const;
    // The device byte of the last header; its low 4 bits tell the colour mode (2: monochrome).
    uint8_t GetDeviceByte() const;
    AnnotateReplyBase* GetSink() const;
    // Null puts back the empty sink.
    void SetSink(AnnotateReplyBase* replySink);

    // Builds a picture from a picture message and hands it to the sink; kinds other than
    // LDFKIND_JPEG and LDFKIND_DIB, and payloads too short for the picture header, are dropped.
    void AddBitmap(LDFVARIABLE* block, uint8_t kind);
    void CheckHeader(LIPRECORD* record);

private:
    friend class CLinkStateSaver;

    // The state of the calling thread: the replay's while this thread replays, the live one otherwise.
    LinkState& State() { return m_states.Current(); }
    const LinkState& State() const { return m_states.Current(); }
    AnnotateReplyBase& Sink() const;

    void StartSession(const char* text);
    void OnHeader(LIPRECORD* record);
    void OnScreenSize(const LipScreenSizeFields& size);
    void OnError();
    // The device hung up: the session ends as if the handheld had ended it, and the link is lost.
    void OnHangUp();

    LinkStates m_states;
    std::atomic<AnnotateReplyBase*> sink;
    CZovApp* zovApp = nullptr;
    std::unique_ptr<CLinkedPoint> strokeMarker;
    std::atomic<bool> hotSyncSuspended{false};
    std::atomic<bool> m_linkLost{false};
};

// Sets the link client's state aside for a replay: from construction to destruction the
// constructing thread works on a copy of it in which a session is active, no header has arrived,
// file mode is on and no error has been seen; the state seen by every other thread, and by this
// thread afterwards, is the one from before.
class CLinkStateSaver {
public:
    explicit CLinkStateSaver(Scrivane_Server& server);
    CLinkStateSaver(const CLinkStateSaver&) = delete;
    CLinkStateSaver& operator=(const CLinkStateSaver&) = delete;
    ~CLinkStateSaver();

private:
    LinkStates& m_states;
    LinkState m_saved;
    std::thread::id m_previousReplayThread;
};
