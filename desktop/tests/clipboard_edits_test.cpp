// The drawing edits of cut, copy and placing pasted material, on real drawings and real bitmaps.
#include "clipboard/clipboardedits.h"
#include "widget_test_support.h"

#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/sketch_dib.h>
#include <raziri/sketch_object.h>

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Each test gets a new drawing, which the helpers fill and the edits change. Results are read back
// as rendered pixels or as bounds, so the tests do not depend on how an edit splits or moves the
// objects inside.
class ClipboardEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        drawing.reset(CRaziriApp::GetNewImage());
        ASSERT_NE(drawing, nullptr);
    }

    // A black stroke of width 4 through the points (drawing units), in the foreground.
    void AddStroke(std::initializer_list<Point_t> points)
    {
        // Each point is created with the one before it, null for the first, and this joins them
        // into one stroke. The order of the list is therefore the order along the line.
        CSketchObject* prev = nullptr;
        for (const Point_t p : points) {
            CLinkedPoint* point = CreateSketchPoint(4, prev);
            point->SetPosition(p);
            point->SetGroup(OBJGROUP_POINT);
            point->SetColor(RGB(0, 0, 0));
            drawing->AddAtTail(point);
            prev = point;
        }
        drawing->CloseLastObject();
    }

    // A red picture of w x h pixels covering area, in the background.
    void AddPicture(const Rect_t& area, int w = 4, int h = 4)
    {
        QImage red(w, h, QImage::Format_RGB32);
        red.fill(Qt::red);
        // The few pixels are stretched over the area, so a tiny source gives a solid red block. A
        // failed assertion here leaves only this helper; the test that called it goes on.
        ASSERT_NE(PlacePastedPicture(*drawing, ImageToPackedDIB(red, 24), area), nullptr);
    }

    static int CountPixels(const QImage& image, QRgb colour)
    {
        // Adds 0 or 1 for each pixel. The match is exact, so a blended edge pixel counts for
        // neither colour.
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }

    std::unique_ptr<LayeredImage> drawing;
};

TEST_F(ClipboardEdits, TheCopiedRectangleIsTheBandsInsideWhicheverWayItWasDrawn)
{
    // One unit in from each side of (10, 20)-(110, 80). The second rectangle is drawn backwards in
    // both directions, the third only from bottom to top.
    const Rect_t inner(11, 21, 109, 79);
    for (const Rect_t tracker : {Rect_t(10, 20, 110, 80), Rect_t(110, 80, 10, 20), Rect_t(10, 80, 110, 20)}) {
        const Rect_t r = CopiedScreenRect(tracker);
        EXPECT_TRUE(r.EqualRect(&inner)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST_F(ClipboardEdits, TheBitmapShowsTheSelectedLayersObjectsAtTheViewsZoomOnWhite)
{
    // The view scrolled to (400, 400); the band's inside covers screen (25, 25)-(75, 75), that is
    // drawing (500, 500)-(700, 700). A stroke crosses it, a picture fills its left half.
    AddStroke({Point_t(500, 600), Point_t(700, 600)});
    AddPicture(Rect_t(500, 500, 600, 700));
    // A drawing coordinate is the origin plus the zoom times the screen coordinate: 400 + 4 x 25 =
    // 500 and 400 + 4 x 75 = 700. The two rectangles below name the same region and must be
    // changed together.
    const MapperBase viewMapper(Point_t(400, 400), 4.0f);
    const Rect_t screen(25, 25, 75, 75);
    const Rect_t area(500, 500, 700, 700);

    const QImage foreground = RenderSelectionBitmap(*drawing, viewMapper, screen, area, LAYER_FOREGROUND);
    ASSERT_EQ(foreground.size(), QSize(50, 50));
    // Pixel (10, 25) stands for drawing (500 + 4 x 10, 500 + 4 x 25) = (540, 600), which is on the
    // stroke.
    EXPECT_EQ(foreground.pixel(10, 25), qRgb(0, 0, 0)) << "the stroke, at a quarter of its drawing units";
    EXPECT_EQ(foreground.pixel(10, 10), qRgb(255, 255, 255)) << "no picture in the foreground";
    EXPECT_EQ(CountPixels(foreground, qRgb(255, 0, 0)), 0);

    const QImage background = RenderSelectionBitmap(*drawing, viewMapper, screen, area, LAYER_BACKGROUND);
    EXPECT_EQ(background.pixel(10, 10), qRgb(255, 0, 0));
    // Pixel (40, 10) is drawing (660, 540), right of the picture's edge at 600, so the white
    // ground has to show.
    EXPECT_EQ(background.pixel(40, 10), qRgb(255, 255, 255));
    EXPECT_EQ(CountPixels(background, qRgb(0, 0, 0)), 0);

    const QImage all = RenderSelectionBitmap(*drawing, viewMapper, screen, area, LAYER_ALL);
    EXPECT_EQ(all.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(all.pixel(40, 25), qRgb(0, 0, 0));

    // Left and right are both 5: a rectangle without width gives a null image.
    EXPECT_TRUE(RenderSelectionBitmap(*drawing, viewMapper, Rect_t(5, 5, 5, 9), area, LAYER_ALL).isNull());
}

TEST_F(ClipboardEdits, CutTakesTheAreaOutOfTheCurrentLayerOnly)
{
    AddStroke({Point_t(0, 100), Point_t(1000, 100)});
    AddPicture(Rect_t(0, 0, 1000, 200), 10, 2);
    // The cut area lies over the picture too, so only the layer argument keeps the picture whole.
    CutSelection(*drawing, Rect_t(400, 0, 600, 300), LAYER_FOREGROUND);

    // At zoom 1 from (0, 0) pixels and drawing units are the same, so x = 200, 500 and 800 fall
    // left of, inside and right of the cut from 400 to 600.
    const MapperBase identity(Point_t(0, 0), 1.0f);
    const QImage after =
        RenderSelectionBitmap(*drawing, identity, Rect_t(0, 0, 1000, 200), Rect_t(0, 0, 1000, 200), LAYER_ALL);
    EXPECT_EQ(after.pixel(200, 100), qRgb(0, 0, 0)) << "the stroke left of the cut stays";
    EXPECT_EQ(after.pixel(500, 100), qRgb(255, 0, 0)) << "the stroke is gone inside; the picture shows through";
    EXPECT_EQ(after.pixel(800, 100), qRgb(0, 0, 0)) << "the stroke right of the cut stays";
}

TEST_F(ClipboardEdits, APastedBitmapIsPlacedWhereItsOutlineWasDroppedAtTheViewsZoom)
{
    // 100 x 100 pixels dropped at screen (30, 40) in a view scrolled to (2000, 1000).
    const MapperBase viewMapper(Point_t(2000, 1000), 4.0f);
    Rect_t drop(30, 40, 130, 140);
    // Rewrites the rectangle in place: 2000 + 4 x 30 = 2120 and 1000 + 4 x 40 = 1160 for the
    // corner, and 100 pixels become 400 units each way.
    viewMapper.TransformRect(drop, MapperBase::TRANSFORM_TO_DRAWING);
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    CSketchObject* placed = PlacePastedPicture(*drawing, ImageToPackedDIB(picture, 24), drop);
    ASSERT_NE(placed, nullptr);
    Rect_t bounds;
    drawing->GetBounds(&bounds);
    const Rect_t expected(2120, 1160, 2520, 1560);
    EXPECT_TRUE(bounds.EqualRect(&expected))
        << bounds.left << "," << bounds.top << "," << bounds.right << "," << bounds.bottom;
    EXPECT_EQ(placed->GetGroup(), OBJGROUP_BITMAP);

    // A DIB that is no picture adds nothing.
    EXPECT_EQ(PlacePastedPicture(*drawing, AllocateDIB(8), drop), nullptr);
    EXPECT_EQ(PlacePastedPicture(*drawing, nullptr, drop), nullptr);
}

TEST_F(ClipboardEdits, APastedDrawingLandsWithItsRecordedOriginAtTheDropPoint)
{
    // The replay put a stroke recorded from (0, 0) to (200, 100) at the view's offset (1000, 800).
    const Point_t viewOffset(1000, 800);
    std::unique_ptr<LayeredImage> pasted(CRaziriApp::GetNewImage());
    // The helpers write to the fixture's drawing, so the two images trade places while the pasted
    // one is filled, and trade back before the document gets its own stroke.
    std::swap(pasted, drawing);
    AddStroke({Point_t(1000, 800), Point_t(1200, 900)});
    AddPicture(Rect_t(1000, 800, 1100, 900));
    std::swap(pasted, drawing);
    AddStroke({Point_t(0, 0), Point_t(10, 10)});  // the document's own

    Rect_t before;
    // Taken before the paste, because placing the objects empties this image.
    pasted->GetBounds(&before);
    PlacePastedDrawing(*drawing, *pasted, Rect_t(3000, 2000, 3200, 2100), viewOffset, LAYER_ALL);
    Rect_t pastedBounds;
    pasted->GetBounds(&pastedBounds);
    EXPECT_TRUE(pastedBounds.IsRectNull()) << "every object moved into the document";
    Rect_t bounds;
    // The document's own stroke ends near (10, 10), so the right and bottom edges belong to the
    // pasted objects. The left and top edges would not show the move.
    drawing->GetBounds(&bounds);
    // Moved by the drop point less the view's offset: (2000, 1200).
    EXPECT_EQ(bounds.right, before.right + 2000);
    EXPECT_EQ(bounds.bottom, before.bottom + 1200);
    const MapperBase identity(Point_t(0, 0), 1.0f);
    // The picture moved from (1000, 800) to (3000, 2000). The area starts there as well, so pixel
    // (50, 50) is drawing (3050, 2050), the middle of the picture.
    const QImage image = RenderSelectionBitmap(*drawing, identity, Rect_t(0, 0, 200, 100),
                                               Rect_t(3000, 2000, 3200, 2100), LAYER_BACKGROUND);
    EXPECT_EQ(image.pixel(50, 50), qRgb(255, 0, 0)) << "the picture went to the background";
}

}  // namespace
