// The handheld's window on the desktop, on the running program with a pseudo-terminal playing the
// handheld: moves that scroll or clamp, centring, rescaling.
#include "program_on_pty.h"

#include <gmock/gmock.h>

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
    view->SizeClientWindow(640, 640); // 160 x 160 screen pixels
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
    view->SizeClientWindow(4000, 4000); // 1000 screen pixels square in 800 x 600
    const Rect_t before = ClientWindow();
    EXPECT_FALSE(view->MoveClientWindow(0, 0, true, true));
    EXPECT_TRUE(RectIs(ClientWindow(), before));
}

TEST_F(HandheldWindowTest, SizingCentresTheWindowInTheClientArea)
{
    view->MoveClientWindow(0, 0, true, true);
    view->SizeClientWindow(1278, 1278); // 319 screen pixels square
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

} // namespace
