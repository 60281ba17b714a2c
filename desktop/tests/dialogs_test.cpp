// The program's dialogs with scripted answers: what each button ends the dialog with, what it
// sends to the handheld (a pseudo-terminal plays it), what it changes in the settings, and the
// wait for a running synchronisation tick by tick.
#include "dialogs/aboutdlg.h"
#include "dialogs/commwarningdlg.h"
#include "dialogs/connectiondlg.h"
#include "dialogs/dialoghosts.h"
#include "dialogs/drawingofferdlgs.h"
#include "dialogs/emailformatdlg.h"
#include "dialogs/preferencesdlg.h"
#include "dialogs/printsetupdlg.h"
#include "dialogs/revertdlg.h"
#include "dialogs/waitsyncdlg.h"
#include "fake_hotsync.h"
#include "platform/settingsstore.h"
#include "pty_pair.h"
#include "widget_test_support.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Turns a control's number into the object name that findChild and the modal scripts look it up
// by, so the tests reach buttons and boxes by the numbers the dialogs use.
QString Name(int id)
{
    return CSketchDialog::ControlName(id);
}

// Plays the document behind the dialogs. It does no work of its own: calls are counted, the
// arguments of the last clear are kept, and the outcome of Connect is scripted by the test.
class FakeDocument : public DialogDocument {
public:
    // Takes one scripted answer per call and succeeds once none are left. With {false} queued, the
    // first call fails and a second one would succeed. The call is counted before the queue is
    // looked at, so failed attempts count too.
    bool Connect() override
    {
        ++connects;
        if (connectResults.empty())
            return true;
        const bool result = connectResults.front();
        connectResults.pop_front();
        return result;
    }
    // Leaves connectResults alone and succeeds, so reopening the old port after a failed switch
    // cannot use up an answer meant for Connect.
    bool ConnectWithoutWarning() override
    {
        ++quietConnects;
        return true;
    }
    bool IsModified() const override { return modified; }
    void ClearDrawing(bool currentLayerOnly, bool centre) override
    {
        ++clears;
        clearedCurrentLayerOnly = currentLayerOnly;
        clearedCentred = centre;
    }

    // Answers for Connect, the front one next. Tests assign the whole queue before the step that
    // connects, as an answer left over would decide a later connection.
    std::deque<bool> connectResults;
    int connects = 0;
    int quietConnects = 0;
    bool modified = false;
    int clears = 0;
    // This flag and the next start as the opposite of what the Yes test expects, so its checks
    // hold only if ClearDrawing really ran and was given those arguments.
    bool clearedCurrentLayerOnly = false;
    bool clearedCentred = true;
};

// ---------------------------------------------------------------------------------------------
// The handheld's offered drawing, answered over a real link.

class HandheldLink : public ::testing::Test {
protected:
    // Opens the real link on the pty, so a button's answer can be checked as the bytes that arrive
    // at the other end.
    void SetUp() override
    {
        TestApplication();
        ConnectionConfig config = m_pty.Config();
        // Success is a zero low byte; the bits above it are left out of the comparison.
        ASSERT_EQ(InitialiseConnection(&config) & 0xFF, 0u);
    }
    // GoogleTest also runs this when SetUp stopped at a failed assertion. The link is closed here,
    // while m_pty still exists, because members are destroyed only after TearDown.
    void TearDown() override { LipxDeregister(); }

    // Reads for a bounded time, so a test can also establish that nothing was sent. Bytes read are
    // gone from the pty: a second call in the same test sees just what came after the first.
    PtyPair::Bytes Sent() { return m_pty.ReadFor(300ms, 100ms); }

    PtyPair m_pty;
    FakeDocument m_doc;
};

// With an unmodified document no merge question comes up, so click() returns without a modal
// script. The clear touches the current layer and does not centre the window, and a single CLIP_OK
// is the whole of what goes out.
TEST_F(HandheldLink, YesOnAnUnchangedDrawingClearsTheLayerAndAsksForTheDrawing)
{
    CLoadDrawingDlg dialog(&m_doc);
    dialog.show();
    dialog.findChild<QPushButton*>(Name(IDYES))->click();
    EXPECT_EQ(dialog.result(), IDYES);
    EXPECT_EQ(m_doc.clears, 1);
    EXPECT_TRUE(m_doc.clearedCurrentLayerOnly);
    EXPECT_FALSE(m_doc.clearedCentred);
    EXPECT_EQ(Sent(), PtyPair::Bytes({CLIP_OK}));
}

// A refusal is an answer of its own: CLIP_NACK goes out and the drawing stays as it was.
TEST_F(HandheldLink, NoRefusesTheDrawing)
{
    CLoadDrawingDlg dialog(&m_doc);
    dialog.show();
    dialog.findChild<QPushButton*>(Name(IDNO))->click();
    EXPECT_EQ(dialog.result(), IDNO);
    EXPECT_EQ(m_doc.clears, 0);
    EXPECT_EQ(Sent(), PtyPair::Bytes({CLIP_NACK}));
}

// Leaving the question open differs from No: the result is IDCANCEL rather than IDNO, and no
// CLIP_NACK is sent.
TEST_F(HandheldLink, EscapeSendsNothing)
{
    CLoadDrawingDlg dialog(&m_doc);
    dialog.show();
    // QDialog calls reject() for the Esc key, so this takes the same path without a key event.
    dialog.reject();
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_TRUE(Sent().empty());
    // The mask covers both window hints, so one of them being set is enough to fail the check.
    EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint))
        << "the question has no window menu and no close box";
    // A window manager that shows a close box all the same (some never take it away) ends the
    // question as Esc does.
    CLoadDrawingDlg closed(&m_doc);
    closed.show();
    // QDialog turns a close event into reject() while it is visible, which is why the dialog is
    // shown first.
    closed.close();
    EXPECT_EQ(closed.result(), IDCANCEL);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(HandheldLink, ReturnAnswersNothing)
{
    CLoadDrawingDlg dialog(&m_doc);
    dialog.show();
    // Focus moves to a widget only in the active window, so the dialog is activated before the
    // loop calls setFocus.
    QApplication::setActiveWindow(&dialog);
    // Neither button is the default, whichever has the focus.
    for (const int id : {IDYES, IDNO}) {
        auto* button = dialog.findChild<QPushButton*>(Name(id));
        EXPECT_FALSE(button->isDefault());
        button->setFocus();
        // QDialog clicks its default button on Return, and a QPushButton in a dialog is
        // auto-default unless told otherwise. The key therefore goes to the focused button and to
        // the dialog itself: two buttons times two targets makes four presses, none of which may
        // answer.
        for (QWidget* target : {static_cast<QWidget*>(button), static_cast<QWidget*>(&dialog)}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
        }
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_doc.clears, 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(HandheldLink, ChangedDrawingAsksWhetherToMerge)
{
    // A modified document brings up a second question inside the click on Yes. That click does not
    // return until the inner dialog ends, so the script that answers it has to be in place
    // beforehand.
    m_doc.modified = true;
    {
        ModalScript script;
        // 1013 is the Merge button. Merging ends the outer question with IDYES and asks for the
        // drawing, but without the clear that an unmodified document gets.
        script.Click<CMergeDrawingDlg>(Name(1013));
        CLoadDrawingDlg dialog(&m_doc);
        dialog.show();
        dialog.findChild<QPushButton*>(Name(IDYES))->click();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(dialog.result(), IDYES);
        EXPECT_EQ(Sent(), PtyPair::Bytes({CLIP_OK})) << "Merge flushes, then the drawing is asked for";
    }
    {
        ModalScript script;
        // Cancel in the inner question also ends the outer one with IDCANCEL. Unlike Esc in the
        // outer question it does send CLIP_NACK.
        script.Click<CMergeDrawingDlg>(Name(IDCANCEL));
        CLoadDrawingDlg dialog(&m_doc);
        dialog.show();
        dialog.findChild<QPushButton*>(Name(IDYES))->click();
        EXPECT_EQ(dialog.result(), IDCANCEL);
        EXPECT_EQ(Sent(), PtyPair::Bytes({CLIP_NACK})) << "Cancel refuses, and asks for nothing";
    }
    // Checked after both rounds, since the counter runs on through them.
    EXPECT_EQ(m_doc.clears, 0) << "a changed drawing is never emptied";
}

// ---------------------------------------------------------------------------------------------
// The communications warning.

TEST(CommWarning, RetryConnectsAgainAndContinueGoesOnWithoutALink)
{
    TestApplication();
    FakeDocument doc;
    // One dialog object is run three times, so Run must leave it fit to be shown again. The
    // document's connection count adds up over the rounds: 1, 2 and still 2.
    CCommWarningDlg dialog;
    {
        ModalScript script;
        script.Click<CCommWarningDlg>(Name(1004));
        // Run hands back what the repeated Connect returned, so the queued answer here decides the
        // value expected from Run.
        doc.connectResults = {true};
        EXPECT_TRUE(dialog.Run(&doc));
        EXPECT_EQ(doc.connects, 1);
    }
    {
        ModalScript script;
        script.Click<CCommWarningDlg>(Name(1004));
        doc.connectResults = {false};
        EXPECT_FALSE(dialog.Run(&doc)) << "the repeated connection's result";
        EXPECT_EQ(doc.connects, 2);
    }
    {
        ModalScript script;
        script.Click<CCommWarningDlg>(Name(IDCANCEL));
        // Continue also gives false, the same value as a failed retry; the unchanged connection
        // count is what tells the two apart here.
        EXPECT_FALSE(dialog.Run(&doc));
        EXPECT_EQ(doc.connects, 2) << "Continue does not connect";
    }
}

// Resumes loudly, so that the dying child shows it gave the port back first.
class LoudHotSyncManager : public HotSyncManager {
public:
    int GetSyncStatus(uint32_t& status) override
    {
        status = 0;
        return 0;
    }
    int SuspendOrResume(bool resume) override
    {
        // Written to stderr because a death test matches its pattern against the child's stderr.
        std::fprintf(stderr, resume ? "manager resumed\n" : "manager suspended\n");
        return 0;
    }
    int GetManagerState(uint32_t& state) override
    {
        state = 0;
        return 0;
    }
};

// Returns at once, so pauses taken through this clock cost the child no time. It also keeps no
// time of its own, unlike the clock in FakeHotSync, whose Sleep moves a sync towards its end.
class InstantClock : public HotSyncClock {
public:
    void Sleep(std::chrono::milliseconds) override {}
};

// Body of the death test's child process. The Exit button, IDOK, ends the process from inside Run,
// so the manager, the clock and their installation are all still in scope at that moment.
void ExitFromCommWarning()
{
    TestApplication();
    LoudHotSyncManager manager;
    InstantClock clock;
    ScopedHotSync installed(manager, clock);
    ModalScript script;
    script.Click<CCommWarningDlg>(Name(IDOK));
    FakeDocument doc;
    CCommWarningDlg dialog;
    dialog.Run(&doc);
    // Reached only if Run returns. The child would then live on past the statement, and
    // EXPECT_EXIT would report that it failed to die.
    std::fprintf(stderr, "still running\n");
}

TEST(CommWarningDeathTest, ExitResumesTheManagerAndEndsWithCode1)
{
    // In this style GoogleTest starts the test binary anew for the child instead of continuing in
    // a plain fork, which matters once the process may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // All three must hold: the process exits by itself, its code is 1, and the manager's message
    // is found in its stderr.
    EXPECT_EXIT(ExitFromCommWarning(), ::testing::ExitedWithCode(1), "manager resumed");
}

// ---------------------------------------------------------------------------------------------
// Connection details, revert, mail format, About.

TEST(ConnectionDetails, CancelEndsItOnlyWhileItRuns)
{
    TestApplication();
    CConnectionDlg dialog;
    dialog.OnCancel();  // not running: nothing happens
    EXPECT_FALSE(dialog.IsRunning());

    // Show blocks until the dialog ends, so the cancel is queued beforehand and fires in the event
    // loop that Show runs. The dialog is the timer's context object, so the call would be dropped
    // if the dialog were gone.
    QTimer::singleShot(20ms, &dialog, [&] {
        EXPECT_TRUE(dialog.IsRunning());
        dialog.OnCancel();  // as the handheld's connection does
    });
    dialog.Show();
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ(dialog.result(), IDCANCEL);

    // The second Show uses the same object, so the earlier cancel must not leave it marked as
    // running or finished.
    ModalScript script;
    script.Click<CConnectionDlg>(Name(IDCANCEL));  // its one button, "OK"
    dialog.Show();
    EXPECT_TRUE(script.Done());
    // The button is numbered IDCANCEL although it reads OK, so confirming the details and
    // cancelling them give the same result.
    EXPECT_EQ(dialog.findChild<QPushButton*>(Name(IDCANCEL))->text(), QStringLiteral("OK"));
}

TEST(Revert, EachAnswerEndsWithItsNumber)
{
    TestApplication();
    // DoModal returns the number of the button pressed. A fresh dialog is made for each round,
    // with its script installed before it opens.
    for (const auto& [button, result] : {std::pair{IDYES, IDYES}, std::pair{IDNO, IDNO}}) {
        ModalScript script;
        script.Click<CRevertDlg>(Name(button));
        CRevertDlg dialog;
        EXPECT_EQ(dialog.DoModal(), result);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Revert To Saved ?"));
    }
    ModalScript script;
    // Rejecting is a third outcome: IDCANCEL, not IDNO, so a caller can tell backing out from
    // declining.
    script.Then<CRevertDlg>([](CRevertDlg& dialog) { dialog.reject(); });
    CRevertDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(MailFormat, OkGivesTheFormatTextAndCancelLeavesIt)
{
    TestApplication();
    const struct {
        int item;
        const char* text;
    } cases[] = {{0, "JPG"}, {1, "LDF"}};
    for (const auto& c : cases) {
        // The dialog is given the address of this pointer and writes through it on OK, so the
        // variable has to outlive the dialog. Starting from null in each round shows that the text
        // came from this dialog.
        const char* format = nullptr;
        CEmailFormatDlg dialog(&format);
        dialog.show();
        // Item 0 is preselected, so OK without a choice gives JPG; item 1 gives LDF.
        EXPECT_EQ(dialog.findChild<QComboBox*>(Name(CEmailFormatDlg::kFormatList))->currentIndex(), 0);
        dialog.findChild<QComboBox*>(Name(CEmailFormatDlg::kFormatList))->setCurrentIndex(c.item);
        dialog.findChild<QPushButton*>(Name(IDOK))->click();
        EXPECT_EQ(dialog.result(), IDOK);
        ASSERT_NE(format, nullptr);
        EXPECT_STREQ(format, c.text);
    }
    const char* format = nullptr;
    CEmailFormatDlg dialog(&format);
    dialog.show();
    dialog.findChild<QPushButton*>(Name(IDCANCEL))->click();
    EXPECT_EQ(dialog.result(), IDCANCEL);
    // Cancel leaves the pointer untouched, so a caller that starts with null can take null as no
    // format chosen.
    EXPECT_EQ(format, nullptr);
}

TEST(About, ShowsTheVersion)
{
    TestApplication();
    CAboutDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About lumivar"));
    // The text is compared whole, so a change of the version shown by the dialog has to be made
    // here as well.
    EXPECT_EQ(dialog.findChild<QLabel*>(Name(1007))->text(), QStringLiteral("lumivar Version 1.13"));
}

TEST(PrintSetup, ConfirmedAndCancelled)
{
    TestApplication();
    QPrinter printer(QPrinter::HighResolution);
    // PDF output lets the test run on a machine with no printer installed.
    printer.setOutputFormat(QPrinter::PdfFormat);
    {
        ModalScript script;
        // The script answers the QPageSetupDialog that DoModal brings up, not the CPrintSetupDlg
        // around it; accepting or rejecting it becomes IDOK or IDCANCEL.
        script.Then<QPageSetupDialog>([](QPageSetupDialog& dialog) { dialog.accept(); });
        CPrintSetupDlg dialog(&printer);
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    ModalScript script;
    script.Then<QPageSetupDialog>([](QPageSetupDialog& dialog) { dialog.reject(); });
    CPrintSetupDlg dialog(&printer);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// Preferences.

class FakeApplication : public DialogApplication {
public:
    // Hands out the member itself, so what the dialog writes on OK can be read straight from the
    // fake, and what a test sets is what the dialog shows.
    SketchSettings& Settings() override { return settings; }
    // Plays the choice of the manager's port: it overwrites the port in the settings and counts
    // the call. A test can thus tell a port taken anew from one merely left alone.
    void ChoosePort() override
    {
        ++portChoices;
        settings.m_slipPort = managerPort;
    }
    DialogDocument* GetActiveDocument() override { return &doc; }
    bool IsAnnotateMode() const override { return annotate; }
    void SetAnnotatePrefs(uint32_t prefs) override { annotatePrefs.push_back(prefs); }
    bool IsLinkLost() const override { return linkLost; }

    SketchSettings settings;
    FakeDocument doc;
    QString managerPort = QStringLiteral("/dev/ttyUSB1");
    int portChoices = 0;
    bool annotate = false;
    // One entry per call, so an empty list means that the bits were not passed on.
    std::vector<uint32_t> annotatePrefs;
    bool linkLost = false;
};

class Preferences : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }

    // Puts the bits and the port into the settings before the dialog is built, since the dialog
    // shows what it finds there. It resets nothing else: connection and port-choice counts carry
    // on from one Open to the next within a test.
    std::unique_ptr<CPreferencesDlg> Open(uint32_t prefs, const QString& port)
    {
        m_app.settings.m_binaryPrefs = prefs;
        m_app.settings.m_slipPort = port;
        auto dialog = std::make_unique<CPreferencesDlg>(&m_app);
        dialog->show();
        return dialog;
    }
    static QComboBox* Box(CPreferencesDlg& dialog, int id) { return dialog.findChild<QComboBox*>(Name(id)); }
    static QRadioButton* Radio(CPreferencesDlg& dialog, int id) { return dialog.findChild<QRadioButton*>(Name(id)); }

    FakeApplication m_app;
};

TEST_F(Preferences, ShowTheBits)
{
    // The rows show how the bits map to the boxes. The port text matters only with 0x40 set: COM1
    // without that bit shows item 0, the Palm setting. With it, the item is the COM number, so
    // com3 shows item 3, and a port outside the list gives -1.
    const struct {
        uint32_t prefs;
        const char* port;
        bool jpeg;
        int mail;
        int portItem;
    } cases[] = {
        {0x01, "COM1", true, 0, 0},  // the default 1: "Prompt" shows, the Palm setting
        {0x00, "COM1", false, 0, 0}, {0x02, "COM1", false, 1, 0},
        {0x04, "COM1", false, 2, 0}, {0x06, "COM1", false, 1, 0},           // JPEG wins over LDF
        {0x08, "COM1", false, 0, 0}, {0x40, "com3", false, 0, 3},           // own port, found without regard to case
        {0x40, "COM8", false, 0, 8}, {0x40, "/dev/ttyUSB0", false, 0, -1},  // none of the listed ports: no selection
        {0x40, "", false, 0, -1},
    };
    for (const auto& c : cases) {
        auto dialog = Open(c.prefs, QString::fromUtf8(c.port));
        SCOPED_TRACE(c.prefs);
        EXPECT_EQ(Radio(*dialog, CPreferencesDlg::kImagesAsJpeg)->isChecked(), c.jpeg);
        // The two radio buttons must be opposites, so the image bit being clear has to show as DIB
        // and not as nothing checked.
        EXPECT_EQ(Radio(*dialog, CPreferencesDlg::kImagesAsDib)->isChecked(), !c.jpeg);
        EXPECT_EQ(Box(*dialog, CPreferencesDlg::kMailFormat)->currentIndex(), c.mail);
        EXPECT_EQ(Box(*dialog, CPreferencesDlg::kPort)->currentIndex(), c.portItem);
    }
}

TEST_F(Preferences, OkSetsExactlyOneMailBitAndKeepsTheOthers)
{
    // All three mail bits and the image bit are set at the start, so OK has to clear bits as well
    // as set them. 0x100 belongs to none of the boxes and must come through untouched. Item 2 with
    // DIB, for instance, leaves just 0x100 and PREF_MAIL_LDF.
    const struct {
        int mailItem;
        bool jpeg;
        uint32_t expected;
    } cases[] = {
        {0, false, 0x100 | PREF_MAIL_PROMPT},
        {1, true, 0x100 | PREF_MAIL_JPEG | PREF_IMAGES_AS_JPEG},
        {2, false, 0x100 | PREF_MAIL_LDF},
    };
    for (const auto& c : cases) {
        auto dialog = Open(0x100 | PREF_MAIL_JPEG | PREF_MAIL_LDF | PREF_MAIL_PROMPT | PREF_IMAGES_AS_JPEG,
                           QStringLiteral("COM1"));
        Box(*dialog, CPreferencesDlg::kMailFormat)->setCurrentIndex(c.mailItem);
        Radio(*dialog, c.jpeg ? CPreferencesDlg::kImagesAsJpeg : CPreferencesDlg::kImagesAsDib)->setChecked(true);
        dialog->findChild<QPushButton*>(Name(IDOK))->click();
        EXPECT_EQ(dialog->result(), IDOK);
        EXPECT_EQ(m_app.settings.m_binaryPrefs, c.expected) << c.mailItem;
    }
    // The application was not in annotate mode, so none of the three OKs passed its bits on.
    EXPECT_TRUE(m_app.annotatePrefs.empty());
}

TEST_F(Preferences, PortRule)
{
    // The port already chosen: nothing reconnects.
    auto dialog = Open(PREF_OWN_PORT, QStringLiteral("COM3"));
    // Item 3 is preselected and stands for the saved port, so OK finds no change. The connection
    // count grows through the rest of this test: 0, 0, 1, 2, 3. No answers are queued, so every
    // connection succeeds.
    dialog->OnOK();
    EXPECT_EQ(m_app.doc.connects, 0);
    EXPECT_EQ(m_app.settings.m_slipPort, QStringLiteral("COM3"));

    // "Use Palm setting" while it was in force already: the manager's port is taken anew, the link
    // is not reopened.
    dialog = Open(0, QStringLiteral("COM1"));
    dialog->OnOK();
    EXPECT_EQ(m_app.portChoices, 1);
    EXPECT_EQ(m_app.settings.m_slipPort, QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(m_app.doc.connects, 0);

    // Another COM port: the link reopens there and the choice stays.
    dialog = Open(PREF_OWN_PORT, QStringLiteral("COM1"));
    // Item 2 becomes the text COM2 in the settings.
    Box(*dialog, CPreferencesDlg::kPort)->setCurrentIndex(2);
    dialog->OnOK();
    EXPECT_EQ(m_app.doc.connects, 1);
    EXPECT_EQ(m_app.settings.m_slipPort, QStringLiteral("COM2"));
    EXPECT_EQ(dialog->result(), IDOK);

    // From the Palm setting to an own port.
    dialog = Open(PREF_MAIL_LDF, QStringLiteral("/dev/ttyUSB1"));
    Box(*dialog, CPreferencesDlg::kPort)->setCurrentIndex(4);
    dialog->OnOK();
    EXPECT_EQ(m_app.doc.connects, 2);
    // Choosing a listed port sets PREF_OWN_PORT and leaves the mail bit alone; without that bit
    // the saved port name would not be the user's own choice.
    EXPECT_EQ(m_app.settings.m_binaryPrefs, PREF_OWN_PORT | PREF_MAIL_LDF);
    EXPECT_EQ(m_app.settings.m_slipPort, QStringLiteral("COM4"));

    // From an own port back to the Palm setting: reconnects.
    dialog = Open(PREF_OWN_PORT | PREF_MAIL_LDF, QStringLiteral("COM4"));
    Box(*dialog, CPreferencesDlg::kPort)->setCurrentIndex(0);
    dialog->OnOK();
    EXPECT_EQ(m_app.doc.connects, 3);
    // Going back to item 0 clears PREF_OWN_PORT again, while the mail bit survives the round trip.
    EXPECT_EQ(m_app.settings.m_binaryPrefs, PREF_MAIL_LDF);
}

TEST_F(Preferences, FailedPortSwitchRestoresAndReopensTheOldPortAndStaysOpen)
{
    auto dialog = Open(PREF_OWN_PORT | PREF_MAIL_JPEG, QStringLiteral("COM1"));
    Box(*dialog, CPreferencesDlg::kPort)->setCurrentIndex(5);
    // A second change, unrelated to the port. It must not reach the settings when the port fails,
    // which shows that OK is all or nothing here.
    Box(*dialog, CPreferencesDlg::kMailFormat)->setCurrentIndex(2);
    // One failure is queued for COM5. The old port is reopened through ConnectWithoutWarning,
    // which does not use this queue.
    m_app.doc.connectResults = {false};
    dialog->OnOK();
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
    EXPECT_EQ(m_app.settings.m_slipPort, QStringLiteral("COM1"));
    EXPECT_EQ(m_app.settings.m_binaryPrefs, PREF_OWN_PORT | PREF_MAIL_JPEG) << "nothing else applied";
    EXPECT_EQ(m_app.doc.connects, 1) << "one warning for one OK";
    EXPECT_EQ(m_app.doc.quietConnects, 1) << "the link is opened on the old port again, without a second warning";
    EXPECT_EQ(Box(*dialog, CPreferencesDlg::kPort)->currentIndex(), 5) << "the user's choice still shows";

    // The same failure starting from the Palm setting: PREF_OWN_PORT, which a successful choice of
    // COM3 would have set, must not be left behind.
    dialog = Open(0, QStringLiteral("/dev/ttyUSB1"));
    Box(*dialog, CPreferencesDlg::kPort)->setCurrentIndex(3);
    m_app.doc.connectResults = {false};
    dialog->OnOK();
    EXPECT_EQ(m_app.settings.m_binaryPrefs, 0u) << "the Palm setting is back";
    EXPECT_EQ(m_app.settings.m_slipPort, QStringLiteral("/dev/ttyUSB1"));
}

TEST_F(Preferences, OkWithNoPortSelectedLeavesThePort)
{
    auto dialog = Open(PREF_OWN_PORT, QStringLiteral("/dev/ttyACM0"));
    // The port is a path outside the list, so the box has no selection. OK must read -1 as leave
    // it alone, neither as the Palm setting nor as another port.
    ASSERT_EQ(Box(*dialog, CPreferencesDlg::kPort)->currentIndex(), -1);
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), IDOK);
    EXPECT_EQ(m_app.settings.m_slipPort, QStringLiteral("/dev/ttyACM0"));
    EXPECT_TRUE(m_app.settings.m_binaryPrefs & PREF_OWN_PORT);
    EXPECT_EQ(m_app.doc.connects, 0);
    EXPECT_EQ(m_app.portChoices, 0);
}

TEST_F(Preferences, AfterAHangUpOkReopensTheSamePortAtOnce)
{
    // With the link lost, the rule that an unchanged port is not reconnected no longer holds: OK
    // tries the same port once.
    m_app.linkLost = true;
    const struct {
        const char* port;
        std::deque<bool> results;
    } cases[] = {
        {"COM3", {true}},
        {"/dev/serial/by-id/usb-handheld", {true}},  // a port the list does not show
        {"COM3", {false}},                           // still away: the program keeps looking on its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        auto dialog = Open(PREF_OWN_PORT, QString::fromLatin1(c.port));
        // Reset in each round, as the fake document is shared by all three and exactly one attempt
        // is expected each time.
        m_app.doc.connects = 0;
        m_app.doc.connectResults = c.results;
        dialog->OnOK();
        EXPECT_EQ(m_app.doc.connects, 1);
        EXPECT_EQ(m_app.settings.m_slipPort, QString::fromLatin1(c.port));
        // Even the failed attempt closes the dialog, unlike a failed switch to another port: the
        // port is the same as before, so there is no earlier choice to restore.
        EXPECT_EQ(dialog->result(), IDOK);
    }
}

TEST_F(Preferences, AnnotateModeGetsTheNewBitsAndCancelChangesNothing)
{
    // In annotate mode the new bits are also handed to SetAnnotatePrefs, once per OK. The old mail
    // bit is replaced, so PREF_MAIL_LDF arrives alone.
    m_app.annotate = true;
    auto dialog = Open(PREF_MAIL_JPEG, QStringLiteral("COM1"));
    Box(*dialog, CPreferencesDlg::kMailFormat)->setCurrentIndex(2);
    dialog->OnOK();
    EXPECT_EQ(m_app.annotatePrefs, std::vector<uint32_t>({PREF_MAIL_LDF}));

    dialog = Open(PREF_MAIL_JPEG, QStringLiteral("COM1"));
    Box(*dialog, CPreferencesDlg::kMailFormat)->setCurrentIndex(0);
    Box(*dialog, CPreferencesDlg::kPort)->setCurrentIndex(6);
    // Both boxes were changed before the cancel, so the checks below show that choices reach the
    // settings or the link only through OK.
    dialog->reject();
    EXPECT_EQ(dialog->result(), IDCANCEL);
    EXPECT_EQ(m_app.settings.m_binaryPrefs, PREF_MAIL_JPEG);
    EXPECT_EQ(m_app.settings.m_slipPort, QStringLiteral("COM1"));
    EXPECT_EQ(m_app.doc.connects, 0);
}

// ---------------------------------------------------------------------------------------------
// The wait for a running synchronisation.

TEST(WaitSync, TicksUntilTheSyncEnds)
{
    TestApplication();
    FakeHotSync hotSync;
    // The fake sync runs until its clock reads 1000 ms. That clock and the ticks are both moved by
    // hand, so the test does not depend on how fast the machine is.
    hotSync.manager.syncUntil = 1000ms;
    ManualTickTimer ticks;
    CWaitSyncDlg dialog(nullptr, &ticks);
    ModalScript script;
    script.Then<CWaitSyncDlg>([&](CWaitSyncDlg& shown) {
        // The global points at the dialog while DoModal runs and is null again afterwards.
        EXPECT_EQ(g_pWaitSyncDlg, &shown);
        EXPECT_EQ(ticks.Period(), 100ms);
        ticks.Tick();
        ticks.Tick();
        EXPECT_TRUE(shown.isVisible()) << "the sync still runs";
        // Moves the fake clock to the end of the sync without real waiting. The dialog learns of
        // it at the next tick, not before.
        hotSync.clock.Sleep(1000ms);
        ticks.Tick();
    });
    // The end of the sync closes the dialog with IDCANCEL, the same result as its Cancel button,
    // so the result does not tell which of the two happened.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(g_pWaitSyncDlg, nullptr);
    EXPECT_FALSE(ticks.Running());
    int statusCalls = 0;
    for (const std::string& entry : hotSync.log.Entries())
        statusCalls += entry == "status";
    // Three ticks, three questions: one per tick, and none on opening or closing.
    EXPECT_EQ(statusCalls, 3);
}

TEST(WaitSync, AFailingQuestionKeepsItUpUntilCancel)
{
    TestApplication();
    FakeHotSync hotSync;
    // The status question fails from the very start. A failure is not taken as the end of the
    // sync, so five ticks leave the dialog up and it goes when Cancel is clicked.
    hotSync.manager.statusFailsFrom = 0ms;
    ManualTickTimer ticks;
    CWaitSyncDlg dialog(nullptr, &ticks);
    ModalScript script;
    script.Then<CWaitSyncDlg>([&](CWaitSyncDlg& shown) {
        for (int i = 0; i < 5; ++i)
            ticks.Tick();
        EXPECT_TRUE(shown.isVisible());
        shown.findChild<QPushButton*>(Name(IDCANCEL))->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(ticks.Running());
    EXPECT_EQ(g_pWaitSyncDlg, nullptr);
}

TEST(WaitSync, NoTimerNoDialog)
{
    TestApplication();
    ManualTickTimer ticks;
    // If the timer cannot start, no tick would ever end the wait, so DoModal returns 0 without
    // showing anything. No script is installed: a dialog that opened here would keep the test
    // waiting.
    ticks.refuseStart = true;
    CWaitSyncDlg dialog(nullptr, &ticks);
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(g_pWaitSyncDlg, nullptr);
}

TEST(WaitSync, RealTimerTicks)
{
    TestApplication();
    FakeHotSync hotSync;  // no sync runs: the first tick ends the wait
    // Built without a timer argument, the dialog ticks by its own. No script closes it, so DoModal
    // returning at all shows that a real tick arrived.
    CWaitSyncDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(hotSync.log.Entries().front(), "status");
}

// ---------------------------------------------------------------------------------------------
// Frames.

// Every dialog of the program, shown.
class EveryDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets need the application object, so it comes before the first dialog. All dialogs
        // are then shown without a modal loop, so they are up together and have their final sizes
        // when the tests measure them.
        TestApplication();
        m_dialogs.push_back(std::make_unique<CAboutDlg>());
        m_dialogs.push_back(std::make_unique<CCommWarningDlg>());
        m_dialogs.push_back(std::make_unique<CConnectionDlg>());
        m_dialogs.push_back(std::make_unique<CLoadDrawingDlg>(&m_app.doc));
        m_dialogs.push_back(std::make_unique<CMergeDrawingDlg>(&m_app.doc));
        m_dialogs.push_back(std::make_unique<CRevertDlg>());
        m_dialogs.push_back(std::make_unique<CPreferencesDlg>(&m_app));
        m_dialogs.push_back(std::make_unique<CWaitSyncDlg>());
        m_dialogs.push_back(std::make_unique<CEmailFormatDlg>(&m_format));
        m_printer = std::make_unique<QPrinter>();
        m_dialogs.push_back(std::make_unique<CPrintSetupDlg>(m_printer.get()));
        for (const auto& dialog : m_dialogs)
            dialog->show();
    }

    // Declared before m_dialogs on purpose of lifetime: members are destroyed in reverse order, so
    // the dialogs go first and the application, the format pointer and the printer they were given
    // outlive them.
    FakeApplication m_app;
    const char* m_format = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    std::vector<std::unique_ptr<QDialog>> m_dialogs;
};

// The least width at which a title bar shows the whole caption: the caption in bold, and room for
// the window menu and three buttons, each about one and a half lines wide.
int CaptionRoom(const QWidget& dialog)
{
    QFont bold = dialog.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Four items at one and a half line heights make the 6. A caption 180 pixels wide in a font 16
    // pixels high needs 180 + 96 = 276.
    return metrics.horizontalAdvance(dialog.windowTitle()) + 6 * metrics.height();
}

TEST_F(EveryDialog, IsWideEnoughForItsWholeCaption)
{
    for (const auto& dialog : m_dialogs) {
        // The current width and the minimum are checked apart: a dialog may open wide enough and
        // still allow itself to be narrowed.
        EXPECT_GE(dialog->width(), CaptionRoom(*dialog)) << dialog->windowTitle().toStdString();
        EXPECT_GE(dialog->minimumWidth(), CaptionRoom(*dialog))
            << dialog->windowTitle().toStdString() << ": the user cannot narrow it below its caption";
    }
}

// A dialog has a modal frame, not a sizing one: a window that can be resized gets the window
// manager's resize handle, a bar under the dialog's buttons on many desktops.
TEST_F(EveryDialog, HasAFixedSize)
{
    for (const auto& dialog : m_dialogs) {
        // Equal minimum and maximum sizes are how Qt marks a window as not resizable. A new dialog
        // has to be added to the list in SetUp to be covered by this test and the one above.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << dialog->windowTitle().toStdString();
        EXPECT_EQ(dialog->size(), dialog->minimumSize()) << dialog->windowTitle().toStdString();
    }
}

}  // namespace
