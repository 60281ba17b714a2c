// The main frame and the splash window on the offscreen platform: menus, accelerators and toolbar
// from the command ids, routing through the command tables, the update handlers' moments, the
// recent files, and the splash window's life.
#include "app/sketchtimings.h"
#include "frames/commands.h"
#include "frames/mainframe.h"
#include "frames/splashwnd.h"
#include "platform/settingsstore.h"
#include "widget_test_support.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Lets the event loop wait once, so that its idle moment comes.
void SpinEventLoop(std::chrono::milliseconds time = 20ms)
{
    // The nested loop runs until the single-shot timer quits it, so queued events, timers and the
    // idle moment are all served meanwhile. The time is a lower bound: a busy machine can return
    // later than asked.
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the splash window off, because constructing a CMainFrame would otherwise put one up, and
// that window swallows the first key or mouse press. Tests of the frame alone need those presses
// to arrive.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        CSplashWnd::EnableSplashScreen(false);
    }
};

TEST_F(Frame, MenusAcceleratorsAndToolbar)
{
    CMainFrame frame;
    // Comparing the whole list fixes the order of the menus as well as their texts.
    QStringList titles;
    for (QAction* menu : frame.menuBar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Layers", "&Help"}));

    const struct {
        int id;
        const char* text;
        const char* shortcut;
        const char* statusTip;
    } items[] = {
        {ID_FILE_NEW, "&New", "Ctrl+N", "Create a new lumivar document"},
        {ID_FILE_OPEN, "&Open...", "Ctrl+O", "Open an existing lumivar document"},
        {ID_FILE_SAVE, "&Save", "Ctrl+S", "Save the active lumivar document"},
        {ID_FILE_PRINT, "&Print...", "Ctrl+P", "Print the active lumivar document"},
        {ID_EDIT_UNDO, "&Undo", "Ctrl+Z", "Undo the last action"},
        {ID_EDIT_REDO, "&Redo", "Ctrl+Y", "Redo the last action"},
        {ID_EDIT_CUT, "Cu&t", "Ctrl+X", "Cut the selection to the clipboard"},
        {ID_EDIT_COPY, "&Copy", "Ctrl+C", "Copy the selection to the clipboard"},
        {ID_EDIT_PASTE, "&Paste", "Ctrl+V", "Paste the contents of the clipboard into the drawing"},
        {ID_LAYERS_FOREGROUND, "&Foreground", "Ctrl+F",
         "Make changes to the foreground layer with Cut, Copy, Paste, or Clearscreen"},
        {ID_LAYERS_BACKGROUND, "&Background", "Ctrl+B",
         "Make changes to the background layer with Cut, Copy, Paste, or Clearscreen"},
        {ID_LAYERS_ALL, "&All Layers", "Ctrl+A", "Make changes to all layers with Cut, Copy, Paste, or Clearscreen"},
        {ID_EDIT_CLEAR_SCREEN, "C&lear Screen", "", "Clear the current drawing"},
        {ID_EDIT_PREFERENCES, "P&references...", "", "Activates the Edit Preferences dialog"},
        {ID_HELP, "Help", "F1", ""},
        {ID_CONTEXT_HELP, "Context Help", "Shift+F1", ""},
    };
    for (const auto& item : items) {
        QAction* action = frame.Action(item.id);
        // ASSERT rather than EXPECT: a missing action ends the test here instead of being
        // dereferenced on the next line.
        ASSERT_NE(action, nullptr) << item.id;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(item.shortcut))) << item.text;
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(item.statusTip));
    }
    EXPECT_EQ(frame.Action(ID_FILE_SAVE_AS)->toolTip(), QStringLiteral("Save lumivar As"));

    // Each action carries its command id in data(). Separators are written as 0, so one list
    // checks the buttons, their order and the grouping together.
    std::vector<int> toolbar;
    for (QAction* action : frame.ToolBar()->actions())
        toolbar.push_back(action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(toolbar,
              std::vector<int>({ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_EDIT_CUT,
                                ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_CLEAR_SCREEN, 0, ID_APP_ABOUT}));
    for (QAction* action : frame.ToolBar()->actions())
        EXPECT_TRUE(action->isSeparator() || !action->icon().isNull()) << action->text().toStdString();

    // The indicators are looked up by object name, so renaming one of those labels breaks this
    // check even if the status bar looks the same.
    for (const char* name : {"indicatorCAP", "indicatorNUM", "indicatorSCRL"})
        EXPECT_NE(frame.statusBar()->findChild<QLabel*>(QString::fromUtf8(name)), nullptr) << name;
}

TEST_F(Frame, CreatedMaximisedAndKnownToTheProgram)
{
    {
        // The inner scope destroys the frame before the last check, which shows that g_pMainFrame
        // is cleared again and does not point at a dead window.
        CMainFrame frame;
        EXPECT_EQ(g_pMainFrame, &frame);
        EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized) << "maximised before it is first shown";
        // The maximised state is only remembered by the constructor. Showing the window is left to
        // the caller.
        EXPECT_FALSE(frame.isVisible());
        frame.SetDocumentTitle(QStringLiteral("sketch.ldf"));
        EXPECT_EQ(frame.windowTitle(), QStringLiteral("sketch.ldf - lumivar"));
    }
    EXPECT_EQ(g_pMainFrame, nullptr);
}

TEST_F(Frame, CommandsRunOnTheFirstTargetThatHandlesThem)
{
    CMainFrame frame;
    std::vector<std::string> ran;
    bool pasteAllowed = false;
    // Captured by reference by all three layer handlers below, it is the one state behind their
    // check marks: an entry is checked exactly while its id equals this value.
    int layer = ID_LAYERS_ALL;
    CommandTable view;
    CommandTable app;
    // Paste gets both a handler and an update handler here, and only a handler in the
    // application's table. Which of the two tables was used therefore shows in the text that is
    // recorded.
    view.On(
        ID_EDIT_PASTE, [&] { ran.push_back("view paste"); }, [&](CommandUI& ui) { ui.Enable(pasteAllowed); });
    // On() can be chained, so one statement registers both commands. Neither has an update
    // handler, which is enough for the frame to enable them.
    app.On(ID_EDIT_PASTE, [&] { ran.push_back("app paste"); }).On(ID_APP_ABOUT, [&] { ran.push_back("app about"); });
    // The id is captured by value because the lambdas outlive the loop variable, while layer is
    // captured by reference so that a command changes what the update handlers compare with.
    for (int id : {ID_LAYERS_FOREGROUND, ID_LAYERS_BACKGROUND, ID_LAYERS_ALL})
        view.On(
            id, [&, id] { layer = id; }, [&, id](CommandUI& ui) { ui.SetCheck(layer == id); });
    frame.SetCommandTarget(CommandSlot::View, &view);
    frame.SetCommandTarget(CommandSlot::Application, &app);
    frame.UpdateCommands();

    EXPECT_FALSE(frame.Action(ID_EDIT_PASTE)->isEnabled()) << "the view's update handler decides";
    EXPECT_TRUE(frame.Action(ID_APP_ABOUT)->isEnabled()) << "a handler without an update handler enables";
    EXPECT_FALSE(frame.Action(ID_FILE_SAVE)->isEnabled()) << "no handler anywhere: disabled";
    EXPECT_TRUE(frame.Action(ID_LAYERS_ALL)->isChecked());
    EXPECT_TRUE(frame.Action(ID_LAYERS_FOREGROUND)->isEnabled()) << "a check-only update leaves it enabled";

    // Disabled at the moment it is asked for: nothing runs, even with a stale enabled action.
    frame.Action(ID_EDIT_PASTE)->setEnabled(true);
    // QAction::trigger() does nothing on a disabled action, so the forced enable above is what
    // lets the request reach the routing at all. There pasteAllowed is still false, and the view's
    // refusal also keeps the request from falling through to the application's paste.
    frame.Action(ID_EDIT_PASTE)->trigger();
    EXPECT_TRUE(ran.empty());

    pasteAllowed = true;
    frame.UpdateCommands();
    frame.Action(ID_EDIT_PASTE)->trigger();
    frame.Action(ID_APP_ABOUT)->trigger();
    // One entry per trigger: the view's paste ran and the application's did not, while About,
    // which the view lacks, went on to the application.
    EXPECT_EQ(ran, std::vector<std::string>({"view paste", "app about"}));

    frame.Action(ID_LAYERS_FOREGROUND)->trigger();
    EXPECT_EQ(layer, ID_LAYERS_FOREGROUND);
    EXPECT_TRUE(frame.Action(ID_LAYERS_FOREGROUND)->isChecked()) << "updated after the handled command";
    EXPECT_FALSE(frame.Action(ID_LAYERS_ALL)->isChecked());

    // A null table empties the slot, and the lookup then passes on to the application's table.
    frame.SetCommandTarget(CommandSlot::View, nullptr);
    frame.UpdateCommands();
    EXPECT_TRUE(frame.Action(ID_EDIT_PASTE)->isEnabled()) << "the application's handler now";
}

TEST_F(Frame, UpdateHandlersRunWhenAMenuShowsAndWhenTheLoopGoesIdle)
{
    CMainFrame frame;
    bool canUndo = false;
    int updates = 0;
    CommandTable view;
    // The handler counts its calls and reads canUndo afresh each time, so the action's state
    // changes only when some pass of the updates has run.
    view.On(
        ID_EDIT_UNDO, [] {},
        [&](CommandUI& ui) {
            ++updates;
            ui.Enable(canUndo);
        });
    frame.SetCommandTarget(CommandSlot::View, &view);
    frame.UpdateCommands();
    ASSERT_FALSE(frame.Action(ID_EDIT_UNDO)->isEnabled());

    canUndo = true;
    // Index 1 is the Edit menu, second in the menu bar after File. A menu inserted before it would
    // make this test open the wrong one.
    QMenu* edit = frame.menuBar()->actions()[1]->menu();
    // Emitting the signal runs the update without popping up a real menu, which would need a user
    // to close it.
    emit edit->aboutToShow();
    EXPECT_TRUE(frame.Action(ID_EDIT_UNDO)->isEnabled());

    canUndo = false;
    // Earlier passes have already raised the counter, and the number of idle passes in a spin is
    // not fixed, so the test asks only for more calls than before.
    const int before = updates;
    SpinEventLoop();
    EXPECT_GT(updates, before);
    EXPECT_FALSE(frame.Action(ID_EDIT_UNDO)->isEnabled()) << "the toolbar follows without a menu";
}

TEST_F(Frame, FrameCommandsToggleTheBarsAndHelpGoesToTheHelpContents)
{
    CMainFrame frame;
    // A child of a hidden window reports isVisible() as false, so without showing the frame the
    // checks on the bars below would pass even if the commands did nothing.
    frame.show();
    frame.UpdateCommands();
    EXPECT_TRUE(frame.Action(ID_VIEW_TOOLBAR)->isChecked());
    frame.Action(ID_VIEW_TOOLBAR)->trigger();
    EXPECT_FALSE(frame.ToolBar()->isVisible());
    EXPECT_FALSE(frame.Action(ID_VIEW_TOOLBAR)->isChecked());
    frame.Action(ID_VIEW_STATUS_BAR)->trigger();
    EXPECT_FALSE(frame.statusBar()->isVisible());

    // Help has no handler of its own in any table here. It follows ID_HELP_CONTENTS: disabled
    // while nobody handles that command, and running its handler once the application's table
    // does.
    EXPECT_FALSE(frame.Action(ID_HELP)->isEnabled()) << "no help bound yet";
    int helpOpened = 0;
    CommandTable app;
    app.On(ID_HELP_CONTENTS, [&] { ++helpOpened; });
    frame.SetCommandTarget(CommandSlot::Application, &app);
    frame.UpdateCommands();
    frame.Action(ID_HELP)->trigger();
    EXPECT_EQ(helpOpened, 1);

    // Exit closes the window, which hides it. The frame object itself lives on the stack until the
    // test ends, so asking it afterwards is valid.
    frame.Action(ID_APP_EXIT)->trigger();
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(Frame, RecentFilesFillTheFileMenu)
{
    CMainFrame frame;
    RecentFileList files;
    // The frame goes on using this list: the entries added and removed further down appear at the
    // next aboutToShow without another call here.
    frame.SetRecentFiles(&files);
    std::vector<int> opened;
    CommandTable app;
    // The recent-file commands have consecutive ids, so entry i is ID_FILE_MRU_FILE1 + i. The
    // handler learns only the position and has to find the path in the list itself.
    for (int i = 0; i < RecentFileList::kSize; ++i)
        app.On(ID_FILE_MRU_FILE1 + i, [&, i] { opened.push_back(i); });
    frame.SetCommandTarget(CommandSlot::Application, &app);

    // The entries are built when the menu is about to show, so this signal has to be repeated
    // after every change of the list before the actions are read.
    emit frame.FileMenu()->aboutToShow();
    QStringList texts;
    for (QAction* action : frame.FileMenu()->actions()) {
        // Matches by text because the placeholder of an empty list cannot be reached through
        // Action(), as the null check below shows.
        if (action->isVisible() && action->text().contains(QStringLiteral("Recent File")))
            texts << action->text();
    }
    EXPECT_EQ(texts, QStringList({"Recent File"}));
    EXPECT_EQ(frame.Action(ID_FILE_MRU_FILE1), nullptr) << "the placeholder is never enabled";

    // The latest file goes to the front: after these two calls second.ldf is entry 1 and first.ldf
    // is entry 2.
    files.Add(QStringLiteral("/tmp/first.ldf"));
    files.Add(QStringLiteral("/tmp/second.ldf"));
    emit frame.FileMenu()->aboutToShow();
    ASSERT_NE(frame.Action(ID_FILE_MRU_FILE1 + 1), nullptr);
    EXPECT_EQ(frame.Action(ID_FILE_MRU_FILE1)->text(), QStringLiteral("&1 /tmp/second.ldf"));
    EXPECT_EQ(frame.Action(ID_FILE_MRU_FILE1 + 1)->text(), QStringLiteral("&2 /tmp/first.ldf"));
    EXPECT_TRUE(frame.Action(ID_FILE_MRU_FILE1)->isEnabled());
    frame.Action(ID_FILE_MRU_FILE1 + 1)->trigger();
    // The second entry reports index 1, since the menu text counts from 1 and the command offset
    // from 0.
    EXPECT_EQ(opened, std::vector<int>({1}));

    // Index 0 is the latest file, second.ldf. The remaining one moves up to number 1, and the
    // action of the second entry disappears rather than staying behind disabled.
    files.Remove(0);
    emit frame.FileMenu()->aboutToShow();
    EXPECT_EQ(frame.Action(ID_FILE_MRU_FILE1)->text(), QStringLiteral("&1 /tmp/first.ldf"));
    EXPECT_EQ(frame.Action(ID_FILE_MRU_FILE1 + 1), nullptr);
}

TEST_F(Frame, DroppedFilesOpenInOrder)
{
    CMainFrame frame;
    EXPECT_FALSE(frame.acceptDrops());
    QStringList opened;
    // Giving the frame a handler is what switches drops on. It is called once for each path, in
    // the order of the dropped list.
    frame.DragAcceptFiles([&](const QString& path) { opened << path; });
    EXPECT_TRUE(frame.acceptDrops());

    // The drag events keep only a pointer to the mime data, so it has to outlive both of them.
    QMimeData data;
    // A remote address stands between two local files, so the result shows that it is skipped
    // without ending the walk through the list. The type of file does not matter: the picture is
    // passed on too.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/one.ldf")),
                  QUrl(QStringLiteral("https://example.org/x.ldf")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/two.jpg"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frame, &drop);
    EXPECT_EQ(opened, QStringList({"/tmp/one.ldf", "/tmp/two.jpg"})) << "only local files";
}

// ---------------------------------------------------------------------------------------------
// The splash window.

class Splash : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        // ProgramTimings() is shared by the whole process, and a test may shorten the splash
        // window's life, so the values are kept here and put back in TearDown.
        m_saved = ProgramTimings();
        CSplashWnd::EnableSplashScreen(true);
        // The handler captures the fixture and is stored outside it, so TearDown has to remove it
        // before the fixture is destroyed.
        CSplashWnd::SetHideHandler([this] { ++m_hidden; });
    }
    void TearDown() override
    {
        // Hiding comes before the handler is removed: a window still up then reports to a fixture
        // that is alive, and no later hide can call into a dead one.
        CSplashWnd::HideSplash();
        CSplashWnd::SetHideHandler({});
        CSplashWnd::EnableSplashScreen(false);
        ProgramTimings() = m_saved;
        SpinEventLoop(1ms);  // lets the closed window go
    }

    SketchTimings m_saved;
    int m_hidden = 0;
};

TEST(SplashTiming, RealValue)
{
    // Reads a freshly made object rather than ProgramTimings(), so the result does not depend on
    // values set for the tests.
    EXPECT_EQ(SketchTimings{}.splashLife, 2750ms);
}

TEST_F(Splash, DisabledShowsNothing)
{
    CSplashWnd::EnableSplashScreen(false);
    CMainFrame frame;
    EXPECT_EQ(CSplashWnd::c_pSplashWnd, nullptr);
    EXPECT_EQ(m_hidden, 0);
}

TEST_F(Splash, ShowsOnceCentredAndGoesAfterItsTime)
{
    // Has to be set before the frame is made, because the frame's constructor shows the splash
    // window and its time starts then.
    ProgramTimings().splashLife = 30ms;
    CMainFrame frame;
    CSplashWnd* splash = CSplashWnd::c_pSplashWnd;
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash->parentWidget(), &frame);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The centre is computed in whole pixels, so a difference of one pixel in each direction is
    // accepted.
    EXPECT_LE((splash->geometry().center() - screen.center()).manhattanLength(), 2);

    CSplashWnd::ShowSplashScreen(&frame);
    EXPECT_EQ(CSplashWnd::c_pSplashWnd, splash) << "one splash window";

    // 10 ms lies well inside the 30 ms life, and the further 100 ms well past it, which leaves
    // room for timers that fire late.
    SpinEventLoop(10ms);
    EXPECT_EQ(m_hidden, 0);
    SpinEventLoop(100ms);
    EXPECT_EQ(CSplashWnd::c_pSplashWnd, nullptr);
    EXPECT_EQ(m_hidden, 1) << "its going runs the connection details once";
    SpinEventLoop(100ms);
    EXPECT_EQ(m_hidden, 1);
}

TEST_F(Splash, AsksTheWindowManagerToKeepItAboveTheMainWindowThatShowsAfterIt)
{
    // A window manager raises the maximised main window when it maps, and only a window that asks
    // to stay on top keeps the splash window in front of it.
    CMainFrame frame;
    CSplashWnd* splash = CSplashWnd::c_pSplashWnd;
    ASSERT_NE(splash, nullptr);
    frame.showMaximized();
    // A widget has a window handle only once its native window exists. The flags are read from
    // that handle because they are what the platform was asked for.
    ASSERT_NE(splash->windowHandle(), nullptr);
    const Qt::WindowFlags flags = splash->windowHandle()->flags();
    // Window types share bits, so a plain bit test would also succeed for other types. Masking and
    // comparing for equality identifies the splash type.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::SplashScreen);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->isVisible());
}

// Records the presses that reach it.
class PressRecorder : public QWidget {
public:
    using QWidget::QWidget;
    int keys = 0;
    int clicks = 0;

protected:
    // Only counts and does not call the base class, so a press that arrives leaves no other
    // effect.
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

TEST_F(Splash, TheFirstPressHidesItAndIsSwallowed)
{
    const struct {
        const char* what;
        std::function<void(QWidget&)> press;
        bool key;
    } cases[] = {
        {"key",
         [](QWidget& w) {
             // sendEvent delivers at once through the application object, where the press can be
             // stopped before the widget sees it, so the result can be checked without running the
             // loop.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
             QCoreApplication::sendEvent(&w, &press);
         },
         true},
        {"click",
         [](QWidget& w) {
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QCoreApplication::sendEvent(&w, &press);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_hidden = 0;
        // A null owner is accepted: the splash window then stands alone as a top-level window.
        CSplashWnd::ShowSplashScreen(nullptr);
        ASSERT_NE(CSplashWnd::c_pSplashWnd, nullptr);
        // A new target for each case starts its counters at zero, so a press from the case before
        // cannot be counted.
        PressRecorder target;
        target.show();
        c.press(target);
        EXPECT_EQ(CSplashWnd::c_pSplashWnd, nullptr);
        EXPECT_EQ(m_hidden, 1);
        EXPECT_EQ(target.keys + target.clicks, 0) << "the press reached no window";

        c.press(target);  // without a splash window every press arrives
        EXPECT_EQ(c.key ? target.keys : target.clicks, 1);
        SpinEventLoop(1ms);
    }
}

TEST_F(Splash, AShortcutKeyIsSwallowedBeforeItRunsItsCommand)
{
    CMainFrame frame;
    int created = 0;
    CommandTable app;
    app.On(ID_FILE_NEW, [&] { ++created; });
    frame.SetCommandTarget(CommandSlot::Application, &app);
    frame.UpdateCommands();
    frame.show();
    // Qt matches a window's shortcuts only while that window is active. Without this the second
    // press would not create anything.
    QApplication::setActiveWindow(&frame);
    const auto pressCtrlN = [&] {
        // A key press sent to a widget goes through the shortcut map first, as a typed one does.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
        QCoreApplication::sendEvent(frame.ToolBar(), &press);
    };

    // The frame's constructor has already shown the splash window, and a second request keeps the
    // one that is up.
    CSplashWnd::ShowSplashScreen(&frame);
    ASSERT_NE(CSplashWnd::c_pSplashWnd, nullptr);
    pressCtrlN();
    EXPECT_EQ(CSplashWnd::c_pSplashWnd, nullptr);
    EXPECT_EQ(created, 0) << "the key that hid the splash window ran no command";

    // The same key now runs the command, which proves that the first press was swallowed and did
    // not merely fail to match the shortcut.
    pressCtrlN();
    EXPECT_EQ(created, 1);
}

TEST_F(Splash, GoesWithItsOwner)
{
    // Held by pointer so that the frame can be destroyed in the middle of the test.
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_NE(CSplashWnd::c_pSplashWnd, nullptr);
    frame.reset();  // the main window closed while the splash window showed
    EXPECT_EQ(CSplashWnd::c_pSplashWnd, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // False means that the event goes on to its receiver. With no splash window left there is
    // nothing to hide, so even a key press passes.
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(nullptr, &press));
    // Going with the owner is not a hide: the handler does not run, unlike after the timeout, a
    // press or HideSplash().
    EXPECT_EQ(m_hidden, 0);
}

TEST_F(Splash, OtherEventsPassAndHideSplashEndsIt)
{
    CSplashWnd::ShowSplashScreen(nullptr);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    // A key release neither hides the window nor is swallowed, and the same holds for the paint
    // event below.
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(nullptr, &release));
    QEvent paint(QEvent::Paint);
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(nullptr, &paint));
    EXPECT_NE(CSplashWnd::c_pSplashWnd, nullptr);

    CSplashWnd::HideSplash();  // the handheld connected
    EXPECT_EQ(CSplashWnd::c_pSplashWnd, nullptr);
    EXPECT_EQ(m_hidden, 1);
    // Hiding again with no window up does nothing, so the handler's count stays at 1.
    CSplashWnd::HideSplash();
    EXPECT_EQ(m_hidden, 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(nullptr, &press));
}

}  // namespace
