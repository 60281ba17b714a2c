// The program when the handheld's adapter is unplugged in the middle of a session: the session
// ends and the handheld's frame goes from the view, no warning comes up, and the link is looked
// for again, quietly and at the same path, until the device is back; OK in Preferences opens it
// at once. A port change in Preferences ends a session too, and its frame goes from the screen.
#include "app_fixture.h"

#include "dialogs/preferencesdlg.h"
#include "view/sketchview.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <unistd.h>
#include <cstdlib>
#include <memory>

namespace {

const PtyPair::Bytes kHeader = {CLIP_HEADER, 0x01, 0x0C, 0x21};
const PtyPair::Bytes kHeaderAndScreen = {CLIP_HEADER, 0x01, 0x0C, 0x21, CLIP_SCREEN_SIZE, 0x00, 0xA0, 0x00, 0xA0};

class LinkLossTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The port by a name that survives a re-plug, as the names under /dev/serial/by-id do.
        portName = m_dir.filePath(QStringLiteral("handheld"));
        PointPortAt(pty);
        WriteSettings({{"SlipPort", portName}, {"BinaryPrefs", "64"}});
        ApplicationTimings().ackPeriod = 1h;
    }

    void PointPortAt(const PtyPair& line)
    {
        ::unlink(portName.toLocal8Bit().constData());
        ASSERT_EQ(::symlink(line.SlavePath().c_str(), portName.toLocal8Bit().constData()), 0);
    }

    // Starts the program, begins a session and unplugs the handheld; true when the program saw
    // the session end.
    bool StartAndUnplug()
    {
        if (!Start({QStringLiteral("-a")}))
            return false;
        doc = app->GetActiveDocument();
        view = doc->Views().front();
        view->window()->show();
        pty.Write(kHeaderAndScreen);
        if (!SpinUntil([this] { return doc->IsSessionActive(); }))
            return false;
        Spin(100ms);
        EXPECT_GT(FramePixels(), 0) << "the handheld's frame shows";
        pty.HangUp();
        return SpinUntil([this] { return !doc->IsSessionActive(); });
    }

    int FramePixels() const
    {
        view->viewport()->repaint();
        return RedPixels(view->viewport()->grab().toImage());
    }

    // The device is back at the same name: true when the program opened it and hears it.
    bool HandheldBack(PtyPair& line)
    {
        return SpinUntil(
            [&] {
                line.Write(kHeader);  // bytes sent before the port opens are purged by the open
                Spin(50ms);
                return doc->IsSessionActive();
            },
            5s);
    }

    QString portName;
    CSketchDoc* doc = nullptr;
    CSketchView* view = nullptr;
};

TEST_F(LinkLossTest, AnUnpluggedHandheldIsLookedForQuietlyUntilItIsBack)
{
    ApplicationTimings().linkRetry = 100ms;
    ASSERT_TRUE(StartAndUnplug()) << "the hang-up ends the session";
    Spin(100ms);
    EXPECT_EQ(FramePixels(), 0) << "the views were reset";
    Spin(500ms);  // several attempts while the device is away
    EXPECT_TRUE(prompt.AskedSoFar().empty()) << "the attempts are quiet";

    PtyPair again;
    PointPortAt(again);
    EXPECT_TRUE(HandheldBack(again));
    EXPECT_TRUE(prompt.AskedSoFar().empty());
}

TEST_F(LinkLossTest, OkInPreferencesOpensTheSamePortAtOnce)
{
    ApplicationTimings().linkRetry = 1h;
    ASSERT_TRUE(StartAndUnplug());
    PtyPair again;
    PointPortAt(again);
    CPreferencesDlg preferences(app.get());
    preferences.show();
    preferences.findChild<QPushButton*>(CSketchDialog::ControlName(IDOK))->click();
    EXPECT_TRUE(HandheldBack(again));
}

// The red pixels the screen shows of a window: what the program last painted there, not a fresh
// rendering.
int ShownFramePixels(const QWidget& window)
{
    return RedPixels(QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage());
}

TEST_F(LinkLossTest, APortChangeInPreferencesEndsTheSessionAndItsFrameGoesFromTheScreen)
{
    ASSERT_TRUE(Start({QStringLiteral("-a")}));
    doc = app->GetActiveDocument();
    view = doc->Views().front();
    view->window()->show();
    pty.Write(kHeaderAndScreen);
    ASSERT_TRUE(SpinUntil([this] { return doc->IsSessionActive(); }));
    // A view that loses the focus is repainted whole: it has none, so only the program's own
    // repaints count.
    view->clearFocus();
    Spin(200ms);
    ASSERT_GT(ShownFramePixels(*view->window()), 0) << "the handheld's frame shows";
    Spin(50ms);  // repaints asked for while the screen was read come before the change

    // "Use Palm setting" in place of the program's own port: the port PILOTPORT names.
    PtyPair palmPort;
    ASSERT_EQ(setenv("PILOTPORT", palmPort.SlavePath().c_str(), 1), 0);
    // Not shown: a change of the active window would repaint the view as well.
    CPreferencesDlg preferences(app.get());
    preferences.findChild<QComboBox*>(CSketchDialog::ControlName(CPreferencesDlg::kPort))->setCurrentIndex(0);
    preferences.findChild<QPushButton*>(CSketchDialog::ControlName(IDOK))->click();
    unsetenv("PILOTPORT");
    ASSERT_EQ(preferences.result(), IDOK) << "the new port opened";
    EXPECT_FALSE(doc->IsSessionActive());
    EXPECT_TRUE(SpinUntil([this] { return ShownFramePixels(*view->window()) == 0; }))
        << "the view was repainted without the frame";
}

}  // namespace
