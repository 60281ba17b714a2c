// The rubber-band selection: tracking with real mouse events on a widget of the offscreen
// platform, the band's normalisation and size rule, and its XOR focus rectangle.
#include "view/selectionband.h"
#include "mouse_events.h"
#include "widget_test_support.h"

#include <raziri/drawing_context.h>

#include <QImage>
#include <QPainter>
#include <QRubberBand>

#include <gtest/gtest.h>

namespace {

class SelectionBandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(400, 300);
        // A child widget counts as visible only while its parent is shown, which the test of the
        // stretching band relies on.
        widget.show();
    }

    // Presses at from, moves to each point and releases at the last one.
    void Drag(Point_t from, std::initializer_list<Point_t> path)
    {
        // No press event is sent: Track starts the band at the point given, as a view would from
        // its own press handler. The callback counts how often the band reports its end.
        band.Track(from, &widget, [this] { ++tracked; });
        Point_t last = from;
        for (Point_t p : path) {
            mouse::Move(&widget, QPoint(p.x, p.y));
            last = p;
        }
        mouse::Release(&widget, QPoint(last.x, last.y));
    }

    // Members are built in the order of declaration, and a QWidget cannot be made without an
    // application, so this has to stay above the widget.
    QApplication& application = TestApplication();  // before any widget
    QWidget widget;
    // Below the widget, so the band is destroyed before the widget it tracks.
    SelectionBand band;
    int tracked = 0;
};

TEST_F(SelectionBandTest, ABandIsASelectionOnlyWhenWiderAndHigherThanOnePixel)
{
    struct Case {
        Point_t from;
        Point_t to;
        Rect_t rect;
        bool active;
    };
    const Case cases[] = {
        {{50, 50}, {50, 50}, {50, 50, 50, 50}, false},   // a click
        {{50, 50}, {52, 51}, {50, 50, 52, 51}, false},   // 2 x 1
        {{50, 50}, {51, 52}, {50, 50, 51, 52}, false},   // 1 x 2
        {{50, 50}, {52, 52}, {50, 50, 52, 52}, true},    // 2 x 2
        {{120, 90}, {20, 10}, {20, 10, 120, 90}, true},  // dragged up and left: normalised
        {{20, 90}, {120, 10}, {20, 10, 120, 90}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
        // The band and the counter are shared by all rows; without the reset a row could pass on
        // what the one before it left.
        band.active = false;
        tracked = 0;
        // The drag first goes halfway across at the starting height, for (120, 90) to (20, 10)
        // through (70, 90), where the band is flat. The result must come from the last point
        // alone.
        Drag(c.from, {Point_t((c.from.x + c.to.x) / 2, c.from.y), c.to});
        // Once for the whole drag, not once for each move.
        EXPECT_EQ(tracked, 1);
        EXPECT_TRUE(band.rect.EqualRect(&c.rect))
            << band.rect.left << "," << band.rect.top << "," << band.rect.right << "," << band.rect.bottom;
        EXPECT_EQ(band.IsActive(), c.active);
        EXPECT_FALSE(band.IsTracking());
        EXPECT_TRUE(band.GetTrackerRect().EqualRect(&c.rect));
    }
}

TEST_F(SelectionBandTest, TheStretchingBandShowsWhileTheMouseMoves)
{
    // An empty callback is allowed: the release below must end the band without calling it.
    band.Track({10, 20}, &widget, {});
    mouse::Move(&widget, QPoint(110, 70));
    auto* rubber = widget.findChild<QRubberBand*>();
    ASSERT_NE(rubber, nullptr);
    EXPECT_TRUE(rubber->isVisible());
    // The width is 110 - 10 = 100 and the height 70 - 20 = 50, in the widget's pixels.
    EXPECT_EQ(rubber->geometry(), QRect(10, 20, 100, 50));
    mouse::Release(&widget, QPoint(110, 70));
    // The pointer is used again after the release, so ending the band may hide the rubber band but
    // not delete it on the spot.
    EXPECT_FALSE(rubber->isVisible());
    EXPECT_TRUE(band.IsActive());
}

TEST_F(SelectionBandTest, EscAndTheRightButtonEndTheBandWithoutASelection)
{
    const auto cancel = [this](bool byKey) {
        band.Track({10, 10}, &widget, [this] { ++tracked; });
        // Stretches the band to 90 x 90 pixels, large enough for a selection, so an inactive band
        // afterwards is due to the cancelling and not to the size rule.
        mouse::Move(&widget, QPoint(100, 100));
        if (byKey)
            mouse::Key(&widget, Qt::Key_Escape);
        else
            mouse::Press(&widget, QPoint(100, 100), Qt::RightButton);
        // The release that follows belongs to nobody's band.
        mouse::Release(&widget, QPoint(100, 100));
    };
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Esc" : "right button");
        tracked = 0;
        cancel(byKey);
        // Cancelling reports the end as well, and the stray release must not report it a second
        // time.
        EXPECT_EQ(tracked, 1);
        EXPECT_FALSE(band.IsActive());
        EXPECT_FALSE(band.IsTracking());
    }
}

TEST_F(SelectionBandTest, TheFocusRectangleIsDottedAndDrawingItTwiceRestoresThePicture)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(0x00336699);
    // A deep copy, which later painting on the image cannot change.
    const QImage before = image.copy();
    band.rect = Rect_t(40, 20, 120, 80);  // drawing units: (10, 5)-(30, 20) at the scale 4.0
    band.active = true;
    QPainter painter(&image);
    MapperBase screen(4.0f);
    SketchDrawingContext ctx(&painter, &screen);

    band.Draw(ctx, 1);
    painter.end();
    // Inverting takes each colour byte from 0xFF: 0x33, 0x66, 0x99 become 0xCC, 0x99, 0x66.
    EXPECT_EQ(image.pixel(10, 5) & 0xFFFFFF, 0xCC9966u);   // inverted
    EXPECT_EQ(image.pixel(11, 5) & 0xFFFFFF, 0x336699u);   // the gap between two dots
    // The bottom of 80 units is pixel row 80/4 = 20, which lies outside the rectangle, so the edge
    // is drawn in row 19.
    EXPECT_EQ(image.pixel(12, 19) & 0xFFFFFF, 0xCC9966u);  // bottom edge: the last row inside
    EXPECT_EQ(image.pixel(12, 20) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(image.pixel(20, 12) & 0xFFFFFF, 0x336699u);  // inside stays

    painter.begin(&image);
    // Clear erases only when there is a tracker, and this band was set by hand without Track, so
    // one is supplied.
    band.tracker = std::make_unique<CBandTracker>(Rect_t(), &widget);
    // Draws the same rectangle once more, and inverting the same dots twice gives the old colours;
    // it also ends the selection and drops the tracker.
    band.Clear(ctx);
    painter.end();
    EXPECT_FALSE(band.IsActive());
    EXPECT_EQ(band.tracker, nullptr);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, before.pixel(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST_F(SelectionBandTest, AnInactiveBandDrawsNothing)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(0x00FFFFFF);
    // The rectangle is not empty and would cover pixels (0, 0) to (10, 10), so only the inactive
    // state keeps the corner checked below white.
    band.rect = Rect_t(0, 0, 40, 40);
    QPainter painter(&image);
    MapperBase screen(4.0f);
    SketchDrawingContext ctx(&painter, &screen);
    band.Draw(ctx);
    band.Clear(ctx);  // no tracker: nothing to erase
    painter.end();
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
