// The link client: registration, the dispatch of zov's client codes, sessions, going offline, the
// port shared with the HotSync Manager, and the replay of drawing files with the state set aside.
#include "document/link_client.h"

#include "app/prompt.h"
#include "platform/hotsync.h"

#include <raziri/sketch_dib.h>
#include <raziri/sketch_object.h>

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

void ReportRegistrationFailure()
{
    // Registration runs while the application object is built, possibly before any widget can be.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        ShowPrompt(QApplication::focusWidget(), "SLIP registration failed !", "Error", PromptButtons::Ok);
    else
        std::fputs("Error: SLIP registration failed !\n", stderr);
}

}  // namespace

Scrivane_Server::Scrivane_Server() : sink(&CDefaultReply::Instance())
{
    zovApp = RegisterZovClient(&Scrivane_Server::ZovCallback, this);
    if (!m_states.Live().linkUp)
        ReportRegistrationFailure();
    strokeMarker.reset(CreateSketchPoint(0, nullptr));
}

Scrivane_Server::~Scrivane_Server()
{
    // A client left registered would be called back after it is gone.
    if (m_states.Live().linkUp)
        Deregister();
    else
        hotsync::ResumeIfIdle();
}

void Scrivane_Server::ZovCallback(int code, void* record)
{
    if (record == nullptr)
        return;
    // Both record kinds begin with the client data.
    auto* client = static_cast<Scrivane_Server*>(*static_cast<void**>(record));
    if (client != nullptr)
        client->OnZovMessage(static_cast<uint8_t>(code & 0xFF), record);
}

void Scrivane_Server::OnZovMessage(uint8_t code, void* record)
{
    LinkState& state = State();
    auto* fixed = static_cast<LIPRECORD*>(record);
    auto* variable = static_cast<LIPVARRECORD*>(record);

    if (code == LIPCODE_REGISTERED) {
        state.linkUp = true;
        return;
    }
    if (code == LIPCODE_DEREGISTERED) {
        state.linkUp = false;
        return;
    }
    // A replayed file is outside data: it may draw, never drive the live link or the program.
    if (state.fileMode && (state.replayStopped || !IsRecordedMessage(code)))
        return;

    switch (code) {
    case LIPCODE_HEADER:
        OnHeader(fixed);
        break;
    case LIPCODE_CONNECT: {
        char text[kMaxIdentificationText + 1] = {};
        const char* received = variable->variable.Text();
        std::memcpy(text, received, strnlen(received, kMaxIdentificationText));
        StartSession(text);
        break;
    }
    case LIPCODE_DISCONNECT:
        ResetSession(true);
        break;
    case LIPCODE_COORD_POINT:
        if (state.sessionActive && state.helloSeen)
            AddPoint(fixed);
        break;
    case LIPCODE_TINY_POINT: {
        LIPRECORD point = CoordPointFromTiny(*fixed);
        OnZovMessage(LIPCODE_COORD_POINT, &point);
        break;
    }
    case LIPCODE_START_TRACE:
        if (!state.fileMode)
            ClipAck();
        state.newStroke = true;
        break;
    case LIPCODE_LINE_WIDTH:
        state.penWidth = fixed->lineWidth.width;
        break;
    case LIPCODE_SCREEN_SIZE:
        OnScreenSize(fixed->screenSize);
        break;
    case LIPCODE_END_OF_SENDING:
        GoOffline();
        break;
    case LIPCODE_SCREEN_IMAGE:
        state.screenKnown = true;
        Sink().ScreenImage(static_cast<uint16_t>(variable->variable.length), variable->variable.Payload());
        break;
    case LIPCODE_VARIABLE_DATA: {
        LDFVARIABLE& block = variable->variable;
        if (!state.sessionActive || !state.helloSeen || block.length == 0)
            break;
        const uint8_t kind = block.Payload()[0];
        if (kind == LDFKIND_JPEG || kind == LDFKIND_DIB)
            AddBitmap(&block, kind);
        break;
    }
    case LIPCODE_ERROR:
        OnError();
        break;
    case LIPCODE_LINK_CLOSED:
        Sink().LinkClosed();
        if (fixed->linkClosed.hungUp)
            OnHangUp();
        break;
    default:
        if (TellSink(code, *fixed, Sink()))
            ClipAck();
        break;
    }
}

void Scrivane_Server::OnHeader(LIPRECORD* record)
{
    LinkState& state = State();
    CheckHeader(record);
    state.helloSeen = true;
    if ((state.versionOk || state.altDevice) && !state.sessionActive)
        StartSession("");
}

void Scrivane_Server::CheckHeader(LIPRECORD* record)
{
    LinkState& state = State();
    const LipHeaderFields header = record->header;
    state.versionOk = header.versionMajor == 1 && header.versionMinor == 12;
    state.altDevice = (header.device >> 4) == 2;
    state.headerDevice = header.device;
}

void Scrivane_Server::StartSession(const char* text)
{
    LinkState& state = State();
    state.sessionActive = true;
    state.screenKnown = false;
    Sink().SessionStarted(text);
}

void Scrivane_Server::OnScreenSize(const LipScreenSizeFields& size)
{
    LinkState& state = State();
    AnnotateReplyBase& reply = Sink();
    reply.screenWidth = size.width;
    reply.screenHeight = size.height;
    reply.ScreenSize(size.width, size.height);
    if (!state.screenKnown)
        reply.DrawingRequested();
    state.newStroke = true;
    state.screenKnown = true;
}

void Scrivane_Server::OnError()
{
    LinkState& state = State();
    if (state.fileMode) {
        // The rest of the file is not read: during a replay the flush drops the replay's bytes
        // alone and ends it, and the live link's received data stays.
        state.replayError = true;
        state.replayStopped = true;
    }
    SlipFlushBuffers();
}

void Scrivane_Server::AddPoint(LIPRECORD* record)
{
    LinkState& state = State();
    std::unique_ptr<CLinkedPoint> point = MakeStrokePoint(record->coordPoint, state.penWidth, state.colourOverride,
                                                          state.newStroke ? nullptr : strokeMarker.get());
    if (point != nullptr)
        Sink().ObjectReceived(point.release());
    else if (state.fileMode)
        state.replayError = true;
    state.newStroke = false;
}

void Scrivane_Server::AddBitmap(LDFVARIABLE* block, uint8_t kind)
{
    if (kind != LDFKIND_JPEG && kind != LDFKIND_DIB)
        return;
    std::unique_ptr<CSketchDIB> picture = MakePicture(*block);
    if (picture == nullptr) {
        LinkState& state = State();
        if (state.fileMode)
            state.replayError = true;
        return;
    }
    Sink().ObjectReceived(picture.release());
}

uint32_t Scrivane_Server::Connect(ConnectionConfig& config)
{
    LinkState& live = m_states.Live();
    if (live.sessionActive) {
        ClipDisconnect();
        live.sessionActive = false;
        // The sink hears of this end of a session as of every other: the views drop the
        // handheld's frame.
        Sink().SessionReset();
    }
    hotSyncSuspended = hotsync::WaitAndSuspend();
    const uint32_t result = zovApp->InitialiseConnection(config);
    if ((result & 0xFF) == 0)
        m_linkLost = false;
    return result;
}

uint32_t Scrivane_Server::LoadFile(CFile* file)
{
    CLinkStateSaver saver(*this);
    // A file that stops inside a message lacks what came after it: damaged, as one with errors
    // is, though every message before the cut replays.
    if (file != nullptr && LipxLoadFile(file, 0))
        State().replayError = true;
    const LinkState& state = State();
    if (!state.helloSeen)
        return LDFLOAD_NO_HEADER;
    if (!state.versionOk)
        return LDFLOAD_WRONG_VERSION;
    if (state.replayError)
        return LDFLOAD_ERRORS;
    return LDFLOAD_OK;
}

void Scrivane_Server::Deregister()
{
    zovApp->DeregisterClient();
    hotsync::ResumeIfIdle();
}

void Scrivane_Server::GoOffline()
{
    LinkState& state = State();
    if (state.linkUp) {
        ClipAck();
        zovApp->ZovGoOffline();
    }
    ResetSession(true);
    ResumeSuspendedHotSync();
    Sink().SendingEnded();
}

void Scrivane_Server::OnHangUp()
{
    // The device is gone and the session with it; the program looks for the device again.
    m_linkLost = true;
    ResetSession(true);
    ResumeSuspendedHotSync();
}

void Scrivane_Server::ResumeSuspendedHotSync()
{
    if (hotSyncSuspended.exchange(false))
        hotsync::ResumeAfterOffline();
}

void Scrivane_Server::ResetSession(bool forgetHeader)
{
    LinkState& state = State();
    state.sessionActive = false;
    if (forgetHeader) {
        state.helloSeen = false;
        state.versionOk = false;
    }
    Sink().SessionReset();
}

void Scrivane_Server::EndSession()
{
    ResetSession(true);
}

void Scrivane_Server::StartNewStroke()
{
    State().newStroke = true;
}

bool Scrivane_Server::IsLinkUp() const
{
    return State().linkUp;
}
bool Scrivane_Server::IsSessionActive() const
{
    return State().sessionActive;
}
bool Scrivane_Server::IsScreenKnown() const
{
    return State().screenKnown;
}
bool Scrivane_Server::IsFileMode() const
{
    return State().fileMode;
}
bool Scrivane_Server::IsLinkLost() const
{
    return m_linkLost;
}
uint8_t Scrivane_Server::GetDeviceByte() const
{
    return State().headerDevice;
}

AnnotateReplyBase* Scrivane_Server::GetSink() const
{
    return sink.load();
}

void Scrivane_Server::SetSink(AnnotateReplyBase* replySink)
{
    sink = replySink != nullptr ? replySink : &CDefaultReply::Instance();
}

AnnotateReplyBase& Scrivane_Server::Sink() const
{
    return *sink.load();
}

CLinkStateSaver::CLinkStateSaver(Scrivane_Server& server) : m_states(server.m_states), m_saved(m_states.Current())
{
    m_previousReplayThread = m_states.BeginReplay(m_saved.ForReplay());
}

CLinkStateSaver::~CLinkStateSaver()
{
    m_states.EndReplay(m_previousReplayThread, m_saved);
}
