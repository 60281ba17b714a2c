// Lines drawn in runs, straight into a QImage's pixels, against the reference of drawing every
// segment on its own through QPainter with the pen GDI makes (one pixel wide: flat ends; wider:
// round ends). One-pixel pens must give exactly the reference's pixels, wherever the segments
// lie; wider pens the same round band, to within pixels on its edge (the tolerance is stated at
// its test).
#include "gui_application.h"

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "model_fixtures.h"
#include "raziri/drawing_context.h"
#include "raziri/layered_image.h"

namespace {

using Polyline = std::vector<Point_t>;

constexpr QRgb kWhite = 0xFFFFFFFFu;

class StrokeRunsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
};

// Strokes of random direction and length whose vertices reach beyond every edge of the area, with
// axis-parallel, diagonal and zero-length segments among them.
std::vector<Polyline> RandomStrokes(unsigned seed, int strokes, QRect area, int maxStep)
{
    std::mt19937 random(seed);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<Polyline> out;
    for (int s = 0; s < strokes; ++s) {
        Polyline line{
            Point_t(uniform(area.left() - 40, area.right() + 40), uniform(area.top() - 40, area.bottom() + 40))};
        const int points = uniform(1, 12);
        for (int i = 0; i < points; ++i) {
            Point_t step(uniform(-maxStep, maxStep), uniform(-maxStep, maxStep));
            switch (uniform(0, 5)) {
            case 0:
                step.y = 0;
                break;
            case 1:
                step.x = 0;
                break;
            case 2:
                step.y = step.x;
                break;
            case 3:
                step = Point_t(0, 0);
                break;
            default:
                break;
            }
            line.push_back(line.back() + step);
        }
        out.push_back(line);
    }
    return out;
}

QPen GdiPen(int width, QRgb colour)
{
    if (width <= 1)
        return QPen(QColor(colour), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    return QPen(QColor(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QImage White(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(kWhite);
    return image;
}

// What a painter is set to before the strokes are drawn.
struct PainterSetUp {
    QRegion clip;
    std::function<void(QPainter&)> more = [](QPainter&) {};
    QImage::Format format = QImage::Format_RGB32;

    void Apply(QPainter& painter) const
    {
        if (!clip.isEmpty())
            painter.setClipRegion(clip);
        more(painter);
    }
};

// Every segment on its own through QPainter.
QImage Reference(QSize size, const std::vector<Polyline>& strokes, int pen, QRgb colour, const PainterSetUp& setUp = {})
{
    QImage image = White(size, setUp.format);
    QPainter painter(&image);
    setUp.Apply(painter);
    painter.setPen(GdiPen(pen, colour));
    for (const Polyline& line : strokes)
        for (size_t i = 1; i < line.size(); ++i)
            painter.drawLine(QPoint(line[i - 1].x, line[i - 1].y), QPoint(line[i].x, line[i].y));
    return image;
}

// The strokes through a context at one device pixel a unit, in one batch.
QImage ThroughContext(QSize size, const std::vector<Polyline>& strokes, int pen, QRgb colour,
                      const PainterSetUp& setUp = {})
{
    QImage image = White(size, setUp.format);
    QPainter painter(&image);
    setUp.Apply(painter);
    SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
    const COLORREF c = RGB(qRed(colour), qGreen(colour), qBlue(colour));
    ctx.BeginBatch();
    for (const Polyline& line : strokes)
        for (size_t i = 1; i < line.size(); ++i)
            ctx.DrawLine(line[i - 1].x, line[i - 1].y, line[i].x, line[i].y, pen, c);
    ctx.EndBatch();
    return image;
}

int CountDifferences(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST_F(StrokeRunsTest, OnePixelPensSetExactlyTheReferencePixels)
{
    const QSize size(200, 150);
    struct Case {
        const char* name;
        QRegion clip;
        int maxStep;
    };
    const Case cases[] = {
        {"no clip, short steps", {}, 6},
        {"no clip, long steps", {}, 160},
        {"clip inside the image", QRegion(30, 20, 90, 70), 25},
        {"clip over the image's corner", QRegion(-20, -10, 100, 90), 25},
        {"clip of two rectangles", QRegion(10, 10, 50, 50) + QRegion(100, 60, 70, 60), 25},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round, ++seed) {
            const auto strokes = RandomStrokes(seed, 30, QRect(QPoint(0, 0), size), c.maxStep);
            const QImage expected = Reference(size, strokes, 1, 0xFF102030u, {c.clip});
            const QImage drawn = ThroughContext(size, strokes, 1, 0xFF102030u, {c.clip});
            ASSERT_EQ(CountDifferences(drawn, expected), 0) << c.name << ", seed " << seed;
        }
    }
}

// The tolerance: Qt builds a round end from Bézier arcs flattened into chords, the runs fill the
// true circle of the pen's diameter, both sampled at pixel centres. They part only where the
// circle and the chords fall on either side of a pixel centre, so every differing pixel lies on
// the band's edge; measured, fewer than 2 in 1000 of the reference's pixels differ, and the test
// allows 5 in 1000.
TEST_F(StrokeRunsTest, WidePensKeepTheirRoundShapeToWithinEdgePixels)
{
    const QSize size(200, 150);
    unsigned seed = 100;
    for (int pen : {2, 3, 4, 5, 6, 8, 10, 11, 16, 25, 40, 100, 255}) {
        int differing = 0;
        int ink = 0;
        for (int round = 0; round < 8; ++round, ++seed) {
            const QRegion clip = round % 2 ? QRegion(25, 15, 140, 110) : QRegion();
            const auto strokes = RandomStrokes(seed, 8, QRect(QPoint(0, 0), size), round < 4 ? 8 : 60);
            const QImage expected = Reference(size, strokes, pen, 0xFF000000u, {clip});
            const QImage drawn = ThroughContext(size, strokes, pen, 0xFF000000u, {clip});
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const bool expectedInk = expected.pixel(x, y) != kWhite;
                    ink += expectedInk;
                    if (drawn.pixel(x, y) == expected.pixel(x, y))
                        continue;
                    ++differing;
                    // An edge pixel has ink and paper beside it in the reference.
                    bool inkBeside = false, paperBeside = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (QRect(QPoint(0, 0), size).contains(x + dx, y + dy))
                                (expected.pixel(x + dx, y + dy) != kWhite ? inkBeside : paperBeside) = true;
                    ASSERT_TRUE(inkBeside && paperBeside) << "pen " << pen << " pixel " << x << "," << y;
                }
            }
        }
        EXPECT_LE(differing, ink / 200) << "pen " << pen << ": " << differing << " of " << ink;
    }
}

// A composition, transform, opacity or pixel format of the painter's own is the painter's to
// draw with: the segments go through it as before, pixel for pixel.
TEST_F(StrokeRunsTest, PaintersWithStatesOfTheirOwnDrawTheSegments)
{
    const QSize size(120, 90);
    struct Case {
        const char* name;
        PainterSetUp setUp;
    };
    const Case cases[] = {
        {"XOR raster operation",
         {{}, [](QPainter& p) { p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); }}},
        {"translation", {{}, [](QPainter& p) { p.translate(3, -2); }}},
        {"half opacity", {{}, [](QPainter& p) { p.setOpacity(0.5); }}},
        {"16-bit pixels", {{}, [](QPainter&) {}, QImage::Format_RGB16}},
    };
    unsigned seed = 300;
    for (const Case& c : cases) {
        for (int pen : {1, 5}) {
            const auto strokes = RandomStrokes(++seed, 20, QRect(QPoint(0, 0), size), 30);
            EXPECT_EQ(ThroughContext(size, strokes, pen, 0xFF3060C0u, c.setUp),
                      Reference(size, strokes, pen, 0xFF3060C0u, c.setUp))
                << c.name << ", pen " << pen;
        }
    }
}

// Within a batch, whatever else reaches the device comes after the lines drawn before it.
TEST_F(StrokeRunsTest, BatchedLinesKeepTheirOrderWithEverythingElse)
{
    const auto draw = [](bool batched) {
        QImage image = White(QSize(50, 40));
        QPainter painter(&image);
        SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
        if (batched)
            ctx.BeginBatch();
        ctx.DrawLine(0, 10, 45, 10, 3, GETCOL(1));
        Point_t position(5, 5);
        ctx.DrawRect(position, SIZE{20, 10}, 1, GETCOL(2));  // NOT-XOR over the line
        ctx.DrawPoint(40, 30, 6, GETCOL(3));
        ctx.GetDC()->fillRect(QRect(30, 0, 5, 40), Qt::blue);  // over the line and the dot
        ctx.DrawLine(0, 20, 45, 20, 1, GETCOL(1));
        if (batched)
            ctx.EndBatch();
        return image;
    };
    const QImage immediate = draw(false);
    EXPECT_EQ(immediate.pixel(32, 10), qRgb(0, 0, 255));
    EXPECT_EQ(immediate.pixel(32, 20), qRgb(0, 0, 0));
    EXPECT_EQ(draw(true), immediate);
}

// The reference for a whole drawing: every point and line the objects draw goes to the painter
// on its own, with the pen GDI makes.
class SegmentBySegment : public SketchDrawingContext {
public:
    SegmentBySegment(QPainter& painter, const MapperBase& mapper)
        : SketchDrawingContext(&painter, &mapper), m_painter(painter)
    {
    }

    void DrawPoint(int x, int y, int width, unsigned colour) override { DrawLine(x, y, x, y, width, colour, true); }
    void DrawLine(int x1, int y1, int x2, int y2, int width, unsigned colour) override
    {
        DrawLine(x1, y1, x2, y2, width, colour, false);
    }

private:
    void DrawLine(int x1, int y1, int x2, int y2, int width, unsigned colour, bool dot)
    {
        Point_t from(x1, y1), to(x2, y2);
        TransformPoint(from, MapperBase::TRANSFORM_TO_DEVICE);
        TransformPoint(to, MapperBase::TRANSFORM_TO_DEVICE);
        if (dot)
            to = from + Point_t(1, 1);
        const QRgb rgb = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
        m_painter.setPen(GdiPen(ScaledPenWidth(width, GetScale()), rgb));
        m_painter.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
    }

    QPainter& m_painter;
};

// The drawing rendered as a view renders it (a mapper of four units a pixel, a clip rectangle on
// the painter), through the objects' own Draw: the pixels of segment-by-segment painting.
TEST_F(StrokeRunsTest, RenderingADrawingGivesThePixelsOfSegmentBySegmentPainting)
{
    std::mt19937 random(7);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    LayeredImage drawing;
    for (int s = 0; s < 300; ++s) {
        Point_t at(uniform(-100, 900), uniform(-100, 700));
        const auto width = static_cast<unsigned char>(uniform(0, 7));  // one pixel at four units
        const COLORREF colour = GETCOL(static_cast<unsigned>(uniform(1, 8)));
        const int points = uniform(1, 40);
        for (int i = 0; i < points; ++i) {
            drawing.AddAtTail(MakePoint(at, i == 0, width, colour));
            at = at + Point_t(uniform(-20, 20), uniform(-20, 20));
        }
        drawing.CloseLastObject();
    }
    const MapperBase mapper(Point_t(37, -53), 4.0f);
    const QRect area(20, 15, 150, 110);
    Rect_t drawingArea(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
    mapper.TransformRect(drawingArea, MapperBase::TRANSFORM_TO_DRAWING);
    const auto render = [&](bool reference) {
        QImage image = White(QSize(200, 150));
        QPainter painter(&image);
        painter.setClipRect(area);
        if (reference) {
            SegmentBySegment ctx(painter, mapper);
            drawing.Render(ctx, drawingArea, LAYER_ALL);
        } else {
            SketchDrawingContext ctx(&painter, &mapper);
            drawing.Render(ctx, drawingArea, LAYER_ALL);
        }
        return image;
    };
    const QImage drawn = render(false);
    EXPECT_GT(CountDifferences(drawn, White(QSize(200, 150))), 1000);
    EXPECT_EQ(CountDifferences(drawn, render(true)), 0);
}

}  // namespace
