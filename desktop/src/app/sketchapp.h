// CSketchApp: the program's one application object. Constructing it registers the link client
// with zov and connects the main thread to raziri's thread-message channel; InitInstance brings
// the program up from its command line (annotate switch, settings, the document, the main window,
// the acknowledgements that greet the handheld until it starts a session); ExitInstance notifies
// the hook plugin in annotate mode and writes the settings back.
//
// Threads: everything here runs on the main thread, after the QApplication has been made. The
// link client's session flag, which the acknowledgement timer reads, is written by zov's reader
// thread.
#pragma once

#include "app/ticktimer.h"
#include "dialogs/connectiondlg.h"
#include "dialogs/dialoghosts.h"
#include "document/link_client.h"
#include "document/sketchdoc.h"
#include "frames/commands.h"
#include "platform/plugins.h"
#include "platform/settingsstore.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

class AppMessageEvent;
class CMainFrame;
class CSketchObject;
class QEvent;
class QPrinter;

// The application's timing constants.
struct AppTimings {
    // Between two acknowledgements while no session has started.
    std::chrono::milliseconds ackPeriod{500};
    // The pause after the link has been opened.
    std::chrono::milliseconds connectSettle{200};
    // Between two tries of a stop to close the windows that keep it from closing the main window.
    std::chrono::milliseconds stopRetry{50};
    // Between two quiet attempts to open the link again after the device hung up.
    std::chrono::milliseconds linkRetry{3000};
};
// The timings in force; tests may shrink them.
AppTimings& ApplicationTimings();

// Where the application keeps its settings and finds its plugins.
struct AppEnvironment {
    QString settingsFile;                // an INI file; empty: the user's own settings of the program
    QString pluginFolder;                // empty: DefaultPluginFolder()
    TickTimer* greetingTimer = nullptr;  // the greetings' timer; null: a QTimer of the program's own
};

class CSketchApp final : public DialogApplication {
public:
    // Exit code of a start for an OLE container, which this system does not have.
    static constexpr int kExitNoContainer = 2;

    explicit CSketchApp(AppEnvironment environment = {});
    ~CSketchApp() override;
    CSketchApp(const CSketchApp&) = delete;
    CSketchApp& operator=(const CSketchApp&) = delete;

    // Runs the program: InitInstance, the event loop until the main window closes, the document's
    // destruction, ExitInstance. The result is the process's exit code.
    int Run(const QStringList& arguments);

    // Start-up from the arguments after the program's name; false ends the program (ExitCode()).
    bool InitInstance(const QStringList& arguments);
    // Destroys the main window and the document (which lets the link go).
    void CloseDocument();
    // Notifies the hook plugin (annotate mode) and writes the settings back; the exit code.
    int ExitInstance();
    int ExitCode() const { return m_exitCode; }

    Scrivane_Server* GetLinkClient() { return &m_linkClient; }
    CSketchDoc* GetActiveDocument() override;
    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    QPrinter* GetPrinter();

    bool IsConnectionShown() const { return m_connectionShown; }
    void SetConnectionShown() { m_connectionShown = true; }
    void ShowConnectionDetails();
    void CloseConnectionDetails();
    CConnectionDlg& ConnectionDialog() { return m_connectionDlg; }

    // Opens path in the one document, asking "Revert To Saved ?" when it is open already; the
    // document, or null when it could not be opened.
    CSketchDoc* OpenDocumentFile(const QString& path);

    // The application's commands.
    void OnAppAbout();
    void OnEditPreferences();
    void OnFileNew();
    void OnFileOpen();
    // Saves the document to path (an empty path asks for one); a saved file joins the recent files.
    bool SaveDocument(const QString& path);
    // Asks whether a modified document's changes are saved first; false when the user cancels or
    // the save fails, so whatever would replace the document does not happen. After a second stop
    // signal nothing is asked, and the answer is true.
    bool SaveModified();

    // A stop signal (SIGTERM, SIGINT, SIGHUP) ends the program through its normal shut-down, from
    // whatever state it is in, also before the main loop runs: open dialogs are closed as their
    // Esc would, then the main window closes as the user's close does, which asks once whether to
    // save a modified drawing (its Cancel keeps the program running). Any later stop signal ends
    // the program without asking, closing that question too. Main thread only.
    void OnStopSignal();
    void OnFilePrintSetup();
    const CommandTable& Commands() const { return m_commands; }

    // DialogApplication
    SketchSettings& Settings() override { return m_settings; }
    void ChoosePort() override;
    bool IsAnnotateMode() const override { return m_annotateMode; }
    bool IsLinkLost() const override { return m_linkClient.IsLinkLost(); }
    void SetAnnotatePrefs(uint32_t binaryPrefs) override;

    // The acknowledgement timer runs.
    bool IsAckTimerActive() const { return m_ackTimer->Running(); }

    // The thread messages (sketchmessages.cpp). The filter of every event posted to the thread
    // messages' receiver: a thread message runs and is consumed (true); anything else is not.
    bool PreTranslateMessage(QEvent* event);
    // Runs one thread message for the active document; without one it is dropped.
    void OnThreadMessage(const AppMessageEvent& message);
    // An object just added to doc's drawing is drawn into doc's first view at once (limited to the
    // handheld's window while a session runs) and doc is marked modified; objects replayed from
    // a file refresh the whole view once instead, when the replay is over.
    static void DrawNewObject(CSketchDoc* doc, CSketchObject* obj);
    // Objects replayed into doc's drawing: doc is marked modified and its first view rendered
    // again, whole, once the replay has given the loop back.
    static void DrawReplayedObjects(CSketchDoc* doc);

private:
    // The annotate start: true when the annotation plugin took the reference.
    bool StartAnnotate(const QString& reference);
    void ReadSettings();
    bool ProcessShellCommand(int shellCommand, const QString& fileName);
    // False when no drawing could be had.
    bool CreateDocumentAndFrame();
    void OnAckTimer();
    void OnLinkRetryTimer();
    void OpenRecentFile(int index);
    // The stop's next step, once: closes what modal windows are left and, from the main loop,
    // the main window, ending every loop once it has closed.
    void ContinueStop();
    void ScheduleStop(std::chrono::milliseconds delay);

    AppEnvironment m_environment;
    std::unique_ptr<SettingsStore> m_store;
    RecentFileList m_recentFiles;
    // Plugins outlive the link client, whose sink an annotation plugin may supply.
    std::unique_ptr<PluginLibrary> m_annotatePlugin;
    AppHook* m_appHook = nullptr;
    AnnotateSetPrefsFn m_setPrefs = nullptr;

    CConnectionDlg m_connectionDlg;
    bool m_connectionShown = false;
    std::unique_ptr<TickTimer> m_ownAckTimer;
    TickTimer* m_ackTimer;
    QTimer m_linkRetryTimer;
    SketchSettings m_settings;
    bool m_annotateMode = false;
    Scrivane_Server m_linkClient;
    std::unique_ptr<QObject> m_messageReceiver;

    CommandTable m_commands;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<CSketchDoc> m_document;
    std::unique_ptr<CMainFrame> m_frame;
    int m_exitCode = 0;

    bool m_inMainLoop = false;         // Run's loop has started
    bool m_stopRequested = false;      // a stop signal came
    bool m_stopWithoutAsking = false;  // and another one after it
    bool m_closingForStop = false;     // the stop is closing the main window, which may ask
    bool m_stopScheduled = false;      // ContinueStop is due
};

// The one application object while it exists, or null.
CSketchApp* AfxGetApp();
