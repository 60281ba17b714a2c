// The handheld's window on the desktop, on the running program with a pseudo-terminal playing the
// handheld: moves that scroll or clamp, centring, rescaling, and the user's mouse moving and
// resizing the window, each ending in one send of the whole drawing.
#include "mouse_events.h"
#include "program_on_pty.h"

#include <gmock/gmock.h>

#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using HandheldWindowTest = ProgramOnPty;

::testing::AssertionResult RectIs(const Rect_t& actual, const Rect_t& expected)
{
    if (actual.EqualRect(&expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
                                         << actual.bottom << ")";
}

Point_t ViewOffset(const CSketchView& view)
{
    Point_t offset;
    view.GetViewOffset(&offset);
    return offset;
}

TEST_F(HandheldWindowTest, MovesInsideTheClientAreaDoNotScroll)
{
    view->SizeClientWindow(640, 640);  // 160 x 160 screen pixels
    EXPECT_TRUE(view->MoveClientWindow(1000, 800, true, true));
    EXPECT_TRUE(RectIs(ClientWindow(), {1000, 800, 1640, 1440}));
    EXPECT_EQ(ViewOffset(*view), Point_t(0, 0));
    // Touching the client area's far edges is still inside.
    EXPECT_TRUE(view->MoveClientWindow(2560, 1760, true, true));
    EXPECT_EQ(ViewOffset(*view), Point_t(0, 0));
    EXPECT_THAT(sends, IsEmpty());
}

TEST_F(HandheldWindowTest, ATargetBeyondTheClientAreaScrollsTowardsItOrIsClamped)
{
    view->SizeClientWindow(640, 640);
    // 10 screen pixels beyond the right edge: the view scrolls right by 40 drawing units.
    EXPECT_TRUE(view->MoveClientWindow(2600, 800, true, true));
    EXPECT_EQ(ViewOffset(*view), Point_t(40, 0));
    EXPECT_TRUE(RectIs(ClientWindow(), {2600, 800, 3240, 1440}));

    // Left of the drawing space: nothing to scroll towards, the window is clamped to the left edge
    // of the client area.
    EXPECT_TRUE(view->MoveClientWindow(-100, 800, true, true));
    EXPECT_TRUE(RectIs(ClientWindow(), {40, 800, 680, 1440}));

    // Left of the visible area but inside the drawing: the view scrolls back to the target.
    view->ScrollTo(400, 0, false);
    EXPECT_TRUE(view->MoveClientWindow(200, 800, true, true));
    EXPECT_EQ(ViewOffset(*view), Point_t(200, 0));
    EXPECT_TRUE(RectIs(ClientWindow(), {200, 800, 840, 1440}));
}

TEST_F(HandheldWindowTest, AWindowLargerThanTheClientAreaCannotBeMoved)
{
    view->SizeClientWindow(4000, 4000);  // 1000 screen pixels square in 800 x 600
    const Rect_t before = ClientWindow();
    EXPECT_FALSE(view->MoveClientWindow(0, 0, true, true));
    EXPECT_TRUE(RectIs(ClientWindow(), before));
}

TEST_F(HandheldWindowTest, SizingCentresTheWindowInTheClientArea)
{
    view->MoveClientWindow(0, 0, true, true);
    view->SizeClientWindow(1278, 1278);  // 319 screen pixels square
    EXPECT_TRUE(RectIs(ClientWindow(), {960, 560, 960 + 1278, 560 + 1278}));
    Rect_t centred;
    view->CentreClientRect(&centred);
    EXPECT_TRUE(RectIs(centred, ClientWindow()));
}

TEST_F(HandheldWindowTest, RescalingKeepsTheOffsetAndScalesTheSizeByTheRatio)
{
    view->SizeClientWindow(1280, 960);
    view->SetClientScale(8.0f);
    const Point_t offset = ClientWindow().TopLeft();
    view->RescaleClientWindow(2.0f);
    EXPECT_TRUE(RectIs(ClientWindow(), {offset.x, offset.y, offset.x + 320, offset.y + 240}));
    EXPECT_FLOAT_EQ(view->GetClientScale(), 2.0f);
}

// ---- the mouse on the window

// A session with a 160 x 160 handheld whose window shows 160 x 160 screen pixels at (320, 220).
class WindowMouseTest : public ProgramOnPty {
protected:
    void SetUp() override
    {
        ProgramOnPty::SetUp();
        StartSession();
        view->SizeClientWindow(640, 640);
        view->SetClientScale(4.0f);
        ASSERT_TRUE(RectIs(OnScreen(), {320, 220, 480, 380}));
    }

    Rect_t OnScreen() const
    {
        Rect_t r = ClientWindow();
        view->TransformRect(r, VIEWMAP_DRAWING_TO_SCREEN);
        return r;
    }

    QWidget* Surface() const { return view->viewport(); }
    void Hover(QPoint at) { mouse::Move(Surface(), at, Qt::NoButton); }
    Qt::CursorShape Cursor() const { return Surface()->cursor().shape(); }
};

TEST_F(WindowMouseTest, TheCursorTellsWhatAPressWouldDo)
{
    struct Case {
        QPoint at;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {{400, 300}, Qt::SizeAllCursor},   {{330, 230}, Qt::SizeFDiagCursor}, {{478, 378}, Qt::SizeFDiagCursor},
        {{478, 230}, Qt::SizeBDiagCursor}, {{330, 378}, Qt::SizeBDiagCursor}, {{100, 100}, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        Hover(c.at);
        EXPECT_EQ(Cursor(), c.cursor);
    }
}

TEST_F(WindowMouseTest, DraggingTheWindowMovesItWithTheMouseAndSendsOnceOnRelease)
{
    Hover({400, 300});
    mouse::Press(Surface(), {400, 300});
    mouse::Move(Surface(), {430, 310});
    mouse::Move(Surface(), {450, 320});
    EXPECT_TRUE(RectIs(OnScreen(), {370, 240, 530, 400}));
    EXPECT_THAT(sends, IsEmpty());
    mouse::Release(Surface(), {452, 321});
    EXPECT_TRUE(RectIs(OnScreen(), {372, 241, 532, 401}));
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
    EXPECT_FALSE(view->HasSelection());

    // The next release does nothing.
    mouse::Release(Surface(), {452, 321});
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
}

TEST_F(WindowMouseTest, DraggingACornerKeepsTheHandheldsShapeAndRefusesTooSmallSizes)
{
    Hover({478, 378});  // the bottom-right corner zone, 2 pixels inside the corner
    mouse::Press(Surface(), {478, 378});
    EXPECT_TRUE(RectIs(OnScreen(), {320, 220, 480, 380}));  // a press alone changes nothing
    // 50 pixels right and 10 down: 50 wider, and as high as wide.
    mouse::Move(Surface(), {528, 388});
    EXPECT_TRUE(RectIs(OnScreen(), {320, 220, 530, 430}));
    EXPECT_FLOAT_EQ(view->GetClientScale(), 840.0f / 160.0f);
    // Back to 82 pixels: refused, the last accepted size stays.
    mouse::Move(Surface(), {400, 300});
    EXPECT_TRUE(RectIs(OnScreen(), {320, 220, 530, 430}));
    EXPECT_THAT(sends, IsEmpty());
    mouse::Release(Surface(), {400, 300});
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
}

TEST_F(WindowMouseTest, DraggingTheTopLeftCornerMovesTheWindowsOffset)
{
    Hover({322, 222});
    mouse::Press(Surface(), {322, 222});
    mouse::Move(Surface(), {272, 212});  // 50 left, 10 up: the left edge follows
    EXPECT_TRUE(RectIs(OnScreen(), {270, 170, 480, 380}));
    mouse::Release(Surface(), {272, 212});
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
}

TEST_F(WindowMouseTest, ADragThatLosesTheMouseEndsWithItsOneSend)
{
    // Something takes the mouse in the middle of a drag of the window or of a corner: a modal box
    // (the button is then released over it), or a release the view never hears.
    const std::function<void()> interruptions[] = {
        ShowAModalBox,
        [this] {
            mouse::Move(Surface(), {460, 330}, Qt::NoButton);
        },
    };
    struct Drag {
        const char* what;
        QPoint from, to;
        Rect_t after;
    };
    const Drag drags[] = {
        {"the window", {400, 300}, {420, 310}, {340, 230, 500, 390}},
        {"its bottom-right corner", {478, 378}, {528, 388}, {320, 220, 530, 430}},
    };
    for (const Drag& drag : drags) {
        for (const auto& interrupt : interruptions) {
            SCOPED_TRACE(drag.what);
            view->SizeClientWindow(640, 640);
            view->SetClientScale(4.0f);
            sends.clear();
            Hover(drag.from);
            mouse::Press(Surface(), drag.from);
            mouse::Move(Surface(), drag.to);
            ASSERT_TRUE(RectIs(OnScreen(), drag.after));
            interrupt();
            EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
            // Nothing follows the mouse any more, and no release sends again.
            Hover({600, 500});
            mouse::Press(Surface(), {600, 500});
            mouse::Release(Surface(), {600, 500});
            EXPECT_TRUE(RectIs(OnScreen(), drag.after));
            EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
        }
    }
}

TEST_F(WindowMouseTest, ASessionResetEndsAWindowDragWithoutASend)
{
    Hover({400, 300});
    mouse::Press(Surface(), {400, 300});
    mouse::Move(Surface(), {420, 300});
    view->OnSessionReset();
    mouse::Move(Surface(), {460, 300});
    mouse::Release(Surface(), {460, 300});
    EXPECT_THAT(sends, IsEmpty());
}

TEST_F(HandheldWindowTest, WithoutASessionAPressOnTheWindowMovesNothing)
{
    view->SizeClientWindow(640, 640);
    const Rect_t before = ClientWindow();
    QWidget* surface = view->viewport();
    mouse::Move(surface, {400, 300}, Qt::NoButton);
    EXPECT_EQ(surface->cursor().shape(), Qt::ArrowCursor);
    mouse::Press(surface, {400, 300});
    mouse::Move(surface, {450, 330});
    mouse::Release(surface, {450, 330});
    EXPECT_TRUE(RectIs(ClientWindow(), before));
    EXPECT_THAT(sends, IsEmpty());
}

TEST_F(WindowMouseTest, AResetUnderAFloatingSelectionKeepsTheScrollAndTheCurrentLayer)
{
    view->ScrollTo(800, 400, true);
    sends.clear();
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    view->FloatSelection(Rect_t(10, 10, 50, 50), nullptr, std::make_unique<LayeredImage>());
    view->ResetView(true, false);
    // The window goes to the scroll position, which stays; the layer is the one chosen before.
    EXPECT_EQ(ViewOffset(*view), Point_t(800, 400));
    EXPECT_EQ(ClientWindow().TopLeft(), Point_t(800, 400));
    EXPECT_EQ(doc->GetCurrentLayer(), LAYER_FOREGROUND);
    EXPECT_TRUE(view->IsFloating());

    // Without it, a reset of one layer keeps the scroll position and the window.
    view->DropFloatingSelection();
    const Rect_t before = ClientWindow();
    view->ResetView(true, false);
    EXPECT_EQ(ViewOffset(*view), Point_t(800, 400));
    EXPECT_TRUE(RectIs(ClientWindow(), before));
}

}  // namespace
