// The embedding item driven by a small container: the extent in drawing units and in HIMETRIC,
// the scroll of the program's own view that asking for it causes, the content picture drawn into
// the container's image (at its own size and scaled), the thumbnail and the aspects.
#include "program_on_pty.h"

#include "platform/embedding.h"
#include "stroke_fixture.h"

#include <QImage>
#include <QPainter>
#include <QScreen>

namespace {

// A container that embeds the drawing: it asks the item for the extent, turns it into pixels of
// its own, and keeps the pictures the item draws for it.
class TestContainer {
public:
    explicit TestContainer(CSketchDoc* doc) : item(doc) {}

    // The extent the item reports, as pixels of a device with the screen's resolution.
    QSize ExtentPixels()
    {
        QSize himetric;
        EXPECT_TRUE(item.OnGetExtent(DVASPECT_CONTENT, himetric));
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
        return QSize(static_cast<int>(std::lround(himetric.width() * dpi / kHimetricPerInch)),
                     static_cast<int>(std::lround(himetric.height() * dpi / kHimetricPerInch)));
    }

    // The picture of an aspect on a grey page of the given size; drawn tells what the item said.
    QImage Draw(QSize pixels, DVASPECT aspect, bool* drawn = nullptr)
    {
        QImage page(pixels, QImage::Format_RGB32);
        page.fill(kPage);
        QPainter painter(&page);
        QSize size = pixels;
        const bool result = item.OnDrawEx(&painter, aspect, size);
        if (drawn)
            *drawn = result;
        return page;
    }

    static constexpr QRgb kPage = 0xFF808080;
    CSketchSrvrItem item;
};

class Embedding : public ProgramOnPty {
protected:
    Rect_t Bounds()
    {
        Rect_t bounds;
        doc->GetBounds(&bounds);
        return bounds;
    }

    Rect_t Extent(const CSketchSrvrItem& item)
    {
        Rect_t extent;
        item.GetExtentRect(&extent);
        return extent;
    }

    // A red stroke along y 400 and a black one along y 800, both from x 400 to 800.
    void DrawTwoStrokes()
    {
        AddStroke(*doc->GetImage(), {Point_t(400, 400), Point_t(800, 400)}, 4, RGB(255, 0, 0));
        AddStroke(*doc->GetImage(), {Point_t(400, 800), Point_t(800, 800)}, 4, RGB(0, 0, 0));
    }
};

TEST_F(Embedding, EmptyDrawingHasTheDefaultExtentReportedInHimetric)
{
    TestContainer container(doc);
    EXPECT_TRUE(Extent(container.item).EqualRect(&CSketchSrvrItem::kEmptyExtent));
    EXPECT_EQ(container.item.Size(), (SIZE{2560, 1920}));

    QSize himetric;
    ASSERT_TRUE(container.item.OnGetExtent(DVASPECT_CONTENT, himetric));
    // 640 x 480 screen pixels at the view's scale 4.0, through the screen's resolution.
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    EXPECT_EQ(himetric,
              QSize(static_cast<int>(std::lround(640 * 2540 / dpi)), static_cast<int>(std::lround(480 * 2540 / dpi))));
    EXPECT_EQ(container.ExtentPixels(), QSize(640, 480));
}

TEST_F(Embedding, ExtentIsTheBoundsOnlyWhileTheyLieInsideTheSizeAtCreation)
{
    // Made with strokes away from the origin: the remembered size does not hold the bounds, so
    // the extent is that size at the origin.
    DrawTwoStrokes();
    const Rect_t bounds = Bounds();
    CSketchSrvrItem away(doc);
    EXPECT_EQ(away.Size(), (SIZE{bounds.Width(), bounds.Height()}));
    const Rect_t atOrigin(0, 0, bounds.Width(), bounds.Height());
    EXPECT_TRUE(Extent(away).EqualRect(&atOrigin));

    // Made while the drawing was empty: the bounds lie inside 2560 x 1920 and are the extent.
    doc->GetImage()->DeleteAll(0xFFFF);
    CSketchSrvrItem fromEmpty(doc);
    DrawTwoStrokes();
    EXPECT_TRUE(Extent(fromEmpty).EqualRect(&bounds));
    // A drawing that grows past the remembered size is shown within it.
    AddStroke(*doc->GetImage(), {Point_t(3000, 100), Point_t(3100, 100)}, 4, RGB(0, 0, 0));
    EXPECT_TRUE(Extent(fromEmpty).EqualRect(&CSketchSrvrItem::kEmptyExtent));
}

TEST_F(Embedding, AskingForTheExtentOrThePictureScrollsTheViewToTheExtent)
{
    TestContainer container(doc);
    DrawTwoStrokes();
    const Rect_t bounds = Bounds();
    const std::function<void()> asks[] = {
        [&] { container.ExtentPixels(); },
        [&] { container.Draw(QSize(200, 200), DVASPECT_CONTENT); },
    };
    for (const auto& ask : asks) {
        view->m_viewMapper.SetOffset(Point_t(1000, 1200), MapperBase::TRANSFORM_NONE);
        ask();
        EXPECT_EQ(view->m_viewMapper.GetOffset(), bounds.TopLeft());
    }
}

TEST_F(Embedding, ContentPictureShowsTheExtentAsTheViewDoesAtAnySize)
{
    TestContainer container(doc);
    DrawTwoStrokes();
    const Rect_t bounds = Bounds();
    const QSize pixels = container.ExtentPixels();
    ASSERT_EQ(pixels, QSize((bounds.Width() + 3) / 4, (bounds.Height() + 3) / 4));

    // The red stroke's row, the white gap between the strokes and the black stroke's row, in
    // screen pixels from the extent's top-left.
    const int x = (600 - bounds.left) / 4;
    const int red = (400 - bounds.top) / 4;
    const int gap = (600 - bounds.top) / 4;
    const int black = (800 - bounds.top) / 4;
    for (int zoom : {1, 2}) {
        bool drawn = false;
        const QImage page = container.Draw(pixels * zoom, DVASPECT_CONTENT, &drawn);
        EXPECT_TRUE(drawn);
        EXPECT_EQ(page.pixel(x * zoom, red * zoom), qRgb(255, 0, 0)) << zoom;
        EXPECT_EQ(page.pixel(x * zoom, gap * zoom), qRgb(255, 255, 255)) << zoom;
        EXPECT_EQ(page.pixel(x * zoom, black * zoom), qRgb(0, 0, 0)) << zoom;
        // The whole page is the extent: nothing of the container's grey is left.
        EXPECT_NE(page.pixel(page.width() - 1, page.height() - 1), TestContainer::kPage) << zoom;
    }
}

TEST_F(Embedding, ContentPictureLeavesOutTheHandheldsFrame)
{
    TestContainer container(doc);
    StartSession();
    // A black stroke across the handheld's window, so that the extent holds the whole window.
    const Rect_t window = ClientWindow();
    AddStroke(*doc->GetImage(),
              {Point_t(window.left - 100, window.top - 100), Point_t(window.right + 100, window.bottom + 100)}, 4,
              RGB(0, 0, 0));
    const auto redPixels = [](const QImage& image) {
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                red += image.pixel(x, y) == qRgb(255, 0, 0);
        return red;
    };
    // The view's own picture of the same place shows the red frame of the handheld's window.
    const QSize pixels = container.ExtentPixels();
    QImage own(view->viewport()->size(), QImage::Format_RGB32);
    own.fill(Qt::white);
    {
        QPainter painter(&own);
        view->Paint(&painter, false);
    }
    EXPECT_GT(redPixels(own), 0);
    EXPECT_EQ(redPixels(container.Draw(pixels, DVASPECT_CONTENT)), 0);
}

TEST_F(Embedding, ThumbnailFitsTheDrawingIntoItsSide)
{
    TestContainer container(doc);
    bool drawn = false;
    const QImage blank = container.Draw(QSize(160, 160), DVASPECT_THUMBNAIL, &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(blank.pixel(0, 0), TestContainer::kPage);  // nothing to draw

    DrawTwoStrokes();
    const QImage page = container.Draw(QSize(160, 160), DVASPECT_THUMBNAIL, &drawn);
    EXPECT_TRUE(drawn);
    int lowestRed = -1;
    int lowestBlack = -1;
    int rightmost = -1;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            if (pixel == qRgb(255, 0, 0))
                lowestRed = y;
            if (pixel == qRgb(0, 0, 0))
                lowestBlack = y;
            if (pixel != TestContainer::kPage)
                rightmost = std::max(rightmost, x);
        }
    }
    EXPECT_GE(lowestRed, 0);
    EXPECT_LT(lowestRed, 5);
    EXPECT_GT(lowestBlack, 110);
    EXPECT_LT(lowestBlack, CSketchSrvrItem::kThumbnailSide);
    EXPECT_GT(rightmost, 110);
    EXPECT_LT(rightmost, CSketchSrvrItem::kThumbnailSide);
}

TEST_F(Embedding, OnlyContentAndThumbnailAreDrawnAndOnlyContentHasAnExtent)
{
    TestContainer container(doc);
    const struct {
        DVASPECT aspect;
        bool drawn;
        bool extent;
    } cases[] = {
        {DVASPECT_CONTENT, true, true},
        {DVASPECT_THUMBNAIL, true, false},
        {DVASPECT_ICON, false, false},
        {DVASPECT_DOCPRINT, false, false},
    };
    for (const auto& c : cases) {
        bool drawn = !c.drawn;
        container.Draw(QSize(50, 50), c.aspect, &drawn);
        EXPECT_EQ(drawn, c.drawn) << c.aspect;
        QSize size;
        EXPECT_EQ(container.item.OnGetExtent(c.aspect, size), c.extent) << c.aspect;
    }
}

TEST_F(Embedding, StorageHoldsTheDrawingFileAndLoadsItBack)
{
    TestContainer container(doc);
    DrawTwoStrokes();
    const Rect_t bounds = Bounds();
    CMemFile storage;
    container.item.Serialize(storage, true);
    const std::vector<uint8_t>& bytes = storage.Bytes();
    ASSERT_GE(bytes.size(), 4u);
    // A drawing file: its header, then the strokes.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
              (std::vector<uint8_t>{CLIP_HEADER, 0x01, 0x0C, 0x21}));
    EXPECT_GT(bytes.size(), 4u);

    // Loading replaces whatever the drawing holds by the stored one.
    AddStroke(*doc->GetImage(), {Point_t(5000, 5000), Point_t(5100, 5000)}, 4, RGB(0, 0, 0));
    storage.SeekToBegin();
    container.item.Serialize(storage, false);
    EXPECT_TRUE(Bounds().EqualRect(&bounds));
    // And stores the same bytes again.
    CMemFile again;
    container.item.Serialize(again, true);
    EXPECT_EQ(again.Bytes(), bytes);
    const QImage page = container.Draw(container.ExtentPixels(), DVASPECT_CONTENT);
    EXPECT_EQ(page.pixel((600 - bounds.left) / 4, (400 - bounds.top) / 4), qRgb(255, 0, 0));
}

TEST_F(Embedding, TheContainerHearsOfEveryChangeOfTheContent)
{
    TestContainer container(doc);
    int changes = 0;
    container.item.SetChangeHandler([&] { ++changes; });
    DrawTwoStrokes();
    // A clear tells the embedding layer from the main thread's loop.
    doc->ClearDrawing(false, true);
    EXPECT_EQ(changes, 0);
    Settle();
    EXPECT_EQ(changes, 1);
    {
        // An item that has gone hears nothing, and the others still do.
        TestContainer gone(doc);
        gone.item.SetChangeHandler([&] { ADD_FAILURE() << "a gone item was told"; });
    }
    doc->ClearDrawing(false, true);
    Settle();
    EXPECT_EQ(changes, 2);
}

TEST(EmbeddingHimetric, PixelsThroughTheResolution)
{
    const struct {
        QSize pixels;
        double dpi;
        QSize himetric;
    } cases[] = {
        {QSize(96, 48), 96, QSize(2540, 1270)}, {QSize(640, 480), 96, QSize(16933, 12700)},
        {QSize(1, 1), 72, QSize(35, 35)},       {QSize(0, 0), 96, QSize(0, 0)},
        {QSize(10, 10), 0, QSize(0, 0)},  // no resolution: no size rather than a division by zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(PixelsToHimetric(c.pixels, c.dpi), c.himetric) << c.pixels.width() << " at " << c.dpi;
}

}  // namespace
