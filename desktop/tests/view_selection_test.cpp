// The view's rubber-band selection and floating selection under real mouse events, on the running
// program with a pseudo-terminal playing the handheld.
#include "mouse_events.h"
#include "program_on_pty.h"

#include <raziri/sketch_object.h>

#include <QImage>
#include <QPixmap>

#include <gmock/gmock.h>

#include <functional>

using ::testing::IsEmpty;

namespace {

class ViewSelectionTest : public ProgramOnPty {
protected:
    QWidget* Surface() const { return view->viewport(); }

    void Band(QPoint from, QPoint to)
    {
        mouse::Move(Surface(), from, Qt::NoButton);
        mouse::Press(Surface(), from);
        mouse::Move(Surface(), (from + to) / 2);
        mouse::Move(Surface(), to);
        mouse::Release(Surface(), to);
    }

    QImage Shown() const { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    static bool IsWhite(const QImage& image, int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; }
    // The pixels of row y from x0 to x1 (exclusive) that are not white: an outline's dashes.
    static int Marked(const QImage& image, int y, int x0, int x1)
    {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += !IsWhite(image, x, y);
        return n;
    }

    size_t Objects() const
    {
        size_t n = 0;
        for (TellgardImage* layer : {doc->GetImage()->GetBackground(), doc->GetImage()->GetForeground()})
            n += static_cast<size_t>(std::distance(layer->GetFirstObject(), layer->GetObjectsEnd()));
        return n;
    }
};

TEST_F(ViewSelectionTest, ABandSelectsDrawingUnitsAndShowsItsDottedFocusRectangle)
{
    view->ScrollTo(400, 200, true);
    Band({200, 150}, {100, 100});  // dragged up and left
    ASSERT_TRUE(view->HasSelection());
    const Rect_t expected(400 + 400, 200 + 400, 400 + 800, 200 + 600);
    const Rect_t& rect = view->Selection().rect;
    EXPECT_TRUE(rect.EqualRect(&expected)) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;

    const QImage shown = Shown();
    EXPECT_FALSE(IsWhite(shown, 100, 100));  // a dot, inverted
    EXPECT_TRUE(IsWhite(shown, 101, 100));   // the gap
    EXPECT_FALSE(IsWhite(shown, 199, 102));  // the right edge is the last column inside
    EXPECT_TRUE(IsWhite(shown, 150, 125));
    EXPECT_THAT(sends, IsEmpty());

    // It marks the same part of the drawing after a scroll: 10 pixels further left.
    view->ScrollTo(440, 200, true);
    EXPECT_TRUE(view->HasSelection());
    const QImage scrolled = Shown();
    EXPECT_FALSE(IsWhite(scrolled, 90, 100));
    EXPECT_FALSE(IsWhite(shown, 100, 124));
    EXPECT_TRUE(IsWhite(scrolled, 100, 124));
}

TEST_F(ViewSelectionTest, AClickWithoutMovementEndsTheSelection)
{
    Band({100, 100}, {200, 150});
    ASSERT_TRUE(view->HasSelection());
    Band({300, 300}, {300, 300});
    EXPECT_FALSE(view->HasSelection());
    EXPECT_TRUE(IsWhite(Shown(), 100, 100));  // the old focus rectangle is gone
    // Two pixels wide and one high is no selection either; two by two is.
    Band({300, 300}, {302, 301});
    EXPECT_FALSE(view->HasSelection());
    Band({300, 300}, {302, 302});
    EXPECT_TRUE(view->HasSelection());
}

TEST_F(ViewSelectionTest, ABandThatLosesTheMouseIsCancelled)
{
    // A modal box comes up in the middle of the band (the button is then released over it), or
    // the view never hears the release.
    const std::function<void()> interruptions[] = {
        ShowAModalBox,
        [this] {
            mouse::Move(Surface(), {260, 240}, Qt::NoButton);
        },
    };
    for (const auto& interrupt : interruptions) {
        mouse::Move(Surface(), {100, 100}, Qt::NoButton);
        mouse::Press(Surface(), {100, 100});
        mouse::Move(Surface(), {200, 180});
        interrupt();
        EXPECT_FALSE(view->Selection().IsTracking());
        // The next click makes no band that nobody drew.
        mouse::Move(Surface(), {300, 280}, Qt::NoButton);
        mouse::Press(Surface(), {300, 280});
        mouse::Release(Surface(), {300, 280});
        EXPECT_FALSE(view->HasSelection());
        EXPECT_FALSE(view->Selection().IsTracking());
    }
}

TEST_F(ViewSelectionTest, ABandDragDuringASessionSendsNothing)
{
    StartSession();
    view->SizeClientWindow(640, 640);  // (320, 220)-(480, 380) on the screen
    Band({100, 100}, {250, 200});
    EXPECT_TRUE(view->HasSelection());
    EXPECT_THAT(sends, IsEmpty());
}

TEST_F(ViewSelectionTest, TheRightButtonDropsAFloatingSelectionAndLeavesTheDrawing)
{
    // Without one, it does nothing.
    mouse::Press(Surface(), {50, 50}, Qt::RightButton);
    EXPECT_FALSE(view->IsFloating());

    view->FloatSelection(Rect_t(100, 100, 180, 160), nullptr, std::make_unique<LayeredImage>());
    EXPECT_GT(Marked(Shown(), 100, 100, 180), 20);  // its outline shows
    const size_t before = Objects();
    mouse::Press(Surface(), {50, 50}, Qt::RightButton);
    EXPECT_FALSE(view->IsFloating());
    EXPECT_EQ(Marked(Shown(), 100, 100, 180), 0);
    EXPECT_EQ(Objects(), before);
}

TEST_F(ViewSelectionTest, DraggingAFloatingSelectionMovesOnlyItsOutlineEvenOverTheHandheldsWindow)
{
    StartSession();
    view->SizeClientWindow(640, 640);  // (320, 220)-(480, 380) on the screen
    const Rect_t window = ClientWindow();
    view->FloatSelection(Rect_t(340, 240, 400, 300), nullptr, std::make_unique<LayeredImage>());
    const size_t before = Objects();

    mouse::Move(Surface(), {350, 250}, Qt::NoButton);
    EXPECT_EQ(Surface()->cursor().shape(), Qt::SizeAllCursor);
    mouse::Press(Surface(), {350, 250});
    mouse::Move(Surface(), {370, 260});
    mouse::Move(Surface(), {410, 290});
    const Rect_t moved(400, 280, 460, 340);
    EXPECT_TRUE(view->FloatRect().EqualRect(&moved));
    EXPECT_TRUE(ClientWindow().EqualRect(&window));  // the handheld's window stays
    EXPECT_EQ(Objects(), before);
    const QImage shown = Shown();
    EXPECT_GT(Marked(shown, 280, 400, 460), 20);
    EXPECT_EQ(Marked(shown, 240, 340, 400), 0);  // the old outline is gone

    mouse::Release(Surface(), {410, 290});
    EXPECT_FALSE(view->IsFloating());
}

TEST_F(ViewSelectionTest, ReleasingADraggedFloatingDrawingPlacesItOnce)
{
    auto pasted = std::make_unique<LayeredImage>();
    CLinkedPoint* dot = CreateSketchPoint(1, nullptr);
    dot->SetPosition(Point_t(0, 0));
    dot->SetGroup(OBJGROUP_POINT);
    pasted->AddAtTail(dot);
    pasted->CloseLastObject();
    view->FloatSelection(Rect_t(100, 100, 140, 140), nullptr, std::move(pasted));
    const size_t before = Objects();

    mouse::Move(Surface(), {110, 110}, Qt::NoButton);
    mouse::Press(Surface(), {110, 110});
    mouse::Move(Surface(), {150, 130});
    EXPECT_EQ(Objects(), before);
    mouse::Release(Surface(), {150, 130});
    EXPECT_EQ(Objects(), before + 1);
    EXPECT_FALSE(view->IsFloating());
    // A second release places nothing more.
    mouse::Release(Surface(), {150, 130});
    EXPECT_EQ(Objects(), before + 1);
}

TEST_F(ViewSelectionTest, AScrollDropsTheFloatingSelectionAndItsOutline)
{
    view->FloatSelection(Rect_t(100, 100, 180, 160), nullptr, std::make_unique<LayeredImage>());
    EXPECT_GT(Marked(Shown(), 100, 100, 180), 20);
    view->OnVScroll(SB_LINEDOWN, 0);
    EXPECT_FALSE(view->IsFloating());
    const QImage shown = Shown();
    for (int y = 98; y <= 102; ++y)
        EXPECT_EQ(Marked(shown, y, 90, 190), 0) << y;
}

TEST_F(ViewSelectionTest, ASelectionDroppedDuringItsDragEndsTheDragWithoutMovingTheWindow)
{
    StartSession();
    view->SizeClientWindow(640, 640);  // (320, 220)-(480, 380) on the screen
    const Rect_t window = ClientWindow();
    view->FloatSelection(Rect_t(340, 240, 400, 300), nullptr, std::make_unique<LayeredImage>());
    mouse::Move(Surface(), {350, 250}, Qt::NoButton);
    mouse::Press(Surface(), {350, 250});
    mouse::Move(Surface(), {370, 260});
    view->DropFloatingSelection();  // as a clear of the drawing does
    mouse::Move(Surface(), {420, 300});
    mouse::Release(Surface(), {420, 300});
    EXPECT_TRUE(ClientWindow().EqualRect(&window));
    EXPECT_THAT(sends, IsEmpty());
}

}  // namespace
