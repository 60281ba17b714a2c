// The handheld drag's outline on the screen: only rectangles strictly inside the window's bounds
// are drawn, each new one replaces the last, ending erases it once, and the window that shows it
// covers nothing but the outline.
#include "view/dragoutline.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::IsEmpty;

// A drag begun over a window of 400 x 300 pixels at (100, 100) on the screen.
class DragOutline : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }

    void SetUp() override
    {
        window.setGeometry(100, 100, 400, 300);
        window.show();
        outline.Begin(&window);
        bounds = outline.Bounds();
    }

    QWidget window;
    CDragOutline outline;
    Rect_t bounds;
};

TEST_F(DragOutline, OutlinesStayStrictlyInsideTheWindowAndReplaceEachOther)
{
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

// The window that shows the outline (the one shown besides the handheld's), or null.
QWidget* OutlineWindow(const QWidget& handheld)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &handheld && widget->isVisible())
            return widget;
    return nullptr;
}

TEST_F(DragOutline, ItsWindowCoversOnlyTheOutlineAndPaintsAllOfIt)
{
    const Rect_t r(bounds.left + 20, bounds.top + 30, bounds.left + 120, bounds.top + 90);
    ASSERT_TRUE(outline.Move(&r));

    QWidget* shown = OutlineWindow(window);
    ASSERT_NE(shown, nullptr);
    // Without a compositing manager a translucent window is black wherever it does not paint, so
    // its shape must be the outline's one-pixel ring and nothing inside it.
    const QRegion ring = QRegion(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom))) -
                         QRegion(QRect(QPoint(r.left + 1, r.top + 1), QPoint(r.right - 1, r.bottom - 1)));
    const QRegion shape = shown->mask().translated(shown->geometry().topLeft());
    EXPECT_EQ(shape, ring);
    EXPECT_FALSE(shape.contains(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
    const QImage painted = shown->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int unpainted = 0;
    for (const QRect& piece : shown->mask())
        for (int y = piece.top(); y <= piece.bottom(); ++y)
            for (int x = piece.left(); x <= piece.right(); ++x)
                unpainted += qAlpha(painted.pixel(x, y)) != 255;
    EXPECT_EQ(unpainted, 0) << "every pixel of the ring is painted";

    Rect_t last;
    outline.End(&last);
    EXPECT_EQ(OutlineWindow(window), nullptr);
}

}  // namespace
