// Tests of a layer's cut by a rectangle: strokes and pictures replaced by their pieces, the cut objects
// kept whole for undo, and what the layer draws afterwards.
#include "raziri/layer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QObject>
#include <QPainter>

#include <ostream>
#include <vector>

#include "raziri/dib.h"
#include "raziri/drawing_context.h"
#include "raziri/parsed_object.h"
#include "raziri/raziri_app.h"
#include "raziri/sketch_dib.h"
#include "raziri/sketch_object.h"

// GoogleTest finds this by the type of its argument, so it stands outside the unnamed namespace
// below; failed comparisons of strokes then show coordinates.
static void PrintTo(const Point_t& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

using Points = std::vector<Point_t>;

constexpr unsigned kForeground = 2;
constexpr unsigned kBackground = 1;

class LayerCut : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static so that the parent handed to the toolkit lives until the program ends, beyond the
        // last test.
        static QObject toolkitParent;  // the crops of pictures need the toolkit's processor
        CRaziriApp::InitialiseRaziri(&toolkitParent);
    }
};

// A stroke as the link client hands it over: points that continue a stroke have a predecessor.
void AddStroke(TellgardImage& layer, const Points& points)
{
    CSketchObject* prev = nullptr;
    for (Point_t p : points) {
        // The first point gets a null predecessor and so begins a new stroke; each later one names
        // the point before it.
        CLinkedPoint* point = CreateSketchPoint(1, prev);
        point->SetPosition(p);
        point->SetGroup(OBJGROUP_POINT);
        point->SetColor(RGB(0, 0, 0));
        layer.AddAtTail(point);
        prev = point;
    }
    // Closing turns the open points into one parsed object, which is what LiveStrokes looks for.
    layer.CloseLastObject();
}

std::vector<Points> LiveStrokes(TellgardImage& layer)
{
    // The walk covers the live range only and skips parsed objects that are not strokes, so
    // pictures never show up in the result.
    std::vector<Points> strokes;
    for (auto it = layer.GetFirst(); it != layer.GetEnd(); ++it) {
        auto* stroke = dynamic_cast<ParsedStroke*>(*it);
        if (!stroke)
            continue;
        Points points;
        for (CSketchObject* v = stroke->GetFirstVertex(); v; v = v->GetNext())
            points.push_back(v->GetCoords());
        strokes.push_back(points);
    }
    return strokes;
}

bool AllListed(TellgardImage& layer, OBJECT_GROUP group)
{
    // This walks the list of primitives, not the parsed objects. An empty list gives true, so the
    // tests also check counts or strokes.
    for (auto it = layer.GetFirstObject(); it != layer.GetObjectsEnd(); ++it)
        if ((*it)->GetGroup() != group)
            return false;
    return true;
}

// What the layer's live content draws, at one drawing unit per pixel, on white.
QImage Drawn(TellgardImage& layer, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and InkInside takes every pixel that is not white for
    // ink.
    image.fill(qRgb(255, 255, 255));
    QPainter painter(&image);
    SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(0, 0), 1.0f);
    for (auto it = layer.GetFirst(); it != layer.GetEnd(); ++it)
        (*it)->Draw(ctx);
    // The painter must let go of the image before it is handed back.
    painter.end();
    return image;
}

// Both far edges belong to the rectangle here, and it must lie within the image.
bool InkInside(const QImage& image, const Rect_t& r)
{
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

TEST_F(LayerCut, StrokesAreReplacedByTheirPieces)
{
    TellgardImage layer(kForeground);
    AddStroke(layer, {{0, 15}, {30, 15}});
    AddStroke(layer, {{12, 0}, {14, 30}});   // steep: crosses the top and bottom edges
    AddStroke(layer, {{12, 12}, {18, 18}});  // wholly inside
    AddStroke(layer, {{0, 40}, {30, 40}});   // wholly outside

    Rect_t r(20, 20, 10, 10);
    EXPECT_EQ(layer.CutToRect(r), IMGRES_OK);
    const Rect_t normalised(10, 10, 20, 20);
    EXPECT_TRUE(r.EqualRect(&normalised)) << "normalised in place";

    const std::vector<Points> expected = {
        {{0, 15}, {10, 15}}, {{20, 15}, {30, 15}}, {{12, 0}, {12, 10}}, {{13, 20}, {14, 30}}, {{0, 40}, {30, 40}},
    };
    EXPECT_EQ(LiveStrokes(layer), expected);
    // The cut strokes stay whole beside the pieces' new vertices, and nothing is discarded.
    EXPECT_EQ(layer.GetObjectCount(), 8u + 8u);
    EXPECT_TRUE(AllListed(layer, OBJGROUP_POINT));

    const QImage image = Drawn(layer, 40, 50);
    EXPECT_FALSE(InkInside(image, Rect_t(11, 11, 19, 19)));
    EXPECT_EQ(image.pixel(5, 15), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(25, 15), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(15, 40), qRgb(0, 0, 0));

    // Undone, the cut strokes stand in the pieces' places again; redone, the pieces do.
    EXPECT_EQ(layer.UndoEdit(), IMGRES_OK);
    const std::vector<Points> whole = {
        {{0, 15}, {30, 15}}, {{12, 0}, {14, 30}}, {{12, 12}, {18, 18}}, {{0, 40}, {30, 40}}};
    EXPECT_EQ(LiveStrokes(layer), whole);
    EXPECT_EQ(layer.UndoEdit(), IMGRES_NOTHING_TO_UNDO);
    EXPECT_EQ(layer.RedoEdit(), IMGRES_OK);
    EXPECT_EQ(LiveStrokes(layer), expected);
    EXPECT_EQ(layer.RedoEdit(), IMGRES_NOTHING_TO_REDO);
}

TEST_F(LayerCut, CutPiecesCanBeCutAgain)
{
    TellgardImage layer(kForeground);
    AddStroke(layer, {{0, 15}, {60, 15}});
    Rect_t first(10, 10, 20, 20);
    layer.CutToRect(first);
    Rect_t second(40, 10, 50, 20);
    layer.CutToRect(second);
    const std::vector<Points> expected = {{{0, 15}, {10, 15}}, {{20, 15}, {40, 15}}, {{50, 15}, {60, 15}}};
    EXPECT_EQ(LiveStrokes(layer), expected);
    EXPECT_TRUE(AllListed(layer, OBJGROUP_POINT));
    // Each cut is undone on its own, the later one first.
    layer.UndoEdit();
    EXPECT_EQ(LiveStrokes(layer), (std::vector<Points>{{{0, 15}, {10, 15}}, {{20, 15}, {60, 15}}}));
    layer.UndoEdit();
    EXPECT_EQ(LiveStrokes(layer), (std::vector<Points>{{{0, 15}, {60, 15}}}));
    layer.RedoEdit();
    layer.RedoEdit();
    EXPECT_EQ(LiveStrokes(layer), expected);
}

TEST_F(LayerCut, PicturesLeaveTheBandsAroundTheRectangle)
{
    TellgardImage layer(kBackground);
    QImage grey(10, 10, QImage::Format_RGB32);
    grey.fill(qRgb(100, 100, 100));
    const DIBPtr dib = ImageToPackedDIB(grey, 24);
    CSketchDIB* picture = CreateSketchDIB(dib.get(), nullptr, false);
    picture->SetPosition(Point_t(0, 0));
    picture->SetSize(SIZE{100, 100});
    layer.AddAtTail(picture);

    Rect_t r(20, 30, 60, 50);
    layer.CutToRect(r);
    EXPECT_EQ(layer.GetParsedCount(), 4u);
    EXPECT_EQ(layer.GetObjectCount(), 5u) << "the old picture is kept";
    EXPECT_TRUE(AllListed(layer, OBJGROUP_BITMAP));

    const QImage image = Drawn(layer, 100, 100);
    EXPECT_FALSE(InkInside(image, Rect_t(20, 30, 59, 49)));
    for (const Point_t p : {Point_t(0, 0), Point_t(99, 29), Point_t(0, 99), Point_t(19, 40), Point_t(60, 40)})
        EXPECT_EQ(image.pixel(p.x, p.y), qRgb(100, 100, 100)) << p.x << ", " << p.y;

    layer.UndoEdit();
    ASSERT_EQ(layer.GetParsedCount(), 1u);
    EXPECT_EQ(static_cast<ParsedBitmap*>(*layer.GetFirst())->GetObject(), picture);
    EXPECT_EQ(Drawn(layer, 100, 100).pixel(40, 40), qRgb(100, 100, 100));
}

}  // namespace
