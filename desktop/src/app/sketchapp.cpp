// The application object: construction, start-up, the acknowledgement timer, the quiet retries of
// a link whose device hung up, opening files into the one document, the connection-details
// dialog, the application's commands and the exit.
#include "app/sketchapp.h"

#include "app/sketchmessages.h"

#include "app/prompt.h"
#include "app/sketchcmdline.h"
#include "app/threadmessages.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/preferencesdlg.h"
#include "dialogs/printsetupdlg.h"
#include "dialogs/revertdlg.h"
#include "frames/mainframe.h"
#include "frames/splashwnd.h"
#include "platform/hotsync_port.h"
#include "platform/quitsignals.h"
#include "view/sketchview.h"

#include <raziri/raziri_app.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QScreen>

#include <csignal>
#include <cstdio>

namespace {

CSketchApp* g_app = nullptr;

const QString kAnnotatePrefix = QStringLiteral("annotate://");

// The notification the hook plugin gets when the program ends.
constexpr int kHookmeraExitNotification = 18;

// The filters of the file dialogs: the drawing files, the five picture types, everything.
const QString kOpenFilters = QStringLiteral(
    "lumivar Files (*.ldf);;JPEG Files(*.jpg);;Windows DIB Files(*.dib);;Windows BMP Files(*.bmp);;"
    "TIFF Files(*.tif);;PCX Files(*.pcx);;All Files (*)");

// Ends every modal window's loop as its Esc would (a dialog's cancel), and an open popup menu.
void CloseModalWindows()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !widget->isModal())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
        else
            widget->close();
    }
}

std::optional<QString> HotSyncPort()
{
    const std::optional<std::string> port = ReadHotSyncPort();
    if (!port)
        return std::nullopt;
    return QString::fromStdString(*port);
}

// Whether two paths name the same file.
bool SamePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo first(a);
    const QFileInfo second(b);
    const QString canonicalFirst = first.canonicalFilePath();
    if (!canonicalFirst.isEmpty() && canonicalFirst == second.canonicalFilePath())
        return true;
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

}  // namespace

AppTimings& ApplicationTimings()
{
    static AppTimings timings;
    return timings;
}

CSketchApp* AfxGetApp()
{
    return g_app;
}

CSketchApp::CSketchApp(AppEnvironment environment)
    : m_environment(std::move(environment)),
      m_ownAckTimer(m_environment.greetingTimer ? nullptr : std::make_unique<QtTickTimer>()),
      m_ackTimer(m_environment.greetingTimer ? m_environment.greetingTimer : m_ownAckTimer.get()),
      m_messageReceiver(std::make_unique<CThreadMessageReceiver>(*this))
{
    g_app = this;
    if (m_environment.pluginFolder.isEmpty())
        m_environment.pluginFolder = DefaultPluginFolder();
    SetupAppMessaging(m_messageReceiver.get());
    CSplashWnd::SetHideHandler([this] { ShowConnectionDetails(); });
    QObject::connect(&m_linkRetryTimer, &QTimer::timeout, [this] { OnLinkRetryTimer(); });

    m_commands.On(ID_APP_ABOUT, [this] { OnAppAbout(); })
        .On(ID_EDIT_PREFERENCES, [this] { OnEditPreferences(); })
        .On(ID_FILE_NEW, [this] { OnFileNew(); })
        .On(ID_FILE_OPEN, [this] { OnFileOpen(); })
        .On(ID_FILE_SAVE,
            [this] {
                if (CSketchDoc* doc = GetActiveDocument())
                    SaveDocument(doc->GetPathName());
            })
        .On(ID_FILE_SAVE_AS, [this] { SaveDocument(QString()); })
        .On(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); })
        .On(ID_EDIT_CLEAR_SCREEN,
            [this] {
                if (CSketchDoc* doc = GetActiveDocument())
                    doc->OnClear();
            })
        .On(ID_FILE_SEND_MAIL, [this] {
            if (CSketchDoc* doc = GetActiveDocument())
                doc->MailDrawing();
        });
    for (int i = 0; i < RecentFileList::kSize; ++i)
        m_commands.On(ID_FILE_MRU_FILE1 + i, [this, i] { OpenRecentFile(i); });
}

CSketchApp::~CSketchApp()
{
    CloseDocument();
    CSplashWnd::SetHideHandler({});
    SetupAppMessaging(nullptr);
    // The annotation plugin's sink goes before the plugin does.
    m_linkClient.SetSink(nullptr);
    if (g_app == this)
        g_app = nullptr;
}

int CSketchApp::Run(const QStringList& arguments)
{
    if (InitInstance(arguments)) {
        // From here on a stop can close the main window.
        m_inMainLoop = true;
        m_exitCode = QApplication::exec();
        m_inMainLoop = false;
    }
    CloseDocument();
    return ExitInstance();
}

void CSketchApp::OnStopSignal()
{
    m_stopWithoutAsking = m_stopRequested;
    m_stopRequested = true;
    // The stop's own question waits for the person at the desktop; only another signal closes it.
    if (!m_closingForStop || m_stopWithoutAsking)
        CloseModalWindows();
    ScheduleStop(std::chrono::milliseconds(0));
}

void CSketchApp::ScheduleStop(std::chrono::milliseconds delay)
{
    if (m_stopScheduled)
        return;
    m_stopScheduled = true;
    QTimer::singleShot(delay, m_messageReceiver.get(), [this] {
        m_stopScheduled = false;
        ContinueStop();
    });
}

void CSketchApp::ContinueStop()
{
    if (m_closingForStop)
        return;
    // Dialogs that the start-up or a handler put up after the others were closed; before the main
    // loop runs the start-up goes on past them, and the stop waits for the loop.
    if (!m_inMainLoop || QApplication::activeModalWidget() != nullptr) {
        CloseModalWindows();
        ScheduleStop(ApplicationTimings().stopRetry);
        return;
    }
    m_closingForStop = true;
    const bool closed = m_frame == nullptr || m_frame->close();
    m_closingForStop = false;
    // Every loop ends, nested ones too, and Run shuts the program down. A close the person at
    // the desktop cancelled leaves the program running until the next signal.
    if (closed)
        QCoreApplication::exit(0);
}

bool CSketchApp::InitInstance(const QStringList& arguments)
{
    // Under a file-size limit (ulimit -f, a quota) a write past it fails with EFBIG, which a save
    // reports, leaving the old file; the signal's default would end the program mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    // Messages from before the application could show a window (a failed registration) show now.
    ShowHeldPrompts();
    CSketchCommandLineInfo cmdInfo;
    cmdInfo.ParseCommandLine(arguments);
    if (cmdInfo.m_annotate) {
        // Whatever the reference, a start with the annotate switch shows no splash window.
        CSplashWnd::EnableSplashScreen(false);
        m_annotateMode = StartAnnotate(cmdInfo.m_annotateRef);
    } else {
        m_annotateMode = false;
        CSplashWnd::EnableSplashScreen(cmdInfo.m_bShowSplash);
    }

    m_store = m_environment.settingsFile.isEmpty() ? std::make_unique<SettingsStore>()
                                                   : std::make_unique<SettingsStore>(m_environment.settingsFile);
    m_recentFiles.Load(*m_store);
    ReadSettings();

    if (cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated) {
        // A container would start the program this way and then talk to it; none exists here, so
        // waiting for one would wait for ever.
        std::fprintf(stderr, "lumivar: started for %s, but this system has no container that can use lumivar\n",
                     cmdInfo.m_bRunEmbedded ? "embedding" : "automation");
        m_exitCode = kExitNoContainer;
        return false;
    }

    if (!ProcessShellCommand(cmdInfo.m_nShellCommand, cmdInfo.m_strFileName))
        return false;

    if (m_annotateMode)
        m_frame->showMinimized();
    else {
        // The whole screen also where no window manager honours the maximised state.
        if (const QScreen* screen = m_frame->screen())
            m_frame->setGeometry(screen->availableGeometry());
        m_frame->showMaximized();
    }
    m_frame->DragAcceptFiles([this](const QString& path) { OpenDocumentFile(path); });
    m_frame->SetCloseGuard([this] { return SaveModified(); });

    ClipAck();
    m_ackTimer->Start(ApplicationTimings().ackPeriod, [this] { OnAckTimer(); });
    m_linkRetryTimer.start(ApplicationTimings().linkRetry);
    return true;
}

bool CSketchApp::StartAnnotate(const QString& reference)
{
    if (reference.size() > CSketchCommandLineInfo::kMaxAnnotateRef) {
        std::fprintf(stderr, "lumivar: the annotate reference is longer than %d characters\n",
                     CSketchCommandLineInfo::kMaxAnnotateRef);
        return false;
    }
    if (!reference.startsWith(kAnnotatePrefix, Qt::CaseSensitive))
        return false;
    m_annotatePlugin = PluginLibrary::Load(m_environment.pluginFolder, kAnnotatePluginFile);
    if (!m_annotatePlugin)
        return false;
    const auto getAppHook = m_annotatePlugin->EntryPoint<AnnotateGetAppHookFn>(kAnnotateGetAppHook);
    const auto getReplyBase = m_annotatePlugin->EntryPoint<AnnotateGetReplyBaseFn>(kAnnotateGetReplyBase);
    const auto setServer = m_annotatePlugin->EntryPoint<AnnotateSetServerFn>(kAnnotateSetServer);
    AppHook* hook = nullptr;
    AnnotateReplyBase* sink = nullptr;
    if (getAppHook && getReplyBase && setServer) {
        hook = getAppHook(reference.mid(kAnnotatePrefix.size()).toUtf8().constData());
        if (hook)
            sink = getReplyBase(hook);
    }
    if (sink == nullptr) {
        m_annotatePlugin.reset();
        return false;
    }
    m_linkClient.SetSink(sink);
    setServer(hook, &m_linkClient);
    m_appHook = hook;
    // Without it the preference bits are simply not handed on.
    m_setPrefs = m_annotatePlugin->EntryPoint<AnnotateSetPrefsFn>(kAnnotateSetPrefs);
    return true;
}

void CSketchApp::ReadSettings()
{
    m_store->Read(m_settings, HotSyncPort());
    if (m_annotateMode)
        SetAnnotatePrefs(m_settings.m_binaryPrefs);
}

void CSketchApp::ChoosePort()
{
    if (m_store)
        m_store->ChoosePort(m_settings, HotSyncPort());
}

void CSketchApp::SetAnnotatePrefs(uint32_t binaryPrefs)
{
    if (m_setPrefs)
        m_setPrefs(m_appHook, binaryPrefs);
}

bool CSketchApp::ProcessShellCommand(int shellCommand, const QString& fileName)
{
    // A start that fails ends the program with a non-zero code.
    m_exitCode = 1;
    switch (shellCommand) {
    case CSketchCommandLineInfo::FileNew:
    case CSketchCommandLineInfo::FileDDE:  // no DDE here: a start like any other
        if (!CreateDocumentAndFrame() || !m_document->OnNewDocument())
            return false;
        break;
    case CSketchCommandLineInfo::FileOpen:
        if (!CreateDocumentAndFrame() || OpenDocumentFile(fileName) == nullptr)
            return false;
        break;
    case CSketchCommandLineInfo::FilePrint:
    case CSketchCommandLineInfo::FilePrintTo:
        // Opens, prints and ends.
        if (CreateDocumentAndFrame() && OpenDocumentFile(fileName) != nullptr &&
            m_frame->Router().Execute(ID_FILE_PRINT_DIRECT))
            m_exitCode = 0;
        else
            std::fprintf(stderr, "lumivar: %s was not printed\n", qPrintable(fileName));
        return false;
    case CSketchCommandLineInfo::AppUnregister:
        // The program registers nothing itself: its desktop entry and file type come with the installation.
        m_exitCode = 0;
        return false;
    default:
        return false;
    }
    m_exitCode = 0;
    return true;
}

bool CSketchApp::CreateDocumentAndFrame()
{
    if (m_document)
        return true;
    // The document first (it connects the link), then the frame (raziri, the splash window).
    try {
        m_document = std::make_unique<CSketchDoc>(*this);
    } catch (const std::bad_alloc&) {
        std::fputs("lumivar: not enough memory for a drawing\n", stderr);
        return false;
    }
    m_frame = std::make_unique<CMainFrame>();
    auto* view = new CSketchView(m_document.get(), m_frame.get());
    m_frame->setCentralWidget(view);
    m_document->AddView(view);
    m_frame->SetCommandTarget(CommandSlot::Application, &m_commands);
    m_frame->SetRecentFiles(&m_recentFiles);
    return true;
}

void CSketchApp::CloseDocument()
{
    m_ackTimer->Stop();
    m_linkRetryTimer.stop();
    m_frame.reset();
    m_document.reset();
}

int CSketchApp::ExitInstance()
{
    if (m_annotateMode) {
        if (auto hookmera = PluginLibrary::Load(m_environment.pluginFolder, kHookmeraPluginFile)) {
            if (const auto notify =
                    hookmera->EntryPoint<HookmeraSendNotifyMessageToQueueFn>(kHookmeraSendNotifyMessageToQueue))
                notify(kHookmeraExitNotification);
        }
    }
    if (m_store) {
        m_store->Write(m_settings);
        m_recentFiles.Save(*m_store);
        if (!m_store->Flush())
            std::fprintf(stderr, "lumivar: the settings could not be written to %s\n", qPrintable(m_store->FileName()));
    }
    return m_exitCode;
}

CSketchDoc* CSketchApp::GetActiveDocument()
{
    return m_document.get();
}

QPrinter* CSketchApp::GetPrinter()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return m_printer.get();
}

void CSketchApp::OnAckTimer()
{
    // Once a session has started the handheld needs no more greeting; the timer is not started again.
    if (m_linkClient.IsSessionActive())
        m_ackTimer->Stop();
    else
        ClipAck();
}

void CSketchApp::OnLinkRetryTimer()
{
    // A device that hung up is looked for at the same path, without a word, until it is back.
    if (!m_document || !m_linkClient.IsLinkLost())
        return;
    ConnectionConfig config;
    if (BuildConnectionConfig(m_settings, config))
        m_linkClient.Connect(config);
}

CSketchDoc* CSketchApp::OpenDocumentFile(const QString& path)
{
    if (!m_document)
        return nullptr;
    if (SamePath(m_document->GetPathName(), path)) {
        // Reverting gives the changes up without the save question; only a reopen that succeeds
        // marks the document unmodified, so a failed one leaves them to be saved.
        CRevertDlg revert(m_frame.get());
        if (revert.DoModal() != IDYES)
            return m_document.get();
    } else if (!SaveModified()) {
        // Cancelling the save question keeps the document as it is, which is no failure of the file.
        return m_document.get();
    }
    if (!m_document->OnOpenDocument(path))
        return nullptr;
    m_recentFiles.Add(path);
    if (m_frame)
        m_frame->SetDocumentTitle(QFileInfo(path).fileName());
    return m_document.get();
}

void CSketchApp::OpenRecentFile(int index)
{
    const QStringList& files = m_recentFiles.Files();
    if (index < 0 || index >= files.size())
        return;
    if (OpenDocumentFile(QString(files[index])) == nullptr)
        m_recentFiles.Remove(index);
}

void CSketchApp::ShowConnectionDetails()
{
    CSketchDoc* doc = GetActiveDocument();
    if (doc == nullptr || m_connectionShown || doc->IsSessionActive())
        return;
    m_connectionShown = true;
    m_connectionDlg.Show();
}

void CSketchApp::CloseConnectionDetails()
{
    if (!m_connectionShown)
        return;
    m_connectionShown = false;
    m_connectionDlg.OnCancel();
}

void CSketchApp::OnAppAbout()
{
    CAboutDlg about(m_frame.get());
    about.DoModal();
}

void CSketchApp::OnEditPreferences()
{
    CPreferencesDlg preferences(this, m_frame.get());
    preferences.DoModal();
}

bool CSketchApp::SaveDocument(const QString& path)
{
    CSketchDoc* doc = GetActiveDocument();
    if (doc == nullptr || !doc->DoSave(path, true))
        return false;
    m_recentFiles.Add(doc->GetPathName());
    return true;
}

bool CSketchApp::SaveModified()
{
    CSketchDoc* doc = GetActiveDocument();
    if (doc == nullptr || !doc->IsModified() || m_stopWithoutAsking)
        return true;
    const int answer = ShowPrompt(m_frame.get(), QStringLiteral("Save changes to %1?").arg(doc->GetTitle()),
                                  QStringLiteral("lumivar"), PromptButtons::YesNoCancel, PromptIcon::Warning);
    switch (answer) {
    case PROMPT_YES:
        // A stop signal that ended the save's dialog ends the program all the same.
        return SaveDocument(doc->GetPathName()) || m_stopWithoutAsking;
    case PROMPT_NO:
        return true;
    default:
        // The question itself closed by a second stop signal.
        return m_stopWithoutAsking;
    }
}

void CSketchApp::OnFileNew()
{
    if (!SaveModified())
        return;
    if (m_document && m_document->OnNewDocument() && m_frame)
        m_frame->SetDocumentTitle(QStringLiteral("Untitled"));
}

void CSketchApp::OnFileOpen()
{
    const QString path = QFileDialog::getOpenFileName(m_frame.get(), QStringLiteral("Open"), QString(), kOpenFilters);
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

void CSketchApp::OnFilePrintSetup()
{
    CPrintSetupDlg setup(GetPrinter(), m_frame.get());
    setup.DoModal();
}
