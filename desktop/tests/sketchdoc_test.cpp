// The document's connection and version checks: the warnings for older libraries at the start and
// at every reconnect, the communications warning's Retry, Continue and Exit, the wait for a
// running HotSync, and the fitting of the handheld's window with its screen image.
#include "app_fixture.h"

#include "app/threadmessages.h"
#include "dialogs/commwarningdlg.h"
#include "dialogs/waitsyncdlg.h"
#include "fake_hotsync.h"
#include "frames/mainframe.h"
#include "view/sketchview.h"
#include "view/zoomsteps.h"

#include <raziri/layer.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/sketch_dib.h>

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>

namespace {

// Turns a control's id into the name under which ModalScript::Click looks for it, so the tests can
// pick a button by its id. In the communications warning 1004 is Retry, IDCANCEL is Continue and
// IDOK is Exit.
QString Button(int id)
{
    return CSketchDialog::ControlName(id);
}

// Keeps only the prompts captioned "lumivar", in the order they were asked. Prompts with another
// caption, such as the configuration error, do not count here.
std::vector<QString> Warnings(const ScriptedPrompt& prompt)
{
    std::vector<QString> texts;
    for (const ScriptedPrompt::Asked& asked : prompt.AskedSoFar()) {
        if (asked.caption == QLatin1String("lumivar"))
            texts.push_back(asked.text);
    }
    return texts;
}

// ---------------------------------------------------------------------------------------------
// Versions

TEST_F(AppTest, OlderLibrariesAreWarnedAboutAtTheStartAndAtEveryReconnect)
{
    // Exactly 1.12 is fine; 1.11 and 0.5 are older.
    DocumentLibraryVersions() = {[] { return 268u; }, [] { return 267u; }, [] { return 5u; }};
    // A version holds its major number in the high byte and its minor number in the low one: 268
    // is 0x010C, or 1.12, 267 is 0x010B, or 1.11, and 5 is 0.5. The first library meets 1.12
    // exactly, so only the other two are named.
    const std::vector<QString> expected = {
        "Warning: Possible incompatible Raziri Module (expected v1.12, found v1.11)",
        "Warning: Possible incompatible Converter Module (expected v1.12, found v0.5)",
    };
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Warnings(prompt), expected);

    // The handheld ended its sending: the reconnect checks again.
    SendMessageToApp(WM_SKETCH_SESSION_ENDED, 0, 0);
    // The message is posted and handled later by the event loop, so the test has to spin. Four is
    // the two warnings of the start plus the same two again.
    ASSERT_TRUE(SpinUntil([&] { return Warnings(prompt).size() == 4; }));
    const std::vector<QString> all = Warnings(prompt);
    EXPECT_EQ(std::vector<QString>(all.begin() + 2, all.end()), expected);
}

TEST_F(AppTest, AllThreeOlderLibrariesAreWarnedAboutInOrder)
{
    // 0x0109 reads as 1.9: the minor number is compared and printed as a plain number, so 9 is
    // older than 12 and is shown without padding.
    DocumentLibraryVersions() = {[] { return 0x0109u; }, [] { return 0x0109u; }, [] { return 0x0109u; }};
    ASSERT_TRUE(Start({}));
    const std::vector<QString> warnings = Warnings(prompt);
    // Has to be an ASSERT, because the lines below index the vector and would run past its end if
    // a warning were missing.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_TRUE(warnings[0].contains("ZOV Server"));
    EXPECT_TRUE(warnings[1].contains("Raziri Module"));
    EXPECT_TRUE(warnings[2].contains("Converter Module"));
    EXPECT_TRUE(warnings[0].endsWith("found v1.9)"));
}

TEST_F(AppTest, CurrentLibrariesGiveNoWarning)
{
    ASSERT_TRUE(Start({}));
    EXPECT_TRUE(Warnings(prompt).empty());
}

// ---------------------------------------------------------------------------------------------
// The communications warning

class CommWarningTest : public AppTest {
protected:
    // Nothing creates the file that missingPort names, so opening it fails. The settings are in
    // place before a test calls Start, which makes the connect during the start-up the first one
    // to fail.
    void SetUp() override
    {
        AppTest::SetUp();
        missingPort = m_dir.filePath(QStringLiteral("no-such-port"));
        WriteSettings({{"SlipPort", missingPort}, {"BinaryPrefs", "64"}});
    }
    // The program opens this end of the pair; what it sends is then read back through pty.
    QString PtyPort() const { return QString::fromStdString(pty.SlavePath()); }

    // Kept as a member so that a test can point the settings back at it and look for its path in
    // the error text.
    QString missingPort;
};

TEST_F(CommWarningTest, ContinueRunsWithoutALink)
{
    ModalScript script;
    // The script has to be armed before Start: the warning is modal and comes up inside that call,
    // which would not return until something closed it.
    script.Click<CCommWarningDlg>(Button(IDCANCEL));
    ASSERT_TRUE(Start({}));
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(app->GetMainFrame()->isVisible());
    EXPECT_TRUE(pty.ReadFor(200ms).empty());
}

TEST_F(CommWarningTest, RetryConnectsAgainAndReportsThatConnection)
{
    // The user frees the port, then retries: the connect that showed the warning succeeds.
    ModalScript script;
    // The setting changes before the click because the retry reads the port's name afresh. The
    // other way round, the retry would fail on the missing port and raise a second warning that
    // the script has no step for.
    script.Then<CCommWarningDlg>([&](CCommWarningDlg& dialog) {
        app->Settings().m_slipPort = PtyPort();
        dialog.Control<QPushButton>(1004)->click();
    });
    ASSERT_TRUE(Start({}));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(WithoutAcks(pty.ReadFor(200ms, 50ms)), (PtyPair::Bytes{CLIP_SET_LAYER, LAYER_ALL}));

    // A retry that fails again and ends with Continue: the outer connect reports failure.
    app->Settings().m_slipPort = missingPort;
    // Two warnings are expected: Retry on the first connects again and fails, which raises the
    // second, and Continue ends that one. The inner failure must come back through the outer
    // Connect as false.
    script.Click<CCommWarningDlg>(Button(1004)).Click<CCommWarningDlg>(Button(IDCANCEL));
    EXPECT_FALSE(app->GetActiveDocument()->Connect());
    EXPECT_TRUE(script.Done());
}

TEST_F(CommWarningTest, AFailedOpenNamesTheDeviceAndTheSystemsReasonOnStandardError)
{
    ModalScript script;
    script.Click<CCommWarningDlg>(Button(IDCANCEL));
    ::testing::internal::CaptureStderr();
    // Capturing starts before Start and ends after the second Connect, so one string holds the
    // messages of both failures.
    ASSERT_TRUE(Start({}));
    EXPECT_TRUE(script.Done());
    // COM ports count from 1 and the ttyS devices from 0, so COM999 is /dev/ttyS998. The number is
    // high so that no such device is expected to exist.
    app->Settings().m_slipPort = QStringLiteral("COM999");
    script.Click<CCommWarningDlg>(Button(IDCANCEL));
    EXPECT_FALSE(app->GetActiveDocument()->Connect());
    EXPECT_TRUE(script.Done());
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("lumivar: cannot open " + missingPort.toStdString() + ": No such file or directory\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("lumivar: cannot open /dev/ttyS998: No such file or directory\n"), std::string::npos)
        << written << "a COM name is named by the device it stands for";
}

TEST_F(CommWarningTest, AConnectWithoutWarningOnlyWritesTheReason)
{
    ModalScript script;
    // The start-up connect still shows its warning. It is dealt with first, so that a dialog seen
    // later can only come from ConnectWithoutWarning.
    script.Click<CCommWarningDlg>(Button(IDCANCEL));
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(script.Done());

    // Any dialog that comes up is recorded and closed, so that the call cannot hang.
    QStringList shown;
    QTimer watch;
    watch.callOnTimeout([&] {
        // The timer fires only while an event loop runs. A modal dialog would bring its own loop
        // and be caught here; without one the list simply stays empty.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown << modal->windowTitle();
            modal->close();
        }
    });
    watch.start(5);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app->GetActiveDocument()->ConnectWithoutWarning());
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u',').toStdString();
    EXPECT_NE(written.find("lumivar: cannot open " + missingPort.toStdString()), std::string::npos) << written;

    // The link runs when the port opens, as after Connect.
    app->Settings().m_slipPort = PtyPort();
    EXPECT_TRUE(app->GetActiveDocument()->ConnectWithoutWarning());
    // An acknowledgement aside, the one byte expected is the one sent here. It shows that the link
    // carries data, and that this connect does not ask for a layer as the start does.
    ClipOK();
    EXPECT_EQ(WithoutAcks(pty.ReadFor(200ms, 50ms)), (PtyPair::Bytes{CLIP_OK}));
}

// Writes what the program asks of the HotSync Manager to stderr, where the parent reads it.
class StderrHotSyncManager : public HotSyncManager {
public:
    int GetSyncStatus(uint32_t& status) override
    {
        status = 0;
        return 0;
    }
    int SuspendOrResume(bool resume) override
    {
        // The death test runs the program in a child process, whose memory the parent cannot see;
        // only its stderr comes back to be matched. That stream is unbuffered, so the words
        // survive an abrupt exit.
        std::fputs(resume ? "resume;" : "suspend;", stderr);
        return 0;
    }
    int GetManagerState(uint32_t& state) override
    {
        state = 0;
        return 0;
    }
};

// Returns from each sleep at once, so waiting for the manager costs the child process no real
// time.
class NoWaitClock : public HotSyncClock {
public:
    void Sleep(std::chrono::milliseconds) override {}
};

TEST_F(CommWarningTest, ExitResumesTheHotSyncManagerAndEndsWithCodeOneWritingNoSettings)
{
    // This style starts the test program afresh for the child instead of only forking, which
    // matters once threads may be running: a fork copies just the calling thread and could leave
    // locks held for good.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray before = SettingsText();
    // Exit has to end the process from inside Start. If Start returned, the child would leave with
    // 99 and fail the match on code 1. The pattern also wants the resume after the suspend, so
    // that the manager is not left suspended.
    EXPECT_EXIT(
        {
            StderrHotSyncManager manager;
            NoWaitClock clock;
            ScopedHotSync installed(manager, clock);
            ModalScript script;
            script.Click<CCommWarningDlg>(Button(IDOK));
            Start({});
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(1), "suspend;.*resume;");
    EXPECT_EQ(SettingsText(), before);
}

TEST_F(CommWarningTest, AConfigurationOutsideTheTablesIsAConfigurationError)
{
    // The port is one that opens, which leaves the baud rate as the setting at fault. The error
    // comes through the prompt rather than the communications warning, so no dialog is scripted.
    WriteSettings({{"SlipPort", PtyPort()}, {"BinaryPrefs", "64"}, {"SlipBaudrate", "11"}});
    ASSERT_TRUE(Start({}));
    ASSERT_FALSE(prompt.AskedSoFar().empty());
    EXPECT_EQ(prompt.AskedSoFar().front().text, " ! Zov communication port configuration failed ! ");
    EXPECT_EQ(prompt.AskedSoFar().front().caption, "ZOV Configuration Error");
    EXPECT_TRUE(pty.ReadFor(200ms).empty());
}

// ---------------------------------------------------------------------------------------------
// A HotSync that holds the port

TEST_F(AppTest, ConnectWaitsThroughTheDialogUntilTheSyncEnds)
{
    FakeHotSync hotSync;
    // Measured on the fake clock, which moves when it is told to sleep. The script's Sleep(1000ms)
    // therefore reaches the end of the sync without a real second passing.
    hotSync.manager.syncUntil = 1000ms;
    ModalScript script;
    // The sync ends while the dialog waits; its next tick closes it by itself.
    script.Then<CWaitSyncDlg>([&](CWaitSyncDlg&) { hotSync.clock.Sleep(1000ms); });
    ASSERT_TRUE(Start({}));
    EXPECT_TRUE(script.Done());
    const std::vector<std::string> log = hotSync.log.Entries();
    EXPECT_NE(std::find(log.begin(), log.end(), "suspend"), log.end());
    EXPECT_EQ(WithoutAcks(pty.ReadFor(200ms, 50ms)), (PtyPair::Bytes{CLIP_SET_LAYER, LAYER_ALL}));
    // hotSync is local to the test while the app belongs to the fixture. Stopping here lets the
    // shut-down finish while the fake manager and clock still exist.
    Stop();
}

TEST_F(AppTest, GivingUpTheWaitLeavesThePortToTheSync)
{
    FakeHotSync hotSync;
    // An hour on the fake clock is far beyond what the test lets pass, so the wait ends by the
    // click on Cancel and not by itself.
    hotSync.manager.syncUntil = std::chrono::hours(1);
    ModalScript script;
    // Giving up the wait counts as a failed connect, so the communications warning follows and
    // needs its own click.
    script.Click<CWaitSyncDlg>(Button(IDCANCEL)).Click<CCommWarningDlg>(Button(IDCANCEL));
    ASSERT_TRUE(Start({}));
    EXPECT_TRUE(script.Done());
    const std::vector<std::string> log = hotSync.log.Entries();
    // The manager must not be suspended while its sync still holds the port.
    EXPECT_EQ(std::find(log.begin(), log.end(), "suspend"), log.end());
    EXPECT_TRUE(pty.ReadFor(200ms).empty());
    Stop();
}

// ---------------------------------------------------------------------------------------------
// The handheld's window and its screen image

// A view of 800 x 600 pixels in place of the main window's.
class FitTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(Start({}));
        doc = app->GetActiveDocument();
        // Leaves the view made below as the one to be fitted, so the expected numbers do not
        // depend on the main window's layout.
        doc->RemoveView(doc->Views().front());
        view = std::make_unique<CSketchView>(doc);
        // A frame or a scroll bar would take its pixels from the viewport, and the sizes below
        // count on exactly 800 x 600.
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(800, 600);
        view->show();
        ASSERT_TRUE(SpinUntil([&] { return view->viewport()->size() == QSize(800, 600); }));
        doc->AddView(view.get());
    }
    void TearDown() override
    {
        // The view was built on the app's document, so it has to go before the base class takes
        // the app down.
        view.reset();
        AppTest::TearDown();
    }

    void Header(uint8_t device)
    {
        // Plays the handheld's greeting, with the device byte last. The link takes it in on its
        // own thread, hence the wait. A failed ASSERT leaves only this helper, not the test that
        // called it.
        pty.Write({CLIP_HEADER, 1, 12, device});
        ASSERT_TRUE(SpinUntil([&] { return app->GetLinkClient()->GetDeviceByte() == device; }));
    }
    // Stores a 160 x 160 monochrome screen image and fits the window for its screen.
    void FitWithScreenImage()
    {
        // One bit per pixel: 160 * 160 / 8 = 3200 bytes, which fits the 16-bit length passed
        // below. Storing places nothing yet; the fit puts the image into the drawing.
        const std::vector<uint8_t> rows(160 * 160 / 8, 0xAA);
        doc->StoreScreenImage(static_cast<uint16_t>(rows.size()), rows.data());
        Rect_t screen(0, 0, 160, 160);
        doc->FitClientWindows(screen);
    }
    // The window, fitted for the 160-pixel screen, has its top-left corner at topLeft.
    void ExpectFittedWindowAt(Point_t topLeft) const
    {
        Rect_t window;
        view->GetClientCoords(&window);
        // 1278 is the first zoom step, in drawing units: 640 for one-to-one plus a step of 638.
        const Rect_t expected(topLeft.x, topLeft.y, topLeft.x + 1278, topLeft.y + 1278);
        EXPECT_TRUE(window.EqualRect(&expected))
            << window.left << "," << window.top << "," << window.right << "," << window.bottom;
    }
    size_t Pictures() const
    {
        // Counts whatever lies in the background, not just bitmaps, so the tests check the kind of
        // object separately.
        TellgardImage* background = doc->GetImage()->GetBackground();
        return static_cast<size_t>(std::distance(background->GetFirstObject(), background->GetObjectsEnd()));
    }

    // Borrowed from the app and never deleted here, unlike the view, which the fixture owns.
    CSketchDoc* doc = nullptr;
    std::unique_ptr<CSketchView> view;
};

TEST_F(FitTest, ZoomStepsOfA160PixelHandheldInAn800By600View)
{
    const CZoomSteps steps(160, 160, view.get());
    // Four drawing units make one screen pixel, so 160 handheld pixels take 640. Four steps of 638
    // lead from there to the fitting size: 640 + 4 * 638 = 3192.
    EXPECT_EQ(steps.OneToOne(), Point_t(640, 640));
    EXPECT_EQ(steps.FitView(), Point_t(3192, 3192));
    EXPECT_EQ(steps.FirstStep(), Point_t(1278, 1278));
}

TEST_F(FitTest, AMonochromeScreenImageLandsOnceAtTheWindowInTheBackground)
{
    Header(0x02);
    FitWithScreenImage();

    // The screen's size was not known before, so the window is centred, to within a screen pixel.
    // The view spans 3200 x 2400 units, and (3200 - 1278) / 2 = 961 and (2400 - 1278) / 2 = 561.
    ExpectFittedWindowAt(Point_t(960, 560));
    EXPECT_FLOAT_EQ(view->GetClientScale(), 1278.0f / 160.0f);
    ASSERT_EQ(Pictures(), 1u);
    const CSketchObject& picture = **doc->GetImage()->GetBackground()->GetFirstObject();
    EXPECT_EQ(picture.GetGroup(), OBJGROUP_BITMAP);
    EXPECT_EQ(picture.GetPosition(), Point_t(960, 560));

    // A second screen size without a new image places nothing.
    Rect_t screen(0, 0, 160, 160);
    doc->FitClientWindows(screen);
    EXPECT_EQ(Pictures(), 1u);
}

TEST_F(FitTest, AKnownScreensImageLeavesTheWindowWhereItWasAndCoversIt)
{
    Header(0x02);
    // Only the link learns the screen's size: the sink that would fit the window on the link's
    // thread is set aside meanwhile.
    Scrivane_Server& link = *app->GetLinkClient();
    AnnotateReplyBase* sink = link.GetSink();
    AnnotateReplyBase ignoring;
    link.SetSink(&ignoring);
    // Each size is two bytes, high byte first: 0x00, 0xA0 is 160.
    pty.Write({CLIP_SCREEN_SIZE, 0x00, 0xA0, 0x00, 0xA0});
    const bool known = SpinUntil([&] { return link.IsScreenKnown(); });
    // The sink is put back before the ASSERT, which may return at once: the link must not keep a
    // pointer to the local ignoring after the test has ended.
    link.SetSink(sink);
    ASSERT_TRUE(known);
    // Deliberately away from the centred place at (960, 560), so a fit that centred the window
    // again would show.
    view->SetClientOffset(Point_t(2000, 1500));
    FitWithScreenImage();

    ExpectFittedWindowAt(Point_t(2000, 1500));
    ASSERT_EQ(Pictures(), 1u);
    const auto* picture = dynamic_cast<const CSketchDIB*>(*doc->GetImage()->GetBackground()->GetFirstObject());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetPosition(), Point_t(2000, 1500));
    // The picture is stretched to the window's 1278 units rather than keeping its 160 pixels.
    EXPECT_EQ(picture->GetSize().cx, 1278);
    EXPECT_EQ(picture->GetSize().cy, 1278);
}

TEST_F(FitTest, AColourHandheldsScreenImageIsDiscarded)
{
    // The device byte makes the difference here: an image of the same 3200 bytes is placed for
    // 0x02 and dropped for 0x05.
    Header(0x05);
    const std::vector<uint8_t> rows(160 * 160 / 8, 0xFF);
    doc->StoreScreenImage(static_cast<uint16_t>(rows.size()), rows.data());
    Rect_t screen(0, 0, 160, 160);
    doc->FitClientWindows(screen);
    EXPECT_EQ(Pictures(), 0u);
    // Used once: back on a monochrome screen, nothing is left to place.
    Header(0x02);
    doc->FitClientWindows(screen);
    EXPECT_EQ(Pictures(), 0u);
}

TEST_F(FitTest, AnObjectAddedOnAnotherThreadIsDrawnFromTheMainThread)
{
    doc->SetModifiedFlag(false);
    std::thread reader([&] { doc->ObjectAdded(nullptr, view.get()); });
    // Joining runs no event loop, so the posted request is still waiting when the flag is checked
    // next. SpinUntil then lets the main thread take it.
    reader.join();
    // Nothing crosses but the request: the main thread marks the change when it takes it.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(SpinUntil([&] { return doc->IsModified(); }));
}

TEST_F(FitTest, AScreenWithoutASizeFitsNothing)
{
    Rect_t before;
    view->GetClientCoords(&before);
    // Either side alone may be zero. The client scale is the window's size divided by the
    // screen's, as in 1278 / 160, so such a screen has to be turned away before the division, with
    // the window left as it was.
    for (Rect_t screen : {Rect_t(0, 0, 0, 160), Rect_t(0, 0, 160, 0)}) {
        doc->FitClientWindows(screen);
        Rect_t after;
        view->GetClientCoords(&after);
        EXPECT_TRUE(after.EqualRect(&before));
    }
}

}  // namespace
