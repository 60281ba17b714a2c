// Undo and redo of the view's edits in the running program, driven by the keyboard as a user does:
// a cut is one step of the history on every layer it touched (the drawing saved after Ctrl+X, Ctrl+Z
// is the one saved before the cut, byte for byte, and Ctrl+Y gives back the cut one), a placed paste
// is one step, a stroke drawn after an undone cut keeps the whole drawing, and a handheld in session
// is sent the layer that an undone cut changed.
#include "mouse_events.h"
#include "program_on_pty.h"

#include "clipboard/clipboarddata.h"

#include <raziri/sketch_dib.h>
#include <raziri/sketch_object.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Points = std::vector<Point_t>;

class ViewEditHistory : public ProgramOnPty {
protected:
    void SetUp() override
    {
        ProgramOnPty::SetUp();
        QGuiApplication::clipboard()->clear();
        QApplication::setActiveWindow(view->window());
    }

    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        ProgramOnPty::TearDown();
    }

    QWidget* Surface() const { return view->viewport(); }

    // A key with Ctrl held, delivered as a typed one is: through the shortcut map, to the commands
    // as the last idle update left them.
    void Ctrl(Qt::Key key)
    {
        app->GetMainFrame()->UpdateCommands();
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(Surface(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(Surface(), &release);
        Settle();
    }

    void Band(QPoint from, QPoint to)
    {
        mouse::Move(Surface(), from, Qt::NoButton);
        mouse::Press(Surface(), from);
        mouse::Move(Surface(), (from + to) / 2);
        mouse::Move(Surface(), to);
        mouse::Release(Surface(), to);
        Settle();
        ASSERT_TRUE(view->HasSelection());
    }

    // Grabs the floating selection at from and drops it with its outline moved to to.
    void DropFloating(QPoint from, QPoint to)
    {
        mouse::Move(Surface(), from, Qt::NoButton);
        mouse::Press(Surface(), from);
        mouse::Move(Surface(), to);
        mouse::Release(Surface(), to);
        Settle();
    }

    void AddStroke(const Points& points, unsigned char width, COLORREF colour)
    {
        CSketchObject* prev = nullptr;
        for (const Point_t p : points) {
            CLinkedPoint* point = CreateSketchPoint(width, prev);
            point->SetPosition(p);
            point->SetGroup(OBJGROUP_POINT);
            point->SetColor(colour);
            doc->GetImage()->AddAtTail(point);
            prev = point;
        }
        doc->GetImage()->CloseLastObject();
    }

    // A picture of 8 x 8 pixels of their own colours covering area, in the background.
    void AddPicture(const Rect_t& area)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, qRgb(30 * x, 30 * y, 128));
        CSketchDIB* picture = CreateSketchDIB(ImageToPackedDIB(image, 24).release(), nullptr, true);
        picture->SetGroup(OBJGROUP_BITMAP);
        picture->SetPosition(area.TopLeft());
        picture->SetSize(SIZE{area.Width(), area.Height()});
        doc->GetImage()->AddAtTail(picture);
    }

    // A box, its diagonal and a circle in the foreground, a picture under them in the background.
    void DrawFixture()
    {
        AddPicture(Rect_t(600, 600, 1400, 1400));
        AddStroke({{400, 400}, {2000, 400}, {2000, 1600}, {400, 1600}, {400, 400}}, 3, RGB(0, 0, 0));
        AddStroke({{400, 400}, {2000, 1600}}, 2, RGB(255, 0, 0));
        Points circle;
        for (int i = 0; i <= 24; ++i) {
            const double a = 2 * std::numbers::pi * i / 24;
            circle.emplace_back(1200 + static_cast<int>(std::lround(400 * std::cos(a))),
                                1000 + static_cast<int>(std::lround(400 * std::sin(a))));
        }
        AddStroke(circle, 1, RGB(0, 0, 255));
    }

    // The drawing as a real save writes it.
    Bytes Saved()
    {
        const QString path = m_dir.filePath(QStringLiteral("drawing.ldf"));
        EXPECT_TRUE(doc->OnSaveDocument(path));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        return Bytes(bytes.begin(), bytes.end());
    }
};

TEST_F(ViewEditHistory, UndoOfACutGivesBackTheDrawingBeforeItAndRedoCutsAgain)
{
    for (const unsigned layer : {LAYER_ALL, LAYER_FOREGROUND, LAYER_BACKGROUND}) {
        SCOPED_TRACE(layer);
        doc->GetImage()->DeleteAll(DELALL_EVERYTHING);
        DrawFixture();
        const Bytes beforeCircle = [&] {
            doc->GetImage()->Undo();
            const Bytes saved = Saved();
            doc->GetImage()->Redo();
            return saved;
        }();
        const Bytes before = Saved();
        doc->SetCurrentLayer(static_cast<uint8_t>(layer));

        // Across the left half: drawing (200, 200)-(1200, 1800).
        Band({50, 50}, {300, 450});
        Ctrl(Qt::Key_X);
        const Bytes cut = Saved();
        ASSERT_NE(cut, before);

        Ctrl(Qt::Key_Z);
        EXPECT_EQ(Saved(), before) << "the parts cut away and the whole strokes come back";
        Ctrl(Qt::Key_Y);
        EXPECT_EQ(Saved(), cut);
        Ctrl(Qt::Key_Z);
        EXPECT_EQ(Saved(), before);
        Ctrl(Qt::Key_Z);
        EXPECT_EQ(Saved(), beforeCircle) << "the step before the cut is the circle";
        Ctrl(Qt::Key_Y);
        Ctrl(Qt::Key_Y);
        EXPECT_EQ(Saved(), cut);
    }
}

TEST_F(ViewEditHistory, APlacedPasteGoesWithOneUndoAndComesBackWithOneRedo)
{
    DrawFixture();
    doc->SetCurrentLayer(LAYER_ALL);
    Band({50, 50}, {300, 450});
    Ctrl(Qt::Key_C);
    const Bytes before = Saved();

    Ctrl(Qt::Key_V);
    DropFloating({1, 1}, {401, 201});
    const Bytes pasted = Saved();
    ASSERT_NE(pasted, before);
    Ctrl(Qt::Key_Z);
    EXPECT_EQ(Saved(), before) << "every pasted object, in both layers, goes at once";
    Ctrl(Qt::Key_Y);
    EXPECT_EQ(Saved(), pasted);
}

TEST_F(ViewEditHistory, AStrokeAfterAnUndoneCutKeepsTheWholeDrawing)
{
    DrawFixture();
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    const Points stroke = {{2400, 2000}, {2800, 2200}};
    AddStroke(stroke, 2, RGB(0, 128, 0));
    const Bytes expected = Saved();
    Ctrl(Qt::Key_Z);

    Band({50, 50}, {300, 450});
    Ctrl(Qt::Key_X);
    Ctrl(Qt::Key_Z);
    AddStroke(stroke, 2, RGB(0, 128, 0));
    EXPECT_EQ(Saved(), expected);
    Ctrl(Qt::Key_Y);
    EXPECT_EQ(Saved(), expected) << "nothing is left to redo";
}

// The handheld's side of a session granting all the credit a send needs.
class ViewEditHistoryOnHandheld : public ViewEditHistory {
protected:
    void SetUp() override
    {
        ViewEditHistory::SetUp();
        SetHandheldSender({});  // the document's own send, over the line
    }

    // What the program sends the handheld while act runs.
    Bytes SentWhile(const std::function<void()>& act)
    {
        pty.Write({CLIP_FLOW_CONTROL, 0x01, 0xFF, 0xFF});
        Spin(std::chrono::milliseconds(50));
        act();
        return WithoutAcks(pty.ReadFor(std::chrono::milliseconds(300), std::chrono::milliseconds(100)));
    }
};

TEST_F(ViewEditHistoryOnHandheld, AnUndoneCutSendsTheLayerAsItWasBeforeTheCut)
{
    StartSession();
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    Rect_t window = ClientWindow();
    // A stroke across the handheld's window.
    const int y = (window.top + window.bottom) / 2;
    AddStroke({{window.left + 40, y}, {window.right - 40, y}}, 2, RGB(0, 0, 0));
    const Bytes whole = SentWhile([&] { doc->SendToHandheld(LAYER_FOREGROUND); });
    ASSERT_FALSE(whole.empty());

    // A band around the window's middle, begun outside the window, where a press would move it.
    view->TransformRect(window, VIEWMAP_DRAWING_TO_SCREEN);
    const int mid = (window.left + window.right) / 2;
    Band({mid - 10, window.bottom + 30}, {mid + 10, window.top - 30});
    const Bytes cut = SentWhile([&] { Ctrl(Qt::Key_X); });
    ASSERT_FALSE(cut.empty());
    ASSERT_NE(cut, whole);

    EXPECT_EQ(SentWhile([&] { Ctrl(Qt::Key_Z); }), whole);
    EXPECT_EQ(SentWhile([&] { Ctrl(Qt::Key_Y); }), cut);
}

}  // namespace
