// The view as the program shows it, on the offscreen platform: its scroll bars and scroll rules,
// the handheld's window following a scroll, the back buffer and the red frame, undo, redo and the
// layer commands.
#include "program_on_pty.h"

#include <raziri/layer.h>
#include <raziri/sketch_object.h>

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <chrono>
#include <initializer_list>
#include <memory>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// A dot of width 1 at p (drawing units), in the foreground.
void AddDot(LayeredImage& drawing, Point_t p)
{
    CLinkedPoint* dot = CreateSketchPoint(1, nullptr);
    dot->SetPosition(p);
    dot->SetGroup(OBJGROUP_POINT);
    dot->SetColor(0);
    drawing.AddAtTail(dot);
    drawing.CloseLastObject();
}

// A closed stroke through the points (drawing units), in the foreground; its continuing points
// come with the one marker predecessor, as the link client makes them.
void AddStroke(LayeredImage& drawing, std::initializer_list<Point_t> points, unsigned char width, COLORREF colour)
{
    static const std::unique_ptr<CLinkedPoint> marker(CreateSketchPoint(0, nullptr));
    bool first = true;
    for (const Point_t p : points) {
        CLinkedPoint* vertex = CreateSketchPoint(width, first ? nullptr : marker.get());
        vertex->SetPosition(p);
        vertex->SetGroup(OBJGROUP_POINT);
        vertex->SetColor(colour);
        drawing.AddAtTail(vertex);
        first = false;
    }
    drawing.CloseLastObject();
}

using ViewTest = ProgramOnPty;

TEST_F(ViewTest, FirstPaintSetsTheScrollBarsOverTheDrawingSpace)
{
    view->viewport()->repaint();
    const QScrollBar* h = view->horizontalScrollBar();
    const QScrollBar* v = view->verticalScrollBar();
    EXPECT_EQ(h->minimum(), 0);
    EXPECT_EQ(h->maximum(), 2400);
    EXPECT_EQ(h->pageStep(), 3);
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->maximum(), 1800);
    EXPECT_EQ(v->pageStep(), 3);
    EXPECT_EQ(v->value(), 0);
}

TEST_F(ViewTest, ScrollCodesGiveTheirOffsets)
{
    struct Case {
        bool horizontal;
        int code;
        int thumb;
        Point_t from;
        int expected;
    } cases[] = {
        {true, SB_LINERIGHT, 0, {0, 0}, 4},
        {true, SB_PAGERIGHT, 0, {0, 0}, 3140},
        {true, SB_LINELEFT, 0, {0, 0}, 0},
        {true, SB_PAGELEFT, 0, {4000, 0}, 4000 - 3140},
        {true, SB_LEFT, 0, {4000, 0}, 0},
        {true, SB_RIGHT, 0, {0, 0}, 12800},
        {true, SB_THUMBPOSITION, 100, {0, 0}, 400},
        {true, SB_THUMBTRACK, 2400, {0, 0}, 9600},
        // Forward steps stop where the range ends, and never go back.
        {true, SB_PAGERIGHT, 0, {9000, 0}, 9600},
        {true, SB_LINERIGHT, 0, {12800, 0}, 12800},
        {false, SB_LINEDOWN, 0, {0, 0}, 4},
        {false, SB_PAGEDOWN, 0, {0, 0}, 4 * 585},
        {false, SB_BOTTOM, 0, {0, 0}, 9600},
        {false, SB_TOP, 0, {0, 800}, 0},
    };
    for (const Case& c : cases) {
        view->ScrollTo(static_cast<short>(c.from.x), static_cast<short>(c.from.y), true);
        if (c.horizontal)
            view->OnHScroll(c.code, c.thumb);
        else
            view->OnVScroll(c.code, c.thumb);
        Point_t offset;
        view->GetViewOffset(&offset);
        EXPECT_EQ(c.horizontal ? offset.x : offset.y, c.expected) << "code " << c.code << " from " << c.from.x;
        EXPECT_EQ(c.horizontal ? offset.y : offset.x, c.horizontal ? c.from.y : c.from.x);
    }
}

TEST_F(ViewTest, ScrollBarActionsReachTheScrollRules)
{
    view->viewport()->repaint();
    view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Point_t offset;
    view->GetViewOffset(&offset);
    EXPECT_EQ(offset, Point_t(3140, 4));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 785);
    EXPECT_EQ(view->verticalScrollBar()->value(), 1);
}

TEST_F(ViewTest, ClientsWithoutSizeOrLargerThanTheDrawingHaveNoNegativeRange)
{
    SetClientSize(3300, 2500);
    view->UpdateScrollBars(4.0f, true, true);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->horizontalScrollBar()->pageStep(), 0);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    view->OnHScroll(SB_PAGERIGHT, 0);
    Point_t offset;
    view->GetViewOffset(&offset);
    EXPECT_EQ(offset.x, 0);

    view->resize(view->width(), view->height() - view->viewport()->height());
    QCoreApplication::processEvents();
    ASSERT_EQ(view->viewport()->height(), 0);
    view->UpdateScrollBars(4.0f, true, true);
    EXPECT_EQ(view->verticalScrollBar()->pageStep(), 0);
    EXPECT_EQ(view->GetPageHeight(), 1);
}

TEST_F(ViewTest, TheRedFrameShowsOnlyDuringASession)
{
    view->SizeClientWindow(1280, 1280);
    const auto shown = [this] {
        view->viewport()->repaint();
        return RedPixels(view->viewport()->grab().toImage());
    };
    EXPECT_EQ(shown(), 0);
    StartSession();
    EXPECT_GT(shown(), 100);
    Rect_t frame = ClientWindow();
    view->TransformRect(frame, VIEWMAP_DRAWING_TO_SCREEN);
    const QImage screen = view->viewport()->grab().toImage();
    // The frame's corner is drawn; the drawing under it is not in the back buffer.
    EXPECT_EQ(screen.pixel(frame.left, frame.top) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(view->BackBuffer().pixel(frame.left, frame.top), kWhite);
    Handheld({CLIP_DISCONNECT});
    EXPECT_EQ(shown(), 0);
}

TEST_F(ViewTest, PaintingForOthersDrawsTheFrameOnlyWhenAskedTo)
{
    StartSession();
    AddDot(*doc->GetImage(), Point_t(400, 400));
    for (const bool noClientOutline : {false, true}) {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view->Paint(&painter, noClientOutline);
        painter.end();
        EXPECT_EQ(image.pixel(100, 100), kBlack);
        EXPECT_EQ(RedPixels(image) > 0, !noClientOutline) << noClientOutline;
    }
}

TEST_F(ViewTest, AScrollCarriesTheWindowAlongAndSendsOnce)
{
    StartSession();
    view->SizeClientWindow(640, 640);  // 160 x 160 screen pixels, centred: (320, 220)
    const Rect_t before = ClientWindow();

    // A line scroll that leaves the window in view moves nothing and sends nothing.
    view->OnHScroll(SB_LINERIGHT, 0);
    EXPECT_EQ(ClientWindow().left, before.left);
    EXPECT_THAT(sends, IsEmpty());

    // A thumb drag far to the right pushes the window along; the send waits for the drag's end.
    view->OnHScroll(SB_THUMBTRACK, 1000);
    view->OnHScroll(SB_THUMBTRACK, 1200);
    EXPECT_THAT(sends, IsEmpty());
    Rect_t onScreen = ClientWindow();
    view->TransformRect(onScreen, VIEWMAP_DRAWING_TO_SCREEN);
    EXPECT_EQ(onScreen.right, 15);  // touching the margin
    view->OnHScroll(SB_THUMBPOSITION, 1200);
    view->OnHScroll(SB_ENDSCROLL, 0);
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL));

    // A window touching the margin stays and is not sent again.
    sends.clear();
    const Rect_t touching = ClientWindow();
    view->OnVScroll(SB_LINEDOWN, 0);
    view->OnVScroll(SB_ENDSCROLL, 0);
    EXPECT_EQ(ClientWindow().TopLeft(), touching.TopLeft());
    EXPECT_THAT(sends, IsEmpty());

    // A page scroll that pushes it sends at once.
    view->OnHScroll(SB_PAGERIGHT, 0);
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
}

TEST_F(ViewTest, WithoutASessionTheWindowStaysWhereItIs)
{
    view->SizeClientWindow(640, 640);
    const Rect_t before = ClientWindow();
    view->OnHScroll(SB_RIGHT, 0);
    EXPECT_EQ(ClientWindow().left, before.left);
    EXPECT_THAT(sends, IsEmpty());
}

TEST_F(ViewTest, NewObjectsAreDrawnIntoTheBackBuffer)
{
    view->BackBuffer();
    CLinkedPoint* dot = CreateSketchPoint(8, nullptr);
    dot->SetPosition(Point_t(400, 800));
    dot->SetGroup(OBJGROUP_POINT);
    dot->SetColor(0);
    doc->GetImage()->AddAtTail(dot);
    CSketchApp::DrawNewObject(doc, dot);
    // Drawn without a paint in between.
    EXPECT_EQ(view->BackBuffer().pixel(100, 200), kBlack);
}

TEST_F(ViewTest, AScrolledBufferMatchesAFreshRendering)
{
    // Dots 3 units past every other pixel boundary, along lines near the view's edges: a dot just
    // left of (above) the offset still lands in the first pixel column (row), and the seams of a
    // moved buffer gather dots from either side.
    for (int x = 3; x < 3400; x += 8)
        for (int y : {51, 2395, 2403})
            AddDot(*doc->GetImage(), Point_t(x, y));
    for (int y = 3; y < 2600; y += 8)
        for (int x : {51, 3195, 3203})
            AddDot(*doc->GetImage(), Point_t(x, y));
    view->InvalidateView();
    view->BackBuffer();
    const struct {
        bool horizontal;
        int code;
    } steps[] = {{true, SB_LINERIGHT}, {true, SB_PAGERIGHT}, {false, SB_LINEDOWN}, {true, SB_LINELEFT},
                 {false, SB_PAGEDOWN}, {false, SB_LINEUP},   {true, SB_PAGELEFT},  {false, SB_PAGEUP}};
    for (const auto& step : steps) {
        if (step.horizontal)
            view->OnHScroll(step.code, 0);
        else
            view->OnVScroll(step.code, 0);
        const QImage moved = view->BackBuffer().copy();
        view->InvalidateView();
        EXPECT_EQ(moved, view->BackBuffer()) << "code " << step.code << (step.horizontal ? " across" : " down");
    }
}

TEST(PaintTiming, RealValue)
{
    EXPECT_EQ(SketchTimings{}.paintBudget, std::chrono::milliseconds(25));
}

// With no time to spare, every paint renders one band of the view and leaves the rest to the
// next turns of the loop, whose timers run in between; in the end the view shows what rendering
// in one go gives, pens of one and of three pixels across the bands' seams alike.
TEST_F(ViewTest, APaintSpreadOverTurnsOfTheLoopEndsWithTheWholeDrawing)
{
    for (int i = 0; i < 300; ++i) {
        const Point_t at((i * 337) % 3200, (i * 211) % 2400);
        AddStroke(*doc->GetImage(), {at, at + Point_t(900, 150), at + Point_t(-200, 700)}, i % 2 ? 4 : 12,
                  GETCOL(static_cast<unsigned>(1 + i % 8)));
    }
    ProgramTimings().paintBudget = std::chrono::milliseconds(0);
    view->InvalidateView();
    view->viewport()->repaint();
    EXPECT_TRUE(view->IsRenderPending());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (view->IsRenderPending() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents();
    ASSERT_FALSE(view->IsRenderPending());
    EXPECT_GE(ticks, 5);
    const QImage spread = view->BackBuffer().copy();
    view->InvalidateView();
    EXPECT_EQ(view->BackBuffer(), spread);
}

TEST_F(ViewTest, OutsideRefreshesRenderTheDrawingAgain)
{
    view->viewport()->repaint();
    AddDot(*doc->GetImage(), Point_t(400, 400));
    // The document tells its views after a change of its own.
    doc->UpdateViews(false, true, false);
    view->viewport()->repaint();
    EXPECT_EQ(view->BackBuffer().pixel(100, 100), kBlack);
    EXPECT_EQ(view->viewport()->grab().toImage().pixel(100, 100), kBlack);
}

TEST_F(ViewTest, UndoAndRedoSendTheLayersTheyTouched)
{
    // Nothing to undo: nothing is sent.
    view->OnEditUndo();
    EXPECT_THAT(sends, IsEmpty());

    AddDot(*doc->GetImage(), Point_t(400, 400));
    view->OnEditUndo();
    view->OnEditRedo();
    EXPECT_THAT(sends, ElementsAre(LAYER_FOREGROUND, LAYER_FOREGROUND));

    // Undoing a clear brings the dot back on the screen and to the handheld's layer.
    sends.clear();
    doc->GetImage()->DeleteAll(DELALL_CLEAR_SCREEN | LAYER_ALL);
    view->InvalidateView();
    EXPECT_EQ(view->BackBuffer().pixel(100, 100), kWhite);
    view->OnEditUndo();
    EXPECT_THAT(sends, ElementsAre(LAYER_FOREGROUND));
    EXPECT_EQ(view->BackBuffer().pixel(100, 100), kBlack);
}

TEST_F(ViewTest, UndoFromTheHandheldReachesTheFirstView)
{
    StartSession();
    AddDot(*doc->GetImage(), Point_t(400, 400));
    Handheld(handheld::Command(HHCMD_UNDO));
    EXPECT_EQ(doc->GetImage()->CheckUndoStatus(), 1);
    Handheld(handheld::Command(HHCMD_REDO));
    EXPECT_EQ(doc->GetImage()->CheckRedoStatus(), 1);
    EXPECT_THAT(sends, ElementsAre(LAYER_FOREGROUND, LAYER_FOREGROUND));
}

TEST_F(ViewTest, LayerCommandsTellTheHandheldWithOrWithoutASession)
{
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Router().Update(ID_LAYERS_ALL).Checked());
    EXPECT_TRUE(frame->Router().Execute(ID_LAYERS_FOREGROUND));
    EXPECT_EQ(doc->GetCurrentLayer(), LAYER_FOREGROUND);
    EXPECT_EQ(pty.ReadExactly(2), (Bytes{CLIP_SET_LAYER, LAYER_FOREGROUND}));
    EXPECT_TRUE(frame->Router().Update(ID_LAYERS_FOREGROUND).Checked());
    EXPECT_FALSE(frame->Router().Update(ID_LAYERS_ALL).Checked());

    view->OnLayerBackground();
    EXPECT_EQ(pty.ReadExactly(2), (Bytes{CLIP_SET_LAYER, LAYER_BACKGROUND}));
    view->OnLayerAll();
    EXPECT_EQ(pty.ReadExactly(2), (Bytes{CLIP_SET_LAYER, LAYER_ALL}));
}

TEST_F(ViewTest, UndoIsEnabledOnlyWithSomethingToUndo)
{
    const CommandRouter& router = app->GetMainFrame()->Router();
    EXPECT_FALSE(router.Update(ID_EDIT_UNDO).Enabled());
    AddDot(*doc->GetImage(), Point_t(400, 400));
    EXPECT_TRUE(router.Update(ID_EDIT_UNDO).Enabled());
    EXPECT_FALSE(router.Update(ID_EDIT_REDO).Enabled());
    EXPECT_TRUE(router.Execute(ID_EDIT_UNDO));
    EXPECT_TRUE(router.Update(ID_EDIT_REDO).Enabled());
}

TEST_F(ViewTest, AResetScrollsHomeAndCentresTheWindowAtTheScreenScale)
{
    StartSession();
    view->SizeClientWindow(1280, 1280);
    view->SetClientScale(8.0f);
    view->ScrollTo(4000, 2000, false);
    view->ResetView(true, false);
    Point_t offset;
    view->GetViewOffset(&offset);
    EXPECT_EQ(offset, Point_t(0, 0));
    // Half the size at half the scale, centred: 160 x 160 screen pixels in 800 x 600.
    const Rect_t expected(1280, 880, 1920, 1520);
    const Rect_t window = ClientWindow();
    EXPECT_TRUE(window.EqualRect(&expected)) << window.left << "," << window.top << "," << window.right;
    EXPECT_FLOAT_EQ(view->GetClientScale(), 4.0f);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
}

TEST_F(ViewTest, PageDownMovesTheDrawingUnderTheWindow)
{
    StartSession();
    view->SizeClientWindow(640, 640);
    Rect_t before = ClientWindow();
    view->TransformRect(before, VIEWMAP_DRAWING_TO_SCREEN);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    Point_t offset;
    view->GetViewOffset(&offset);
    EXPECT_EQ(offset.y, 4 * 585);
    Rect_t after = ClientWindow();
    view->TransformRect(after, VIEWMAP_DRAWING_TO_SCREEN);
    EXPECT_EQ(after.TopLeft(), before.TopLeft());
    EXPECT_THAT(sends, IsEmpty());
}

}  // namespace
