// The main window and its menus, toolbar and status bar.
#include "frames/mainframe.h"

#include <QCloseEvent>

#include "frames/programart.h"
#include "frames/splashwnd.h"
#include "platform/settingsstore.h"

#include "raziri/raziri_app.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QWhatsThis>

// Set at the start of the constructor and cleared by the destructor, so it is null whenever no
// frame exists. It doesn't own the frame.
CMainFrame* g_pMainFrame = nullptr;

namespace {

// No CommandId is 0, so 0 can mark a separator in both the menu tables and the toolbar list.
constexpr int kSeparator = 0;

struct MenuItem {
    int id;  // kSeparator for a separator
    const char* text;
    const char* shortcut;
    const char* prompt;  // status-bar prompt, then after a line break the tooltip
};

struct Menu {
    const char* title;
    std::vector<MenuItem> items;
};

// The main menu with its accelerators and the prompts of the string table.
const std::vector<Menu>& MainMenu()
{
    // Built once, on the first call. The entries point at string literals, so the pointers stay
    // good for the whole run.
    static const std::vector<Menu> menu = {
        {"&File",
         {
             {ID_FILE_NEW, "&New", "Ctrl+N", "Create a new lumivar document\nNew lumivar"},
             {ID_FILE_OPEN, "&Open...", "Ctrl+O", "Open an existing lumivar document\nOpen lumivar"},
             {ID_FILE_SAVE, "&Save", "Ctrl+S", "Save the active lumivar document\nSave lumivar"},
             {ID_FILE_SAVE_AS, "Save &As...", "", "Save the active lumivar document with a new name\nSave lumivar As"},
             {kSeparator, "", "", ""},
             {ID_FILE_SEND_MAIL, "Send &Email", "", "Attach the current drawing to a new email message"},
             {kSeparator, "", "", ""},
             {ID_FILE_PRINT, "&Print...", "Ctrl+P", "Print the active lumivar document\nPrint Lumivar"},
             {ID_FILE_PRINT_PREVIEW, "Print Pre&view", "", "Display full pages\nPrint Preview"},
             {ID_FILE_PRINT_SETUP, "P&rint Setup...", "", "Change the printer and printing options\nPrint Setup"},
             {kSeparator, "", "", ""},
             {ID_FILE_MRU_FILE1, "Recent File", "", "Open this document"},
             {kSeparator, "", "", ""},
             {ID_APP_EXIT, "E&xit", "", "Quit the application; prompts to save documents\nExit"},
         }},
        {"&Edit",
         {
             {ID_EDIT_CLEAR_SCREEN, "C&lear Screen", "", "Clear the current drawing\nClear screen"},
             {kSeparator, "", "", ""},
             {ID_EDIT_UNDO, "&Undo", "Ctrl+Z", "Undo the last action\nUndo"},
             {ID_EDIT_REDO, "&Redo", "Ctrl+Y", "Redo the last action\nRedo"},
             {kSeparator, "", "", ""},
             {ID_EDIT_CUT, "Cu&t", "Ctrl+X", "Cut the selection to the clipboard\nCut"},
             {ID_EDIT_COPY, "&Copy", "Ctrl+C", "Copy the selection to the clipboard\nCopy"},
             {ID_EDIT_PASTE, "&Paste", "Ctrl+V", "Paste the contents of the clipboard into the drawing\nPaste"},
             {kSeparator, "", "", ""},
             {ID_EDIT_PREFERENCES, "P&references...", "", "Activates the Edit Preferences dialog"},
         }},
        {"&View",
         {
             {ID_VIEW_TOOLBAR, "&Toolbar", "", "Show or hide the toolbar\nToggle ToolBar"},
             {ID_VIEW_STATUS_BAR, "&Status Bar", "", "Show or hide the status bar\nToggle StatusBar"},
         }},
        {"&Layers",
         {
             {ID_LAYERS_FOREGROUND, "&Foreground", "Ctrl+F",
              "Make changes to the foreground layer with Cut, Copy, Paste, or Clearscreen\nSelect Foreground"},
             {ID_LAYERS_BACKGROUND, "&Background", "Ctrl+B",
              "Make changes to the background layer with Cut, Copy, Paste, or Clearscreen\nSelect Background"},
             {ID_LAYERS_ALL, "&All Layers", "Ctrl+A",
              "Make changes to all layers with Cut, Copy, Paste, or Clearscreen\nSelect All"},
         }},
        {"&Help",
         {
             {ID_HELP_CONTENTS, "&Contents...", "", "Open lumivar's help documents"},
             {kSeparator, "", "", ""},
             {ID_APP_ABOUT, "&About lumivar...", "",
              "Display program information, version number and copyright\nAbout"},
         }},
    };
    return menu;
}

// The toolbar, in order; kSeparator between groups.
constexpr int kToolBar[] = {ID_FILE_NEW,          ID_FILE_OPEN, ID_FILE_SAVE, kSeparator,   ID_EDIT_UNDO,
                            ID_EDIT_REDO,         kSeparator,   ID_EDIT_CUT,  ID_EDIT_COPY, ID_EDIT_PASTE,
                            ID_EDIT_CLEAR_SCREEN, kSeparator,   ID_APP_ABOUT};

QString TextOf(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

// The order matters: the command table is filled and put on the route first, then the menus make
// the actions, and the toolbar picks its buttons from those. The handlers that use m_wndToolBar
// may be bound before it exists because they run only once commands are updated or executed.
CMainFrame::CMainFrame()
{
    g_pMainFrame = this;
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowIcon(ApplicationIcon());
    SetDocumentTitle(QStringLiteral("Untitled"));

    // The frame's own commands: the bars, the end of the program and the help keys.
    m_frameCommands
        .On(
            ID_VIEW_TOOLBAR, [this] { m_wndToolBar->setVisible(!m_wndToolBar->isVisible()); },
            [this](CommandUI& ui) { ui.SetCheck(m_wndToolBar->isVisible()); })
        .On(
            ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
            [this](CommandUI& ui) { ui.SetCheck(statusBar()->isVisible()); })
        .On(ID_APP_EXIT, [this] { close(); })
        .On(ID_CONTEXT_HELP, [] { QWhatsThis::enterWhatsThisMode(); });
    // Help, the help finder and the default help all open the program's help, wherever it is bound.
    for (int id : {ID_HELP, ID_HELP_FINDER, ID_DEFAULT_HELP}) {
        // These ids go back through the router to ID_HELP_CONTENTS, so any target may bind it.
        // While none does, its update reports disabled and these are greyed too. Binding
        // ID_HELP_CONTENTS to one of these three ids would recurse without end.
        m_frameCommands.On(
            id, [this] { m_router.Execute(ID_HELP_CONTENTS); },
            [this](CommandUI& ui) { ui.Enable(m_router.Update(ID_HELP_CONTENTS).Enabled()); });
    }
    // The router keeps only the address, so the table must stay a member that lives as long as the
    // router uses it.
    m_router.SetTarget(CommandSlot::Frame, &m_frameCommands);

    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    // Created maximised: the state holds before the window is first shown.
    setWindowState(windowState() | Qt::WindowMaximized);

    // Whenever the event loop is about to wait, all actions are refreshed, so buttons and
    // shortcuts follow the program's state without being told of changes. Connected only after the
    // bars are built, because the update handlers read m_wndToolBar.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CMainFrame::UpdateCommands);

    CRaziriApp::InitialiseRaziri(this);
    CSplashWnd::ShowSplashScreen(this);
}

// The comparison leaves the pointer alone if another frame has taken it over since.
CMainFrame::~CMainFrame()
{
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
}

// Makes the action, owned by the frame, and registers it under its id, from where UpdateCommands
// keeps its state current. A second action for the same id replaces the first in the map, and the
// first is then no longer updated.
QAction* CMainFrame::MakeAction(int id, const QString& text, const QKeySequence& shortcut, const QString& prompt)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    // FillRecentFiles reads the id back from here to unregister the action.
    action->setData(id);
    action->setShortcut(shortcut);
    action->setIcon(CommandIcon(id));
    action->setIconVisibleInMenu(false);
    // "Display full pages\nPrint Preview" splits at 18: the first 18 characters become the status
    // tip, and the text from 19 on the tooltip. Without a line break the whole prompt is the
    // status tip, and Qt derives the tooltip from the action's text.
    const qsizetype split = prompt.indexOf(u'\n');
    action->setStatusTip(split < 0 ? prompt : prompt.left(split));
    if (split >= 0)
        action->setToolTip(prompt.mid(split + 1));
    connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    m_actions[id] = action;
    return action;
}

void CMainFrame::BuildMenus()
{
    for (const Menu& menu : MainMenu()) {
        QMenu* popup = menuBar()->addMenu(TextOf(menu.title));
        for (const MenuItem& item : menu.items) {
            if (item.id == kSeparator) {
                popup->addSeparator();
                continue;
            }
            QAction* action =
                MakeAction(item.id, TextOf(item.text), QKeySequence(TextOf(item.shortcut)), TextOf(item.prompt));
            popup->addAction(action);
            if (item.id == ID_FILE_MRU_FILE1) {
                // Stands in for the list while it is empty, always greyed.
                m_recentPlaceholder = action;
                // Unregistered so that UpdateCommands can't enable it, and because the first
                // recent file takes the same id.
                m_actions.erase(ID_FILE_MRU_FILE1);
                action->setEnabled(false);
            }
        }
        // The File menu is recognised by its first item. If New were moved from that place, the
        // recent files would no longer be filled in. Every menu needs at least one item for
        // front().
        if (menu.items.front().id == ID_FILE_NEW)
            m_fileMenu = popup;
        // The recent files are filled in before the update, so that their new actions get their
        // state in the same pass.
        connect(popup, &QMenu::aboutToShow, this, [this, popup] {
            if (popup == m_fileMenu)
                FillRecentFiles();
            // A menu shows actions that the toolbar and the shortcuts share, so all are brought up to date.
            UpdateCommands();
        });
    }
    // Accelerators without a menu item.
    addAction(MakeAction(ID_HELP, QStringLiteral("Help"), QKeySequence(Qt::Key_F1), QString()));
    // A shortcut works only through a widget that holds its action. These two are in no menu, so
    // the frame itself holds them.
    addAction(
        MakeAction(ID_CONTEXT_HELP, QStringLiteral("Context Help"), QKeySequence(Qt::SHIFT | Qt::Key_F1), QString()));
}

void CMainFrame::BuildToolBar()
{
    m_wndToolBar = new QToolBar(QStringLiteral("Standard"), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar%1").arg(ID_VIEW_TOOLBAR));
    m_wndToolBar->setIconSize(QSize(16, 15));
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    // Each id listed must already have an action from BuildMenus, since at() throws for an unknown
    // one. Button and menu item share one action, so their state can't differ.
    for (int id : kToolBar) {
        if (id == kSeparator)
            m_wndToolBar->addSeparator();
        else
            m_wndToolBar->addAction(m_actions.at(id));
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusbar%1").arg(ID_VIEW_STATUS_BAR));
    // The stretch of 1 gives this label the free width. Being a normal widget, it is hidden while
    // a status tip shows, whereas the permanent indicators stay visible.
    bar->addWidget(new QLabel(QStringLiteral("Ready"), bar), 1);
    // The lock-key indicators; the keyboard's lock state is not known here, so they stay greyed.
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(TextOf(indicator), bar);
        label->setObjectName(QStringLiteral("indicator") + TextOf(indicator));
        label->setEnabled(false);
        bar->addPermanentWidget(label);
    }
}

// Null for an id without a registered action, which includes ID_FILE_MRU_FILE1 while no recent
// file is listed. A recent file's action lasts only until the File menu is next opened.
QAction* CMainFrame::Action(int id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

// The table isn't copied or owned. Its owner must put null in the slot before the table goes,
// because every idle update reads it.
void CMainFrame::SetCommandTarget(CommandSlot slot, const CommandTable* table)
{
    m_router.SetTarget(slot, table);
}

// Only the pointer is kept, and the list is read afresh each time the File menu opens. Null counts
// as an empty list.
void CMainFrame::SetRecentFiles(const RecentFileList* files)
{
    m_recentFiles = files;
}

// "Untitled" gives "Untitled - lumivar"; an empty name gives just "lumivar".
void CMainFrame::SetDocumentTitle(const QString& documentName)
{
    setWindowTitle(documentName.isEmpty() ? QStringLiteral("lumivar") : documentName + QStringLiteral(" - lumivar"));
}

// An empty opener turns dropping off again.
void CMainFrame::DragAcceptFiles(std::function<void(const QString&)> opener)
{
    m_openDroppedFile = std::move(opener);
    setAcceptDrops(static_cast<bool>(m_openDroppedFile));
}

void CMainFrame::SetCloseGuard(std::function<bool()> mayClose)
{
    m_mayClose = std::move(mayClose);
}

// The Exit command also ends here, through close(), so the guard is asked on both ways out.
// Without a guard the window closes at once.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

namespace {

// Keeps the order of the drop and leaves out URLs that aren't local files, so a dragged web link
// alone yields an empty list.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data)
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

}  // namespace

// A drag left unaccepted here gets no drop event, so the pointer already shows that nothing can be
// dropped.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_openDroppedFile && !DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (!m_openDroppedFile || files.isEmpty())
        return;
    event->acceptProposedAction();
    activateWindow();
    for (const QString& file : files)
        m_openDroppedFile(file);
}

void CMainFrame::Run(int id)
{
    m_router.Execute(id);
    // Done even when nothing ran: a click on a checkable action flips its check mark by itself,
    // and this sets it back to the real state.
    UpdateCommands();
}

// Changing the enabled or checked state doesn't emit triggered, so no command runs from here.
// Update handlers must not add or remove actions, because the loop is walking m_actions.
void CMainFrame::UpdateCommands()
{
    for (const auto& [id, action] : m_actions) {
        const CommandUI ui = m_router.Update(id);
        action->setEnabled(ui.Enabled());
        // Only commands whose update handler sets a check become checkable. That has to come
        // first, since setChecked does nothing on an action that isn't checkable.
        if (ui.CheckSet()) {
            action->setCheckable(true);
            action->setChecked(ui.Checked());
        }
    }
}

// Replaces the previous entries with the current list, or shows the greyed placeholder when there
// is none.
void CMainFrame::FillRecentFiles()
{
    for (QAction* action : m_recentActions) {
        // Unregistered before deletion, so that UpdateCommands never meets a dead action.
        // deleteLater puts the deletion off until control is back in the event loop.
        m_actions.erase(action->data().toInt());
        m_fileMenu->removeAction(action);
        action->deleteLater();
    }
    m_recentActions.clear();
    const QStringList files = m_recentFiles ? m_recentFiles->Files() : QStringList();
    m_recentPlaceholder->setVisible(files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        // The second file (i = 1) gets id 57617 and a text starting with "&2", which makes 2 its
        // access key. The path is filled in last, so a "%1" within it isn't taken for a place
        // marker.
        QAction* action = MakeAction(ID_FILE_MRU_FILE1 + i,
                                     QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])),
                                     QKeySequence(), QStringLiteral("Open this document"));
        // Each goes directly before the placeholder, which keeps the list's order and its place in
        // the menu.
        m_fileMenu->insertAction(m_recentPlaceholder, action);
        m_recentActions.push_back(action);
    }
}
