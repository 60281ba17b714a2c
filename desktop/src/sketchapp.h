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

#include "commands.h"
#include "connectiondlg.h"
#include "dialoghosts.h"
#include "link_client.h"
#include "plugins.h"
#include "settingsstore.h"
#include "sketchdoc.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

class CMainFrame;
class QPrinter;

// The application's timing constants.
struct AppTimings {
    // Between two acknowledgements while no session has started.
    std::chrono::milliseconds ackPeriod{500};
    // The pause after the link has been opened.
    std::chrono::milliseconds connectSettle{200};
    // Between two quiet attempts to open the link again after the device hung up.
    std::chrono::milliseconds linkRetry{3000};
};
// The timings in force; tests may shrink them.
AppTimings& ApplicationTimings();

// Where the application keeps its settings and finds its plugins.
struct AppEnvironment {
    QString settingsFile;  // an INI file; empty: the user's own settings of the program
    QString pluginFolder;  // empty: DefaultPluginFolder()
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
    // the save fails, so whatever would replace the document does not happen.
    bool SaveModified();
    void OnFilePrintSetup();
    const CommandTable& Commands() const { return m_commands; }

    // DialogApplication
    SketchSettings& Settings() override { return m_settings; }
    void ChoosePort() override;
    bool IsAnnotateMode() const override { return m_annotateMode; }
    bool IsLinkLost() const override { return m_linkClient.IsLinkLost(); }
    void SetAnnotatePrefs(uint32_t binaryPrefs) override;

    // The acknowledgement timer runs.
    bool IsAckTimerActive() const { return m_ackTimer.isActive(); }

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

    AppEnvironment m_environment;
    std::unique_ptr<SettingsStore> m_store;
    RecentFileList m_recentFiles;
    // Plugins outlive the link client, whose sink an annotation plugin may supply.
    std::unique_ptr<PluginLibrary> m_annotatePlugin;
    AppHook* m_appHook = nullptr;
    AnnotateSetPrefsFn m_setPrefs = nullptr;

    CConnectionDlg m_connectionDlg;
    bool m_connectionShown = false;
    QTimer m_ackTimer;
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
};

// The one application object while it exists, or null.
CSketchApp* AfxGetApp();
