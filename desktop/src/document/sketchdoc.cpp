// The document's lifetime, its connection of the link and the version checks, and the document's
// work for the reply sink: new objects, the handheld's screen size and screen image.
#include "document/sketchdoc.h"

#include "app/sketchmessages.h"

#include "app/prompt.h"
#include "app/sketchapp.h"
#include "app/threadmessages.h"
#include "dialogs/drawingofferdlgs.h"
#include "dialogs/waitsyncdlg.h"
#include "document/converter.h"
#include "document/screenpicture.h"
#include "document/sketchreply.h"
#include "platform/embedding.h"
#include "platform/hotsync.h"
#include "platform/settingsstore.h"
#include "view/sketchview.h"
#include "view/zoomsteps.h"

#include <raziri/drawing_context.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/sketch_dib.h>

#include <QApplication>
#include <QRegion>
#include <QScopedValueRollback>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

CSketchDoc* g_pSketchDoc = nullptr;

LibraryVersions& DocumentLibraryVersions()
{
    static LibraryVersions versions{&ZovGetVersion, &RaziriGetVersion, &ConverterGetVersion};
    return versions;
}

namespace {

// The low byte of a result word is its error; 0 is success.
constexpr uint32_t kLowByte = 0xFF;
constexpr uint32_t kOpenFailed = LIPRES_OPEN_FAILED & kLowByte;

// One line on standard error for a port that did not open: the device it stands for and why.
void ReportPortOpenFailure(const ConnectionConfig& config, int error)
{
    const std::string device = ZovPortDevice(config);
    std::fprintf(stderr, "lumivar: cannot open %s: %s\n", device.empty() ? config.portName : device.c_str(),
                 std::strerror(error));
}

// Whether the HotSync Manager answers that a synchronisation runs.
bool SyncRunning()
{
    uint32_t status = 0;
    return CurrentHotSyncManager().GetSyncStatus(status) == 0 && status != 0;
}

// The largest screen side the link can describe.
constexpr int kLargestScreenSide = 0xFFFF;

// Sizes view's handheld window one zoom step above one-to-one for a screen of width x height
// handheld pixels.
void FitClientWindow(CSketchView& view, uint16_t width, uint16_t height)
{
    const CZoomSteps steps(width, height, &view);
    view.ZoomClientWindow(steps.FirstStep(), width);
}

}  // namespace

CSketchDoc::CSketchDoc(CSketchApp& app)
    : m_app(app), m_pImage(CRaziriApp::GetNewImage()), m_currentLayer(LAYER_ALL),
      m_creatorThreadId(std::this_thread::get_id()), m_mainThread(std::make_unique<QObject>())
{
    // Every operation of the document works on its drawing.
    if (!m_pImage)
        throw std::bad_alloc();
    CheckVersionsAndConnect();
}

CSketchDoc::~CSketchDoc()
{
    // Tells the handheld that all layers are meant (1A FF) before the link goes (02).
    ClearLayers(false);
    Scrivane_Server& link = *m_app.GetLinkClient();
    if (link.IsLinkUp()) {
        link.Deregister();
        if (link.IsLinkUp())
            ShowMessage(QStringLiteral("SLIP deregistration failed"));
    }
    m_pImage.reset();
    if (g_pSketchDoc == this)
        g_pSketchDoc = nullptr;
}

bool CSketchDoc::CheckVersionsAndConnect()
{
    g_pSketchDoc = this;
    const LibraryVersions& versions = DocumentLibraryVersions();
    const struct {
        uint32_t (*version)();
        const char* text;
    } checks[] = {
        {versions.zov, "Warning: Possible incompatible ZOV Server (expected v%1.%2, found v%3.%4)"},
        {versions.raziri, "Warning: Possible incompatible Raziri Module (expected v%1.%2, found v%3.%4)"},
        {versions.converter, "Warning: Possible incompatible Converter Module (expected v%1.%2, found v%3.%4)"},
    };
    for (const auto& check : checks) {
        const uint32_t version = check.version();
        if (version < kExpectedLibraryVersion) {
            ShowMessage(QString::fromLatin1(check.text)
                            .arg(kExpectedLibraryVersion >> 8)
                            .arg(kExpectedLibraryVersion & 0xFF)
                            .arg(version >> 8)
                            .arg(version & 0xFF));
        }
    }
    return Connect();
}

bool CSketchDoc::WaitForSync()
{
    if (!SyncRunning())
        return true;
    // The wait runs in the dialog's own loop, so the program stays responsive and the user can
    // give up; only a sync that has ended lets the port be opened.
    CWaitSyncDlg wait;
    wait.DoModal();
    return !SyncRunning();
}

bool CSketchDoc::Connect()
{
    Scrivane_Server& link = *m_app.GetLinkClient();
    // Drawing files replay through the sink whether or not the port opens.
    if (!m_app.IsAnnotateMode())
        link.SetSink(&CSketchReply::Instance());
    ConnectionConfig config;
    if (!BuildConnectionConfig(m_app.Settings(), config)) {
        ReportConfigurationFailure();
        return false;
    }
    uint32_t result = kOpenFailed;
    int openError = EBUSY;  // the synchronisation that still runs holds the port
    if (WaitForSync()) {
        result = link.Connect(config) & kLowByte;
        openError = errno;  // zov's reason when the open failed
    }
    if (result == kOpenFailed) {
        ReportPortOpenFailure(config, openError);
        return m_warnOnOpenFailure && m_commWarningDlg.Run(this);
    }
    if (result != 0) {
        ReportConfigurationFailure();
        return false;
    }
    std::this_thread::sleep_for(ApplicationTimings().connectSettle);
    return true;
}

bool CSketchDoc::ConnectWithoutWarning()
{
    const QScopedValueRollback quiet(m_warnOnOpenFailure, false);
    return Connect();
}

void CSketchDoc::ReportConfigurationFailure()
{
    ShowPrompt(nullptr, QStringLiteral(" ! Zov communication port configuration failed ! "),
               QStringLiteral("ZOV Configuration Error"), PromptButtons::Ok);
}

void CSketchDoc::PostSessionEnded()
{
    SendMessageToApp(WM_SKETCH_SESSION_ENDED, 0, 0);
}

void CSketchDoc::OnSessionEnded()
{
    SlipFlushBuffers();
    if (hotsync::SyncStarted()) {
        CWaitSyncDlg wait;
        wait.DoModal();
    }
    CheckVersionsAndConnect();
}

void CSketchDoc::OnDrawingOffered()
{
    CLoadDrawingDlg offer(this, GetViewWindow());
    offer.DoModal();
}

void CSketchDoc::ObjectAdded(CSketchObject* obj, CSketchView*)
{
    if (std::this_thread::get_id() == m_creatorThreadId) {
        CSketchApp::DrawNewObject(this, obj);
        return;
    }
    // The object may be gone by the time the main thread runs: only the repaint crosses threads,
    // and the next paint draws the object from the drawing.
    QMetaObject::invokeMethod(
        m_mainThread.get(), [this] { UpdateViews(true, true, false); }, Qt::QueuedConnection);
}

void CSketchDoc::UpdateViews(bool modified, bool invalidate, bool redrawNow)
{
    if (modified && !m_modified)
        m_modified = true;
    if (!invalidate && !redrawNow)
        return;
    // Windows are touched on the main thread only.
    if (std::this_thread::get_id() != m_creatorThreadId) {
        QMetaObject::invokeMethod(
            m_mainThread.get(), [this, invalidate, redrawNow] { UpdateViews(false, invalidate, redrawNow); },
            Qt::QueuedConnection);
        return;
    }
    for (CSketchView* view : m_views) {
        if (redrawNow)
            view->viewport()->repaint();
        else
            view->viewport()->update();
    }
}

void CSketchDoc::ShowMessage(const QString& text)
{
    ShowPrompt(QApplication::focusWidget(), text, QStringLiteral("lumivar"), PromptButtons::Ok);
}

QWidget* CSketchDoc::GetViewWindow() const
{
    return m_views.empty() ? nullptr : m_views.front();
}

void CSketchDoc::GetClientWindowRect(Rect_t* out) const
{
    if (!m_views.empty())
        m_views.front()->GetClientCoords(out);
}

void CSketchDoc::FitClientWindows(Rect_t& screen)
{
    const std::optional<CScreenPicture> screenPicture = TakeScreenPicture(screen);
    const int width = screen.Width();
    const int height = screen.Height();
    // A screen without a size (or one the link cannot describe) has nothing to fit.
    if (width > 0 && height > 0 && width <= kLargestScreenSide && height <= kLargestScreenSide) {
        for (CSketchView* view : m_views) {
            Rect_t before;
            view->GetClientCoords(&before);
            FitClientWindow(*view, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
            if (screenPicture)
                AddScreenPicture(*screenPicture, *view, before.TopLeft());
        }
    }
    UpdateViews(false, true, false);
}

std::optional<CScreenPicture> CSketchDoc::TakeScreenPicture(const Rect_t& screen)
{
    // A stored image is used once.
    std::lock_guard lock(m_screenImageLock);
    if (!m_pScreenImage)
        return std::nullopt;
    return std::optional<CScreenPicture>(std::in_place, std::move(m_pScreenImage), m_nScreenImageLength, screen,
                                         m_app.GetLinkClient()->GetDeviceByte());
}

void CSketchDoc::AddScreenPicture(const CScreenPicture& screenPicture, CSketchView& view, Point_t windowBefore)
{
    std::unique_ptr<CSketchDIB> picture = screenPicture.Decode();
    if (!picture)
        return;
    // A handheld whose screen is known already keeps its window where it was.
    if (m_app.GetLinkClient()->IsScreenKnown())
        view.SetClientOffset(windowBefore);
    screenPicture.PlaceOver(*picture, view);
    CSketchDIB* added = picture.release();
    m_pImage->AddAtTail(added);
    ObjectAdded(added, &view);
}

void CSketchDoc::StoreScreenImage(uint16_t length, const uint8_t* data)
{
    std::lock_guard lock(m_screenImageLock);
    m_pScreenImage.reset(new (std::nothrow) uint8_t[length]);
    if (!m_pScreenImage)
        return;
    if (length != 0)
        std::memcpy(m_pScreenImage.get(), data, length);
    m_nScreenImageLength = length;
}

void CSketchDoc::ClipToClientWindows(SketchDrawingContext& ctx)
{
    if (g_pSketchDoc == nullptr)
        return;
    const Scrivane_Server& link = *g_pSketchDoc->m_app.GetLinkClient();
    if (!link.IsSessionActive() || link.IsFileMode() || ctx.IsPrinting())
        return;
    for (CSketchView* view : g_pSketchDoc->m_views) {
        Rect_t window;
        view->GetClientCoords(&window);
        view->TransformRect(window, VIEWMAP_DRAWING_TO_SCREEN);
        // Inside the frame: from one pixel in at the top left up to the frame's right and bottom.
        ctx.AddClipRegion(
            QRegion(QRect(QPoint(window.left + 1, window.top + 1), QPoint(window.right - 1, window.bottom - 1))),
            RGN_COPY);
    }
}

bool CSketchDoc::IsSessionActive() const
{
    return m_app.GetLinkClient()->IsSessionActive();
}

LayeredImage* CSketchDoc::SwapImage(LayeredImage* other)
{
    LayeredImage* previous = m_pImage.release();
    m_pImage.reset(other);
    return previous;
}

void CSketchDoc::CloseLastObject()
{
    m_pImage->CloseLastObject();
}

void CSketchDoc::GetBounds(Rect_t* out)
{
    m_pImage->GetBounds(out);
}

bool CSketchDoc::OnNewDocument()
{
    ClearDrawing(false, true);
    Scrivane_Server& link = *m_app.GetLinkClient();
    if (link.IsSessionActive()) {
        const AnnotateReplyBase& sink = *link.GetSink();
        Rect_t screen(0, 0, static_cast<int>(sink.screenWidth.load()), static_cast<int>(sink.screenHeight.load()));
        FitClientWindows(screen);
        if (link.IsScreenKnown())
            ClipClearScreen();
    }
    link.StartNewStroke();
    m_pathName.clear();
    m_modified = false;
    return true;
}

uint32_t CSketchDoc::LoadDrawing(CFile* file)
{
    const CSketchReply::Replay replay;
    return m_app.GetLinkClient()->LoadFile(file);
}

void CSketchDoc::AddView(CSketchView* view)
{
    m_views.push_back(view);
}

void CSketchDoc::RemoveView(CSketchView* view)
{
    std::erase(m_views, view);
}

void CSketchDoc::AddServerItem(CSketchSrvrItem* item)
{
    m_serverItems.push_back(item);
}

void CSketchDoc::RemoveServerItem(CSketchSrvrItem* item)
{
    std::erase(m_serverItems, item);
}

void CSketchDoc::NotifyChanged()
{
    // A copy: a container that hears of the change may let its item go.
    const std::vector<CSketchSrvrItem*> items = m_serverItems;
    for (CSketchSrvrItem* item : items)
        if (std::find(m_serverItems.begin(), m_serverItems.end(), item) != m_serverItems.end())
            item->NotifyChanged();
}
