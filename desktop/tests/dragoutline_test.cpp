// The handheld drag's outline on the screen: only rectangles strictly inside the window's bounds
// are drawn, each new one replaces the last, and ending erases it once.
#include "view/dragoutline.h"
#include "widget_test_support.h"

#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::IsEmpty;

TEST(DragOutline, OutlinesStayStrictlyInsideTheWindowAndReplaceEachOther)
{
    TestApplication();
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    CDragOutline outline;
    outline.Begin(&window);
    const Rect_t bounds = outline.Bounds();
    EXPECT_EQ(bounds.right - bounds.left, 400);

    const Rect_t touching(bounds.left, bounds.top + 10, bounds.left + 50, bounds.top + 60);
    EXPECT_FALSE(outline.Move(&touching));
    EXPECT_THAT(CDragOutline::ShownOutlines(), IsEmpty());

    const Rect_t first(bounds.left + 10, bounds.top + 10, bounds.left + 60, bounds.top + 60);
    const Rect_t second(bounds.left + 30, bounds.top + 10, bounds.left + 80, bounds.top + 60);
    ASSERT_TRUE(outline.Move(&first));
    ASSERT_EQ(CDragOutline::ShownOutlines().size(), 1u);
    ASSERT_TRUE(outline.Move(&second));
    ASSERT_EQ(CDragOutline::ShownOutlines().size(), 1u);
    EXPECT_EQ(CDragOutline::ShownOutlines()[0].left, second.left);

    Point_t moved;
    outline.EndOffset(&moved);
    EXPECT_EQ(moved, Point_t(20, 0));
    EXPECT_THAT(CDragOutline::ShownOutlines(), IsEmpty());
    // Ending again draws nothing back.
    Rect_t last;
    outline.End(&last);
    EXPECT_EQ(last.left, second.left);
    EXPECT_THAT(CDragOutline::ShownOutlines(), IsEmpty());
}

}  // namespace
