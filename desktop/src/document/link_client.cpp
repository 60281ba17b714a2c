// The link client: registration, the decoder of zov's client codes, stroke points and pictures,
// sessions, going offline, the port shared with the HotSync Manager, and the replay of drawing files.
#include "document/link_client.h"

#include "platform/hotsync.h"
#include "app/prompt.h"

#include <raziri/layered_image.h>
#include <raziri/sketch_dib.h>
#include <raziri/sketch_object.h>
#include <raziri/target.h>

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// The picture header every picture message starts with: kind, x, y, cx, cy.
constexpr uint32_t kPictureHeaderSize = 9;

uint16_t BigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

void ReportRegistrationFailure()
{
    // Registration runs while the application object is built, possibly before any widget can be.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        ShowPrompt(QApplication::focusWidget(), "SLIP registration failed !", "Error", PromptButtons::Ok);
    else
        std::fputs("Error: SLIP registration failed !\n", stderr);
}

}  // namespace

void Scrivane_Server::LinkState::CopyFrom(const LinkState& other)
{
    linkUp = other.linkUp.load();
    sessionActive = other.sessionActive.load();
    screenKnown = other.screenKnown.load();
    fileMode = other.fileMode.load();
    replayError = other.replayError.load();
    replayStopped = other.replayStopped.load();
    newStroke = other.newStroke.load();
    versionOk = other.versionOk.load();
    helloSeen = other.helloSeen.load();
    altDevice = other.altDevice.load();
    headerDevice = other.headerDevice.load();
    penWidth = other.penWidth.load();
    colourOverride = other.colourOverride.load();
}

Scrivane_Server::Scrivane_Server() : sink_(&CDefaultReply::Instance())
{
    zovApp_ = RegisterZovClient(&Scrivane_Server::ZovCallback, this);
    if (!live_.linkUp)
        ReportRegistrationFailure();
    strokeMarker_.reset(CreateSketchPoint(0, nullptr));
}

Scrivane_Server::~Scrivane_Server()
{
    // A client left registered would be called back after it is gone.
    if (live_.linkUp)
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

bool Scrivane_Server::IsRecordedMessage(uint8_t code)
{
    switch (code) {
    case LIPCODE_HEADER:
    case LIPCODE_SET_LAYER:
    case LIPCODE_START_TRACE:
    case LIPCODE_END_TRACE:
    case LIPCODE_LINE_WIDTH:
    case LIPCODE_COORD_POINT:
    case LIPCODE_TINY_POINT:
    case LIPCODE_VARIABLE_DATA:
    case LIPCODE_ERROR:
        return true;
    default:
        return false;
    }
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
        const LipTinyPointFields tiny = fixed->tinyPoint;
        const COLORREF colour = GETCOL(tiny.colourIndex);
        LIPRECORD point{};
        point.clientData = fixed->clientData;
        point.coordPoint.clientCode = LIPCODE_COORD_POINT;
        point.coordPoint.x = tiny.x;
        point.coordPoint.y = tiny.y;
        point.coordPoint.red = GetRValue(colour);
        point.coordPoint.green = GetGValue(colour);
        point.coordPoint.blue = GetBValue(colour);
        OnZovMessage(LIPCODE_COORD_POINT, &point);
        break;
    }
    case LIPCODE_START_TRACE:
        if (!state.fileMode)
            ClipAck();
        state.newStroke = true;
        break;
    case LIPCODE_END_TRACE:
        Sink().TraceEnded();
        break;
    case LIPCODE_LINE_WIDTH:
        state.penWidth = fixed->lineWidth.width;
        break;
    case LIPCODE_CLEAR_SCREEN:
        Sink().ScreenCleared();
        break;
    case LIPCODE_SCREEN_SIZE: {
        const LipScreenSizeFields size = fixed->screenSize;
        AnnotateReplyBase& sink = Sink();
        sink.screenWidth = size.width;
        sink.screenHeight = size.height;
        sink.ScreenSize(size.width, size.height);
        if (!state.screenKnown)
            sink.DrawingRequested();
        state.newStroke = true;
        state.screenKnown = true;
        break;
    }
    case LIPCODE_END_OF_SENDING:
        GoOffline();
        break;
    case LIPCODE_OFFER_DRAWING:
        Sink().DrawingOffered();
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
    case LIPCODE_SET_LAYER:
        // A byte that names no layer would make a current layer that holds nothing.
        if (IsLayerMask(fixed->setLayer.layerMask))
            Sink().LayerSelected(fixed->setLayer.layerMask);
        break;
    case LIPCODE_CLIENT_WINDOW:
        OnClientWindow(fixed);
        break;
    case LIPCODE_COMMAND:
        Sink().HandheldCommand(fixed->command.command);
        break;
    case LIPCODE_LINK_CLOSED:
        Sink().LinkClosed();
        if (fixed->linkClosed.hungUp)
            OnHangUp();
        break;
    default:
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

void Scrivane_Server::OnClientWindow(const LIPRECORD* record)
{
    const LipClientWindowFields window = record->clientWindow;
    AnnotateReplyBase& sink = Sink();
    switch (window.subKind) {
    case CLIENTWND_STEP:
        sink.MoveClientWindow(window.a, window.b, false);
        break;
    case CLIENTWND_ZOOM_STEP:
        sink.ZoomClientWindow(window.a, true);
        break;
    case CLIENTWND_DRAG:
        sink.MoveClientWindow(window.a, window.b, true);
        ClipAck();
        break;
    case CLIENTWND_ZOOM_FIXED:
        sink.ZoomClientWindow(window.a, false);
        break;
    default:
        break;
    }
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
    const LipCoordPointFields fields = record->coordPoint;
    COLORREF colour = RGB(fields.red, fields.green, fields.blue);
    const uint32_t overrideIndex = state.colourOverride;
    if (overrideIndex != 0 && colour != GETCOL(0))
        colour = GETCOL(overrideIndex);

    CLinkedPoint* point = CreateSketchPoint(state.penWidth, state.newStroke ? nullptr : strokeMarker_.get());
    if (point != nullptr) {
        point->SetPosition(Point_t(fields.x, fields.y));
        point->SetGroup(OBJGROUP_POINT);
        point->SetColor(colour);
        Sink().ObjectReceived(point);
    } else if (state.fileMode) {
        state.replayError = true;
    }
    state.newStroke = false;
}

void Scrivane_Server::AddBitmap(LDFVARIABLE* block, uint8_t kind)
{
    if (kind != LDFKIND_JPEG && kind != LDFKIND_DIB)
        return;
    LinkState& state = State();
    std::unique_ptr<CSketchDIB> picture;
    if (block->length >= kPictureHeaderSize)
        picture.reset(CreateSketchDIB(block, nullptr));
    if (picture == nullptr || !picture->IsValid()) {
        if (state.fileMode)
            state.replayError = true;
        return;
    }
    const uint8_t* payload = block->Payload();
    picture->SetPosition(BigEndian16(payload + 1), BigEndian16(payload + 3));
    picture->SetGroup(OBJGROUP_BITMAP);
    Sink().ObjectReceived(picture.release());
}

uint32_t Scrivane_Server::Connect(ConnectionConfig& config)
{
    if (live_.sessionActive) {
        ClipDisconnect();
        live_.sessionActive = false;
    }
    hotSyncSuspended_ = hotsync::WaitAndSuspend();
    const uint32_t result = zovApp_->InitialiseConnection(config);
    if ((result & 0xFF) == 0)
        linkLost_ = false;
    return result;
}

uint32_t Scrivane_Server::LoadFile(CFile* file)
{
    CLinkStateSaver saver(*this);
    if (file != nullptr)
        LipxLoadFile(file, 0);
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
    zovApp_->DeregisterClient();
    hotsync::ResumeIfIdle();
}

void Scrivane_Server::GoOffline()
{
    LinkState& state = State();
    if (state.linkUp) {
        ClipAck();
        zovApp_->ZovGoOffline();
    }
    ResetSession(true);
    ResumeSuspendedHotSync();
    Sink().SendingEnded();
}

void Scrivane_Server::OnHangUp()
{
    // The device is gone and the session with it; the program looks for the device again.
    linkLost_ = true;
    ResetSession(true);
    ResumeSuspendedHotSync();
}

void Scrivane_Server::ResumeSuspendedHotSync()
{
    if (hotSyncSuspended_.exchange(false))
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

void Scrivane_Server::EndSession() { ResetSession(true); }

void Scrivane_Server::StartNewStroke() { State().newStroke = true; }

bool Scrivane_Server::IsLinkUp() const { return State().linkUp; }
bool Scrivane_Server::IsSessionActive() const { return State().sessionActive; }
bool Scrivane_Server::IsScreenKnown() const { return State().screenKnown; }
bool Scrivane_Server::IsFileMode() const { return State().fileMode; }
bool Scrivane_Server::IsLinkLost() const { return linkLost_; }
uint8_t Scrivane_Server::GetDeviceByte() const { return State().headerDevice; }

AnnotateReplyBase* Scrivane_Server::GetSink() const { return sink_.load(); }

void Scrivane_Server::SetSink(AnnotateReplyBase* sink)
{
    sink_ = sink != nullptr ? sink : &CDefaultReply::Instance();
}

AnnotateReplyBase& Scrivane_Server::Sink() const { return *sink_.load(); }

Scrivane_Server::LinkState& Scrivane_Server::State()
{
    return replayThread_.load() == std::this_thread::get_id() ? replay_ : live_;
}

const Scrivane_Server::LinkState& Scrivane_Server::State() const
{
    return replayThread_.load() == std::this_thread::get_id() ? replay_ : live_;
}

CLinkStateSaver::CLinkStateSaver(Scrivane_Server& server)
    : server_(server), previousReplayThread_(server.replayThread_.load())
{
    saved_.CopyFrom(server.State());
    Scrivane_Server::LinkState& replay = server.replay_;
    replay.CopyFrom(saved_);
    replay.linkUp = true;
    replay.sessionActive = true;
    replay.newStroke = true;
    replay.fileMode = true;
    replay.replayError = false;
    replay.replayStopped = false;
    replay.versionOk = false;
    replay.helloSeen = false;
    replay.colourOverride = 0;
    server.replayThread_ = std::this_thread::get_id();
}

CLinkStateSaver::~CLinkStateSaver()
{
    // A nested replay gets its outer replay's state back; otherwise the live state was never touched.
    if (previousReplayThread_ == std::this_thread::get_id())
        server_.replay_.CopyFrom(saved_);
    server_.replayThread_ = previousReplayThread_;
}
