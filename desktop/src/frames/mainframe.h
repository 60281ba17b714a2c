// The main window: menus, accelerators, toolbar and status bar, built from the program's command
// ids and run through the command tables of the view, the document, the frame itself and the
// application, in that order. Update handlers run when a menu is about to show and whenever the
// event loop has handled its events and is about to wait (the idle moment), so that the toolbar
// and the shortcuts follow the program's state. Creating the frame shows the splash window.
#pragma once

#include "frames/commands.h"

#include <QMainWindow>

#include <functional>
#include <map>

class QLabel;
class QMenu;
class QToolBar;
class RecentFileList;

class CMainFrame;

// The main frame from the start of its construction until its destructor.
extern CMainFrame* g_pMainFrame;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    // Binds a target's command table (not owned; null unbinds it).
    void SetCommandTarget(CommandSlot slot, const CommandTable* table);
    const CommandRouter& Router() const { return m_router; }

    // The action of a command of the menus, the toolbar or the accelerators; null for other ids.
    QAction* Action(int id) const;
    // Runs every update handler now.
    void UpdateCommands();

    // The list whose files the File menu offers (ids ID_FILE_MRU_FILE1 onwards); not owned.
    void SetRecentFiles(const RecentFileList* files);
    // The window title: the document's name, then the program's.
    void SetDocumentTitle(const QString& documentName);

    // Accepts files dropped on the window from the desktop; each dropped file goes to opener, in
    // the order of the drop (the application's OpenDocumentFile).
    void DragAcceptFiles(std::function<void(const QString&)> opener);
    // Asked before the window closes; false keeps it open (the user cancelled saving changes).
    void SetCloseGuard(std::function<bool()> mayClose);

    QToolBar* ToolBar() const { return m_wndToolBar; }
    QMenu* FileMenu() const { return m_fileMenu; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* MakeAction(int id, const QString& text, const QKeySequence& shortcut, const QString& prompt);
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void FillRecentFiles();
    void Run(int id);

    CommandTable m_frameCommands;
    CommandRouter m_router;
    std::map<int, QAction*> m_actions;
    QToolBar* m_wndToolBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction* m_recentPlaceholder = nullptr;
    std::vector<QAction*> m_recentActions;
    const RecentFileList* m_recentFiles = nullptr;
    std::function<void(const QString&)> m_openDroppedFile;
    std::function<bool()> m_mayClose;
};
