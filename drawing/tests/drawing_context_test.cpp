// The drawing context on real QImages: GDI's pixel rules for points and lines, COLORREF colours,
// the NOT-XOR outlines (twice restores, dashes leave gaps, printing never XORs), bounded pens,
// pictures through the context, and the constructors' mappers and clips.
#include "gui_application.h"

#include <cstring>
#include <limits>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "raziri/dib.h"
#include "raziri/drawing_context.h"
#include "raziri/mapping.h"
#include "raziri/sketch_object.h"
#include "raziri/target.h"

namespace {

// qRgb gives full alpha, and pixel() on a Format_RGB32 image reports full alpha too, so ==
// compares these constants exactly.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);

// Tests that read pixels afterwards keep painter and context in an inner block, so that painting
// has ended by then. The context is declared second and so goes before the painter it draws with.
class DrawingContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }

    static QImage WhiteImage(int w = 40, int h = 30)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(kWhite);
        return image;
    }

    // A background with every pixel different, so that any pixel a primitive leaves changed shows.
    static QImage PatternImage(int w = 60, int h = 50)
    {
        QImage image(w, h, QImage::Format_RGB32);
        // 37 and 53 are odd, so x * 37 and y * 53 do not repeat modulo 256 in images up to 256
        // pixels a side. Pixel (1, 1) is (37, 53, 1).
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb((x * 37) & 0xFF, (y * 53) & 0xFF, (x * y) & 0xFF));
        return image;
    }

    static int CountPixels(const QImage& image, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
};

// The width is divided by the scale, truncated and held within 1 to 255: 9 / 4 = 2.25 gives 2, 3 /
// 4 = 0.75 gives 0 and is raised to 1, and 128 / 0.5 = 256 is cut to 255. Width 5 at scale 0 is
// infinite and gives 255, while the NaN has to end at 1.
TEST_F(DrawingContextTest, PenWidthIsScaledTruncatedAndBounded)
{
    struct Case {
        int width;
        float scale;
        int pen;
    };
    const Case cases[] = {
        {3, 4.0f, 1},       {9, 4.0f, 2},   {3, 0.5f, 6},     {1, 1.0f, 1},
        {0, 1.0f, 1},       {-5, 1.0f, 1},  {128, 0.5f, 255},  // 256 would wrap to 0 in a byte
        {255, 0.001f, 255}, {5, 0.0f, 255}, {0, 0.0f, 1},      // 0 / 0 is NaN
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaledPenWidth(c.width, c.scale), c.pen) << c.width << " / " << c.scale;
}

// A drawing coordinate maps to (value - offset) / scale: 105 - 100 = 5 and 203 - 200 = 3.
TEST_F(DrawingContextTest, WidthOnePointSetsExactlyOnePixelAtTheMappedPlace)
{
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);  // the context draws aliased anyway
        SketchDrawingContext ctx(&painter, Point_t(100, 200), Point_t(0, 0), 1.0f);
        ctx.DrawPoint(105, 203, 1, GETCOL(1));
    }
    EXPECT_EQ(image.pixel(5, 3), kBlack);
    EXPECT_EQ(CountPixels(image, kWhite), 40 * 30 - 1);
}

TEST_F(DrawingContextTest, ColoursComeOutAsTheirPixels)
{
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        // Colour i lands at x = 2i, so index 2 is read at 4 and index 8 at 16. Red and blue are
        // both checked because a COLORREF keeps red in its low byte and a QRgb keeps blue there; a
        // missed swap would exchange them.
        for (unsigned i = 1; i < 9; ++i)
            ctx.DrawPoint(static_cast<int>(i) * 2, 1, 1, GETCOL(i));
    }
    EXPECT_EQ(image.pixel(4, 1), kRed);
    EXPECT_EQ(image.pixel(6, 1), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(8, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(16, 1), qRgb(18, 141, 7));
}

TEST_F(DrawingContextTest, LinesLeaveOutTheirLastPixel)
{
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 4.0f);
        ctx.DrawLine(0, 8, 40, 8, 1, GETCOL(1));  // device (0, 2) to (10, 2)
    }
    // The start pixel is drawn and the end pixel is not, so 0 to 10 sets ten pixels. The count
    // after the loop rules out a second row or a cap beyond either end.
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(image.pixel(x, 2), kBlack) << x;
    EXPECT_EQ(image.pixel(10, 2), kWhite);
    EXPECT_EQ(CountPixels(image, kBlack), 10);
}

TEST_F(DrawingContextTest, HugeStrokeWidthsGiveBoundedPens)
{
    QImage image = WhiteImage(800, 800);
    {
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 0.5f);
        ctx.DrawPoint(200, 200, 200, GETCOL(1));  // 400 device pixels, bounded to 255
    }
    // 200 / 0.5 = 400 puts the dot's centre on row 400, so counting along that row measures its
    // diameter. The limits leave room for a rounded rim; an unbounded pen would give about 400.
    int extent = 0;
    for (int x = 0; x < image.width(); ++x)
        extent += image.pixel(x, 400) == kBlack;
    EXPECT_GE(extent, 250);
    EXPECT_LE(extent, 260);
}

// None of these scales can place a point. The context has to refuse them outright: an infinite
// scale would collapse the coordinates onto the origin, and since pens are never thinner than 1, a
// mark would still appear there.
TEST_F(DrawingContextTest, AScaleThatMapsNothingDrawsNothing)
{
    const float scales[] = {0.0f, -4.0f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (const float scale : scales) {
        QImage image = WhiteImage(200, 200);
        {
            QPainter painter(&image);
            SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), scale);
            ctx.DrawPoint(50, 50, 255, GETCOL(1));
            ctx.DrawLine(0, 0, 100, 100, 255, GETCOL(1));
            Point_t at(10, 10);
            ctx.DrawRect(at, SIZE{100, 100}, 2, GETCOL(2));
        }
        EXPECT_EQ(CountPixels(image, kWhite), 200 * 200) << scale;
    }
}

TEST_F(DrawingContextTest, APointAtTheEndOfTheCoordinateRangeStaysThere)
{
    // Its dot's second pixel lies one past the range: it must not wrap round to the other end
    // and draw a line across the device.
    const int far = std::numeric_limits<int>::max();
    for (const int width : {1, 255}) {
        QImage image = WhiteImage(200, 200);
        {
            QPainter painter(&image);
            SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
            ctx.DrawPoint(far, far, width, GETCOL(1));
            // Here y = 100 lies on the image, so an x that wrapped round would show as a line
            // along that row.
            ctx.DrawPoint(far, 100, width, GETCOL(1));
        }
        EXPECT_EQ(CountPixels(image, kWhite), 200 * 200) << width;
    }
}

// NOT-XOR sets each channel to NOT (screen XOR pen), so a second pass with the same pen cancels
// the first. Under the red of GETCOL(2) a green byte of 53 becomes 202 and then 53 again, while
// red bytes stay unchanged.
TEST_F(DrawingContextTest, NotXorOutlineDrawnTwiceRestoresEveryPixel)
{
    for (int width : {0, 1, 2, 5}) {
        const QImage before = PatternImage();
        QImage image = before;
        {
            QPainter painter(&image);
            SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 0.5f);
            // At scale 0.5 the frame starts at device (12, 8) and measures 160 by 140, so its
            // right and bottom edges fall outside the 60 by 50 image.
            Point_t position(6, 4);
            ctx.DrawRect(position, SIZE{80, 70}, width, GETCOL(2));
            // Without this check an outline that draws nothing would pass as a perfect restore.
            EXPECT_NE(image, before) << width;
            ctx.DrawRect(position, SIZE{80, 70}, width, GETCOL(2));
        }
        EXPECT_EQ(image, before) << "width " << width;
    }
}

// On white, NOT-XOR gives the pen colour itself: NOT (FF XOR FF) = FF for red, NOT (FF XOR 00) =
// 00 for green and blue.
TEST_F(DrawingContextTest, FrameOnWhiteIsRedAndSolidFromWidthTwo)
{
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        Point_t position(5, 5);
        ctx.DrawRect(position, SIZE{20, 15}, 2, GETCOL(2));
    }
    // A corner belongs to two edges. If both painted it, the second NOT-XOR would turn it white
    // again, so the outline must touch it once.
    for (const QPoint corner : {QPoint(5, 5), QPoint(25, 5), QPoint(25, 20), QPoint(5, 20)})
        EXPECT_EQ(image.pixel(corner), kRed) << corner.x() << "," << corner.y();
    for (int x = 5; x <= 25; ++x)
        EXPECT_EQ(image.pixel(x, 5), kRed) << x;
    EXPECT_EQ(image.pixel(15, 12), kWhite);
    EXPECT_EQ(CountPixels(image, kWhite) + CountPixels(image, kRed), 40 * 30);
}

TEST_F(DrawingContextTest, ThinOutlineIsDashedWithGaps)
{
    QImage image = WhiteImage(200, 100);
    {
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        Point_t position(10, 10);
        ctx.DrawRect(position, SIZE{150, 60}, 1, GETCOL(2));
    }
    int red = 0, gaps = 0;
    // The top edge has 151 pixels. The limits ask for more than half in red and some gaps, without
    // fixing where the dash pattern starts.
    for (int x = 10; x <= 160; ++x) {
        red += image.pixel(x, 10) == kRed;
        gaps += image.pixel(x, 10) == kWhite;
    }
    EXPECT_GT(red, 75);
    EXPECT_GT(gaps, 20);
    EXPECT_EQ(CountPixels(image, kWhite) + CountPixels(image, kRed), 200 * 100);
}

TEST_F(DrawingContextTest, HandheldWindowFrameIsRedAndMovesWithoutTrails)
{
    VirtualDisplay window(4.0f);
    // The offset is in drawing units, so 40 / 4 = 10 on the device. The size is given in device
    // pixels and converted: 40 by 30 becomes 160 by 120 drawing units, which the view maps back to
    // 40 by 30.
    window.SetOffset(40, 40, MapperBase::TRANSFORM_NONE, true);
    window.SetSize(40, 30, MapperBase::TRANSFORM_TO_DRAWING, true);
    QImage image = WhiteImage(200, 150);
    QImage afterMove = WhiteImage(200, 150);
    {
        QPainter painter(&image);
        SketchDrawingContext view(&painter, Point_t(0, 0), Point_t(0, 0), 4.0f);
        window.DrawClientWindow(view, true);  // device (10, 10) to (50, 40)
    }
    EXPECT_GT(CountPixels(image, kRed), 80);
    EXPECT_EQ(CountPixels(image, kWhite) + CountPixels(image, kRed), 200 * 150);
    EXPECT_EQ(image.pixel(20, 10), kRed);
    EXPECT_EQ(image.pixel(30, 25), kWhite);
    {
        // Moving over the intact screen erases the old frame: the result is the new frame alone.
        QPainter painter(&image);
        SketchDrawingContext view(&painter, Point_t(0, 0), Point_t(0, 0), 4.0f);
        // The window moves first and is drawn afterwards. The call below passes no old position,
        // so the window itself must still know where it last drew.
        window.SetOffset(200, 120, MapperBase::TRANSFORM_NONE, false);
        window.DrawClientWindow(view, false);
        QPainter fresh(&afterMove);
        SketchDrawingContext freshView(&fresh, Point_t(0, 0), Point_t(0, 0), 4.0f);
        // The copy has the new offset, device (50, 30), and true makes it draw without erasing
        // anything first.
        VirtualDisplay moved(window);
        moved.DrawClientWindow(freshView, true);
    }
    EXPECT_EQ(image, afterMove);
}

// The old frame, (3, 4) to (28, 29), crosses the new one, (20, 20) to (50, 40), at (28, 20) and
// (20, 29). Erasing by NOT-XOR leaves the crossings right, where painting over the old outline
// would spoil the pattern.
TEST_F(DrawingContextTest, DrawRectExErasesTheOldOutlineFirst)
{
    const QImage before = PatternImage();
    QImage onlyNew = before;
    {
        QPainter painter(&onlyNew);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        Point_t position(20, 20);
        ctx.DrawRectEx(position, SIZE{30, 20}, nullptr, nullptr, 1, GETCOL(4));
    }
    QImage moved = before;
    {
        QPainter painter(&moved);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        Point_t oldPosition(3, 4);
        SIZE oldSize{25, 25};
        // Width and colour match the DrawRectEx call below, because NOT-XOR cancels only against
        // the same pen.
        ctx.DrawRect(oldPosition, oldSize, 1, GETCOL(4));
        Point_t position(20, 20);
        ctx.DrawRectEx(position, SIZE{30, 20}, &oldPosition, &oldSize, 1, GETCOL(4));
    }
    EXPECT_NE(onlyNew, before);
    EXPECT_EQ(moved, onlyNew);
}

TEST_F(DrawingContextTest, PrintingContextNeverXors)
{
    // The background has to be black: on white, NOT-XOR and plain red look the same and the test
    // could not tell them apart.
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(kBlack);
    {
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        EXPECT_FALSE(ctx.IsPrinting());
        ctx.SetPrinting(true);
        EXPECT_TRUE(ctx.IsPrinting());
        Point_t position(2, 2);
        ctx.DrawRect(position, SIZE{20, 20}, 3, GETCOL(2));
    }
    // NOT-XOR of red on black would give cyan; a printout shows the colour itself.
    EXPECT_EQ(image.pixel(2, 2), kRed);
    EXPECT_EQ(CountPixels(image, qRgb(0, 255, 255)), 0);
}

// The painter belongs to the caller. Pen, brush and hint are set away from Qt's defaults so that a
// mere reset would fail too, and a composition mode left on XOR would spoil whatever the caller
// draws next.
TEST_F(DrawingContextTest, PrimitivesRestoreThePainter)
{
    QImage image = WhiteImage();
    QPainter painter(&image);
    const QPen pen(QColor(1, 2, 3), 7);
    painter.setPen(pen);
    painter.setBrush(Qt::SolidPattern);
    painter.setRenderHint(QPainter::Antialiasing, true);
    SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
    Point_t position(1, 1);
    ctx.DrawRect(position, SIZE{10, 10}, 1, GETCOL(2));
    ctx.DrawPoint(3, 3, 4, GETCOL(2));
    ctx.DrawLine(3, 3, 9, 9, 1, GETCOL(2));
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush().style(), Qt::SolidPattern);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
}

TEST_F(DrawingContextTest, ClipRegionLimitsDrawing)
{
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        // RGN_COPY replaces the clip with x = 0 to 9, so 10 is the first column left out. RGN_OR
        // then adds x = 20 to 29, and the columns between stay clipped.
        ctx.AddClipRegion(QRegion(0, 0, 10, 30), RGN_COPY);
        ctx.DrawLine(0, 5, 30, 5, 1, GETCOL(1));
        ctx.AddClipRegion(QRegion(20, 0, 10, 30), RGN_OR);
        ctx.DrawLine(0, 7, 30, 7, 1, GETCOL(1));
    }
    EXPECT_EQ(image.pixel(9, 5), kBlack);
    EXPECT_EQ(image.pixel(10, 5), kWhite);
    EXPECT_EQ(image.pixel(15, 7), kWhite);
    EXPECT_EQ(image.pixel(25, 7), kBlack);
}

// A context built from a clip alone has no painter, so each primitive has to do nothing, yet the
// clip can be read back.
TEST_F(DrawingContextTest, ContextWithoutDeviceDrawsNothing)
{
    const Rect_t clip(0, 0, 10, 10);
    SketchDrawingContext ctx(&clip);
    ctx.DrawPoint(1, 1, 3, 0);
    ctx.DrawLine(1, 1, 5, 5, 3, 0);
    Point_t position(1, 1);
    ctx.DrawRect(position, SIZE{5, 5}, 1, 0);
    EXPECT_EQ(ctx.GetDC(), nullptr);
    EXPECT_FALSE(ctx.IsPrinting());
    EXPECT_TRUE(ctx.GetClip().EqualRect(&clip));
}

TEST_F(DrawingContextTest, ConstructorsChooseMapperClipAndTarget)
{
    QImage image = WhiteImage();
    QPainter painter(&image);

    SketchDrawingContext plain(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
    EXPECT_TRUE(plain.GetClip().IsRectEmpty());
    Point_t p(17, 9);
    plain.TransformPoint(p, MapperBase::TRANSFORM_TO_DEVICE);
    EXPECT_EQ(p, Point_t(17, 9));

    // The clip is position plus size in drawing units, 10 + 30 = 40 and 20 + 40 = 60; the scale
    // plays no part.
    SketchDrawingContext sized(&painter, Point_t(10, 20), Point_t(30, 40), 2.0f);
    const Rect_t sizedArea(10, 20, 40, 60);
    EXPECT_TRUE(sized.GetClip().EqualRect(&sizedArea));

    MapperBase mapper(Point_t(100, 100), 4.0f);
    // Ten device pixels at scale 4 are 40 drawing units, so the mapper's area runs from 100 to
    // 140.
    mapper.SetSize(10, 10, MapperBase::TRANSFORM_TO_DRAWING);
    SketchDrawingContext fromMapper(&painter, &mapper);
    const Rect_t mapperArea(100, 100, 140, 140);
    EXPECT_TRUE(fromMapper.GetClip().EqualRect(&mapperArea));
    const Rect_t given(1, 2, 3, 4);
    SketchDrawingContext withClip(&painter, &mapper, &given);
    EXPECT_TRUE(withClip.GetClip().EqualRect(&given));

    // Sending contexts carry a handheld; a context made from another on a new device does not,
    // and takes its clip from the copied mapper.
    withClip.GetTarget().SetInterfaceParams(1, 160, false);
    const SketchDrawingContext copy(withClip);
    EXPECT_EQ(copy.GetTarget().GetTargetBPP(), 1);
    EXPECT_TRUE(copy.GetClip().EqualRect(&given));
    // The one-bit target and the given clip are both dropped: the new context starts with a signed
    // 24-bit target.
    const SketchDrawingContext onNewDevice(&painter, withClip);
    EXPECT_EQ(onNewDevice.GetTarget().GetTargetBPP(), 24);
    EXPECT_EQ(onNewDevice.GetTarget().GetTargetMax(), 0x7FFFFFFFu);
    EXPECT_TRUE(onNewDevice.GetTarget().AreTargetCoordsSigned());
    EXPECT_TRUE(onNewDevice.GetClip().EqualRect(&mapperArea));

    // Moving the mapper leaves the clip alone. With the offset at zero, 8 / 4 = 2; the old offset
    // of 100 would give -23.
    withClip.SetMapperOffset(Point_t(0, 0));
    EXPECT_TRUE(withClip.GetClip().EqualRect(&given));
    Point_t q(8, 8);
    withClip.TransformPoint(q, MapperBase::TRANSFORM_TO_DEVICE);
    EXPECT_EQ(q, Point_t(2, 2));
}

// A picture of four coloured pixels, for drawing through the context.
class FourPixelPicture : public CSketchBitmapObject {
public:
    FourPixelPicture() : dib(AllocateDIB(PackedDIBSize(2, 2, 24)))
    {
        FillDIBHeader(2, 2, 24, DIBBytes(dib.get()));
        uint8_t* rows = DIBPixelData(dib.get());
        // Two pixels of three bytes are padded from 6 to 8, because DIB rows start on four-byte
        // boundaries. The second copy therefore steps by rowSize, not by sizeof bottom.
        const uint64_t rowSize = DIBRowSize(2, 24);
        // Stored bottom-up, blue-green-red: bottom row green, blue; top row red, black.
        const uint8_t bottom[] = {0, 255, 0, 255, 0, 0};
        const uint8_t top[] = {0, 0, 255, 0, 0, 0};
        std::memcpy(rows, bottom, sizeof bottom);
        std::memcpy(rows + rowSize, top, sizeof top);
    }

    uint32_t Draw(SketchDrawingContext&) override { return 0; }
    uint32_t Send(SketchDrawingContext&) override { return 1; }
    void SetPosition(Point_t p) override
    {
        m_position = p;
        // The box is built from m_size as it stands, so the tests call SetSize before SetPosition.
        m_boundingRect = Rect_t(p, m_size);
    }
    BITMAPINFO* GetBitmap() override { return dib.get(); }
    // Ratios of whole units only: enough for a test picture.
    void CalculateClipIntersection(const Rect_t& clip, Rect_t* pixels, SIZE*) const override
    {
        Rect_t v;
        v.IntersectRect(&clip, &m_boundingRect);
        const int rx = m_boundingRect.Width() / 2;
        const int ry = m_boundingRect.Height() / 2;
        const int left = (v.left - m_boundingRect.left) / rx;
        const int top = (v.top - m_boundingRect.top) / ry;
        // Rows are counted from the bottom, as the DIB stores them, hence the 2 - top below. A
        // clip of (20, 0, 100, 100) on a 40 by 40 picture at the origin leaves (20, 0, 40, 40): rx
        // = ry = 20, left = 1, top = 0, h = 2, so the pixels are (1, 0, 2, 2).
        const int h = v.Height() / ry;
        *pixels = Rect_t(left, 2 - top - h, left + v.Width() / rx, 2 - top);
    }

    DIBPtr dib;
};

TEST_F(DrawingContextTest, PictureIsStretchedIntoTheMappedDestination)
{
    FourPixelPicture picture;
    picture.SetSize(SIZE{40, 40});
    picture.SetPosition(Point_t(40, 40));
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 4.0f);
        Rect_t destination(40, 40, 80, 80);
        Rect_t source(0, 0, 2, 2);
        ctx.DrawDIB(destination, &picture, source, nullptr);
    }
    // Device (10, 10) to (20, 20), five pixels per picture pixel.
    EXPECT_EQ(image.pixel(10, 10), kRed);
    EXPECT_EQ(image.pixel(19, 10), kBlack);
    // Green is stored first but shows at the bottom left, so the bottom-up rows come out the right
    // way up.
    EXPECT_EQ(image.pixel(10, 19), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(19, 19), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(9, 9), kWhite);
    EXPECT_EQ(image.pixel(20, 20), kWhite);
    EXPECT_EQ(CountPixels(image, kWhite), 40 * 30 - 100);
}

TEST_F(DrawingContextTest, PictureOfZeroSizeOrAtZeroScaleDrawsNothing)
{
    FourPixelPicture picture;
    picture.SetSize(SIZE{0, 40});
    picture.SetPosition(Point_t(4, 4));
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        Rect_t destination(4, 4, 4, 44);
        Rect_t source(0, 0, 2, 2);
        ctx.DrawDIB(destination, &picture, source, nullptr);
        SketchDrawingContext collapsed(&painter, Point_t(0, 0), Point_t(0, 0), 0.0f);
        Rect_t everything(0, 0, 40, 40);
        collapsed.DrawDIB(everything, &picture, source, nullptr);
    }
    EXPECT_EQ(CountPixels(image, kWhite), 40 * 30);
}

TEST_F(DrawingContextTest, ClipNarrowsAPictureToItsVisiblePart)
{
    FourPixelPicture picture;
    picture.SetSize(SIZE{40, 40});
    picture.SetPosition(Point_t(0, 0));
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        const Rect_t clip(20, 0, 100, 100);  // the right half of the picture
        MapperBase oneToOne;
        SketchDrawingContext ctx(&painter, &oneToOne, &clip);
        Rect_t destination(0, 0, 40, 40);
        Rect_t source(0, 0, 2, 2);
        ctx.DrawDIB(destination, &picture, source, nullptr);
    }
    EXPECT_EQ(image.pixel(19, 5), kWhite);
    // Destination and source have to shrink together. Had only the destination been cut, both
    // picture columns would be squeezed into it and this pixel would be red.
    EXPECT_EQ(image.pixel(20, 5), kBlack);
    EXPECT_EQ(image.pixel(39, 25), qRgb(0, 0, 255));
    // The visible part is 20 wide and 40 high, but the image ends after 30 rows.
    EXPECT_EQ(CountPixels(image, kWhite), 40 * 30 - 20 * 30);
}

}  // namespace
