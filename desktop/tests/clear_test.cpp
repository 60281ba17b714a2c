// Clearing the drawing: the current layer with one undoable entry, or everything without undo;
// the layer the handheld is told of, the modified flag, and the notification for a container.
#include "program_on_pty.h"

#include "app/threadmessages.h"
#include "frames/commands.h"
#include "frames/mainframe.h"
#include "stroke_fixture.h"

#include <raziri/layer.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/sketch_dib.h>

#include <QObject>

#include <mutex>

namespace {

// Watches for the container notifications that reach the main thread.
class NotifyCounter : public QObject {
public:
    NotifyCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~NotifyCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* message = dynamic_cast<AppMessageEvent*>(event);
        if (message != nullptr && message->message() == WM_SKETCH_NOTIFY_CHANGED)
            ++m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    int m_count = 0;
};

class Clear : public ProgramOnPty {
protected:
    void SetUp() override
    {
        ProgramOnPty::SetUp();
        Spin(50ms);  // the start's own posts
    }

    // A picture in the background and a stroke in the foreground of a new drawing, unmodified.
    void DrawBothLayers()
    {
        LayeredImage& image = *doc->GetImage();
        image.DeleteAll(DELALL_EVERYTHING);
        const unsigned char rows[] = {0xFF, 0x00};
        CSketchDIB* picture = CreateSketchDIB(rows, sizeof rows, 8, 1);
        ASSERT_NE(picture, nullptr);
        picture->SetPosition(Point_t(100, 100));
        image.AddAtTail(picture);
        AddStroke(image, {Point_t(100, 300), Point_t(200, 300)}, 4, RGB(255, 0, 0));
        doc->SetModifiedFlag(false);
    }

    static bool LayerEmpty(TellgardImage& layer) { return layer.GetFirst() == layer.GetEnd(); }
};

TEST_F(Clear, CurrentLayerIsClearedWithUndoAndTheHandheldIsToldWhichLayer)
{
    const struct {
        uint8_t layer;
        uint16_t entry;
        bool backgroundGone;
        bool foregroundGone;
    } cases[] = {
        {LAYER_FOREGROUND, LAYERCMD_CLEAR_SCREEN | LAYER_FOREGROUND, false, true},
        {LAYER_BACKGROUND, LAYERCMD_CLEAR_SCREEN | LAYER_BACKGROUND, true, false},
        {LAYER_ALL, LAYERCMD_CLEAR_SCREEN | LAYER_ALL, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        DrawBothLayers();
        doc->SetCurrentLayer(c.layer);
        NotifyCounter notified;
        doc->ClearDrawing(true, true);

        LayeredImage& image = *doc->GetImage();
        {
            std::lock_guard hold(image);
            ASSERT_FALSE(image.GetHistory().empty());
            EXPECT_EQ(image.GetHistory().back(), c.entry);
            EXPECT_EQ(LayerEmpty(*image.GetBackground()), c.backgroundGone);
            EXPECT_EQ(LayerEmpty(*image.GetForeground()), c.foregroundGone);
        }
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetCurrentLayer(), c.layer);
        // The layer only: a clear of the handheld's screen is the clear command's.
        EXPECT_EQ(WithoutAcks(pty.ReadFor(300ms, 50ms)), (PtyPair::Bytes{CLIP_SET_LAYER, c.layer}));
        EXPECT_TRUE(SpinUntil([&] { return notified.Count() > 0; }));
        Spin(20ms);
        EXPECT_EQ(notified.Count(), 1);

        // The clear can be undone: both strokes are back.
        image.Undo();
        std::lock_guard hold(image);
        EXPECT_FALSE(LayerEmpty(*image.GetBackground()));
        EXPECT_FALSE(LayerEmpty(*image.GetForeground()));
    }
}

TEST_F(Clear, EverythingGoesWithoutUndoAndLeavesTheDocumentUnmodified)
{
    DrawBothLayers();
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    NotifyCounter notified;
    doc->ClearDrawing(false, true);

    LayeredImage& image = *doc->GetImage();
    {
        std::lock_guard hold(image);
        EXPECT_TRUE(image.GetHistory().empty());
        EXPECT_TRUE(LayerEmpty(*image.GetBackground()));
        EXPECT_TRUE(LayerEmpty(*image.GetForeground()));
    }
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetCurrentLayer(), LAYER_ALL);
    EXPECT_EQ(WithoutAcks(pty.ReadFor(300ms, 50ms)), (PtyPair::Bytes{CLIP_SET_LAYER, LAYER_ALL}));
    EXPECT_TRUE(SpinUntil([&] { return notified.Count() > 0; }));
    Spin(20ms);
    EXPECT_EQ(notified.Count(), 1);

    // Clearing the layers alone, as opening a file does, leaves the container to the caller.
    NotifyCounter quiet;
    doc->ClearLayers(false);
    Spin(100ms);
    EXPECT_EQ(quiet.Count(), 0);
}

TEST_F(Clear, TheCopyOfTheLastSendTurnsWhite)
{
    StartSession();
    const Rect_t window = ClientWindow();
    AddStroke(*doc->GetImage(), {window.TopLeft(), window.BottomRight()}, 16, RGB(0, 0, 0));
    view->InvalidateView();
    doc->SendToHandheld(LAYER_ALL);
    const CSnapshotDC* snapshot = doc->GetSnapshot();
    ASSERT_NE(snapshot, nullptr);
    const auto allWhite = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    return false;
        return true;
    };
    ASSERT_FALSE(allWhite(snapshot->Bitmap()));
    doc->ClearLayers(true);
    EXPECT_TRUE(allWhite(snapshot->Bitmap()));
}

TEST_F(Clear, ViewsAreResetWithTheHandheldsWindowCentredOrLeftInPlace)
{
    StartSession();
    for (bool centre : {true, false}) {
        SCOPED_TRACE(centre);
        doc->SetCurrentLayer(LAYER_ALL);
        view->SetViewOffset(Point_t(1000, 800));
        Settle();
        doc->ClearDrawing(true, centre);
        Settle();
        // The scroll position goes back to the drawing's origin and the window to the view's
        // centre, or to the origin when it is not centred.
        EXPECT_EQ(view->m_viewMapper.GetOffset(), Point_t(0, 0));
        Rect_t centred;
        view->CentreClientRect(&centred);
        ASSERT_NE(centred.TopLeft(), Point_t(0, 0));
        const Point_t expected = centre ? centred.TopLeft() : Point_t(0, 0);
        EXPECT_EQ(ClientWindow().TopLeft(), expected);
    }
}

TEST_F(Clear, ClearScreenCommandAlsoClearsTheHandheldsScreenDuringASession)
{
    for (bool session : {false, true}) {
        SCOPED_TRACE(session);
        if (session)
            StartSession(160, 160);
        const Rect_t fitted = ClientWindow();
        DrawBothLayers();
        doc->SetCurrentLayer(LAYER_FOREGROUND);
        // A window moved away from its fitted place and size.
        view->SizeClientWindow(100, 100);
        app->GetMainFrame()->Action(ID_EDIT_CLEAR_SCREEN)->trigger();
        Settle();

        Bytes expected = {CLIP_SET_LAYER, LAYER_FOREGROUND};
        if (session)
            expected.push_back(CLIP_CLEAR_SCREEN);
        EXPECT_EQ(WithoutAcks(pty.ReadFor(300ms, 50ms)), expected);
        std::lock_guard hold(*doc->GetImage());
        EXPECT_TRUE(LayerEmpty(*doc->GetImage()->GetForeground()));
        EXPECT_FALSE(LayerEmpty(*doc->GetImage()->GetBackground()));
        // Fitted to the handheld's screen again once one is known.
        if (session) {
            EXPECT_EQ(ClientWindow().Width(), fitted.Width());
            EXPECT_EQ(ClientWindow().Height(), fitted.Height());
        }
    }
}

}  // namespace
