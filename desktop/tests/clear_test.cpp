// Clearing the drawing: the current layer with one undoable entry, or everything without undo;
// the layer the handheld is told of, the modified flag, and the notification for a container.
#include "app_fixture.h"

#include "stroke_fixture.h"
#include "threadmessages.h"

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

class Clear : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(Start({}));
        doc = app->GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        pty.ReadFor(300ms, 100ms); // the greetings of the start
        Spin(50ms);                // and the start's own posts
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

    CSketchDoc* doc = nullptr;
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
    EXPECT_EQ(WithoutAcks(pty.ReadFor(300ms, 50ms)), (PtyPair::Bytes{CLIP_SET_LAYER, 0xFF}));
    EXPECT_TRUE(SpinUntil([&] { return notified.Count() > 0; }));
    Spin(20ms);
    EXPECT_EQ(notified.Count(), 1);

    // Clearing the layers alone, as opening a file does, leaves the container to the caller.
    NotifyCounter quiet;
    doc->ClearLayers(false);
    Spin(100ms);
    EXPECT_EQ(quiet.Count(), 0);
}

} // namespace
