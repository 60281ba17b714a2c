// Tests of the cut by a rectangle: segment crossings, the clip of a segment against a closed rectangle,
// and the cuts of strokes and single objects.
#include "raziri/cut.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QObject>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "raziri/applier.h"
#include "raziri/dib.h"
#include "raziri/drawing_context.h"
#include "raziri/parsed_object.h"
#include "raziri/raziri_app.h"
#include "raziri/results.h"
#include "raziri/sketch_dib.h"
#include "raziri/sketch_object.h"
#include "wire_recording.h"

// Found by gtest through the argument's (global) namespace.
static void PrintTo(const Point_t& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

// Nearly all cuts and clips here use this rectangle, whose four sides follow as segments. Its
// edges count as inside for strokes, so a vertex at x = 10 or x = 20 belongs to it.
const Rect_t kR(10, 10, 20, 20);
const Segment_t kLeft(10, 10, 10, 20);
const Segment_t kTop(10, 10, 20, 10);
const Segment_t kRight(20, 10, 20, 20);
const Segment_t kBottom(10, 20, 20, 20);

struct CrossingCase {
    const char* what;
    Segment_t segment;
    Segment_t edge;
    // Empty when the two segments have no single crossing point, which includes running along the
    // edge.
    std::optional<Point_t> crossing;
};

TEST(SegmentIntersect, CrossingsAreExactAndTruncatedTowardZero)
{
    // The fractions decide several cases. The slanted line reaches x = 20 at y = 12 + 6 * 20 / 30
    // = 16 exactly, while the steep one meets y = 10 at x = 12.67 and y = 20 at x = 13.33,
    // truncated to 12 and 13. Parallel segments give no crossing even when they overlap, but a
    // segment shrunk to a point on the edge does.
    const CrossingCase cases[] = {
        {"horizontal through the left edge", {0, 15, 30, 15}, kLeft, Point_t(10, 15)},
        {"slanted through the right edge", {0, 12, 30, 18}, kRight, Point_t(20, 16)},
        {"steep through the top edge", {12, 0, 14, 30}, kTop, Point_t(12, 10)},
        {"steep through the bottom edge", {12, 0, 14, 30}, kBottom, Point_t(13, 20)},
        {"diagonal through a corner", {0, 0, 30, 30}, kTop, Point_t(10, 10)},
        {"ending on the edge", {0, 15, 10, 15}, kLeft, Point_t(10, 15)},
        {"starting on the edge", {10, 15, 0, 15}, kLeft, Point_t(10, 15)},
        {"stopping short of the edge", {0, 15, 9, 15}, kLeft, std::nullopt},
        {"missing the edge's extent", {0, 25, 30, 25}, kLeft, std::nullopt},
        {"running along the edge", {0, 10, 30, 10}, kTop, std::nullopt},
        {"parallel to the edge", {0, 5, 30, 5}, kTop, std::nullopt},
        {"a point on the edge", {10, 12, 10, 12}, kLeft, Point_t(10, 12)},
        {"a point off the edge", {11, 12, 11, 12}, kLeft, std::nullopt},
        // y = -0.5 at x = 0: toward zero gives 0, not -1.
        {"negative fraction", {-30, -1, 30, 0}, {0, -10, 0, 10}, Point_t(0, 0)},
        {"16-bit edge values", {0, 15, 30, 15}, {int16_t(10), int16_t(10), int16_t(10), int16_t(20)}, Point_t(10, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A value no case expects as a crossing, so the last check can tell whether out was
        // written when Intersect returned false.
        Point_t out(-7, -7);
        const bool crossed = c.segment.Intersect(c.edge, out);
        ASSERT_EQ(crossed, c.crossing.has_value());
        EXPECT_EQ(out, c.crossing.value_or(Point_t(-7, -7)));  // untouched when there is no crossing
    }
}

TEST(SegmentIntersect, HugeCoordinatesDoNotOverflow)
{
    // The two diagonals of the full 32-bit range. Their coordinate differences are 4294967295, and
    // a product of two such differences doesn't fit in a signed 64-bit integer. They cross at
    // (-0.5, -0.5), which truncates to (0, 0).
    const Segment_t s(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    const Segment_t edge(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN);
    Point_t out;
    ASSERT_TRUE(s.Intersect(edge, out));
    EXPECT_EQ(out, Point_t(0, 0));
}

TEST(SegmentIntersect, SixteenBitConstructorSignExtends)
{
    // -5 has the bit pattern FFFB; widened without its sign it would become 65531. -32768 checks
    // the lowest 16-bit value.
    const Segment_t s(int16_t(-5), int16_t(-1), int16_t(3), int16_t(-32768));
    EXPECT_EQ(s.GetStart(), Point_t(-5, -1));
    EXPECT_EQ(s.GetEnd(), Point_t(3, -32768));
}

struct ClipCase {
    const char* what;
    Point_t from;
    Point_t to;
    // The entry and exit points follow the direction of travel, and the two flags tell whether
    // from and to themselves lie in the closed rectangle. Empty when the segment misses it.
    std::optional<SegmentClip> clip;
};

TEST(ClipSegmentToRect, ClosedRectangle)
{
    // Swapping the ends swaps entry and exit. A segment that only touches gives the same point
    // twice: x + y = 20 meets the corner (10, 10), while x + y = 19 passes outside and gives
    // nothing. Leaving outward from (10, 15) also gives one point, but with fromInside set,
    // because a vertex on the edge counts as inside.
    const ClipCase cases[] = {
        {"through, left to right", {0, 15}, {30, 15}, SegmentClip{{10, 15}, {20, 15}, false, false}},
        {"through, right to left", {30, 15}, {0, 15}, SegmentClip{{20, 15}, {10, 15}, false, false}},
        {"slanted", {0, 12}, {30, 18}, SegmentClip{{10, 14}, {20, 16}, false, false}},
        {"steep", {12, 0}, {14, 30}, SegmentClip{{12, 10}, {13, 20}, false, false}},
        {"along the top edge", {0, 10}, {30, 10}, SegmentClip{{10, 10}, {20, 10}, false, false}},
        {"through two corners", {0, 0}, {30, 30}, SegmentClip{{10, 10}, {20, 20}, false, false}},
        {"touching one corner", {0, 20}, {20, 0}, SegmentClip{{10, 10}, {10, 10}, false, false}},
        {"leaving from inside", {15, 15}, {30, 15}, SegmentClip{{15, 15}, {20, 15}, true, false}},
        {"entering and stopping inside", {0, 15}, {15, 15}, SegmentClip{{10, 15}, {15, 15}, false, true}},
        {"from a vertex on the edge inward", {10, 15}, {15, 15}, SegmentClip{{10, 15}, {15, 15}, true, true}},
        {"from a vertex on the edge outward", {10, 15}, {0, 15}, SegmentClip{{10, 15}, {10, 15}, true, false}},
        {"wholly inside", {11, 11}, {19, 19}, SegmentClip{{11, 11}, {19, 19}, true, true}},
        {"a point inside", {12, 12}, {12, 12}, SegmentClip{{12, 12}, {12, 12}, true, true}},
        {"missing", {0, 0}, {5, 30}, std::nullopt},
        {"passing a corner outside", {0, 19}, {19, 0}, std::nullopt},
        {"a point outside", {0, 0}, {0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto clip = ClipSegmentToRect(c.from, c.to, kR);
        ASSERT_EQ(clip.has_value(), c.clip.has_value());
        // Both being empty is a pass, and there is nothing left to compare.
        if (!clip)
            continue;
        EXPECT_EQ(clip->entry, c.clip->entry);
        EXPECT_EQ(clip->exit, c.clip->exit);
        EXPECT_EQ(clip->fromInside, c.clip->fromInside);
        EXPECT_EQ(clip->toInside, c.clip->toInside);
    }
}

using Points = std::vector<Point_t>;

// ---- Strokes -------------------------------------------------------------------------------------------------

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr uint8_t kWidth = 3;

// A finished stroke as a layer closes one: a chain of vertices wrapped in a ParsedStroke. The test owns
// the old vertices; the cut's pieces and their new vertices are collected and freed by Cut.
struct Stroke {
    // Builds the chain front to back, each new vertex linked to the one before through prev.
    // points must not be empty, because the wrapper is made from the first vertex once the chain
    // is complete.
    explicit Stroke(const std::vector<Point_t>& points)
    {
        CSketchObject* prev = nullptr;
        for (Point_t p : points) {
            std::unique_ptr<CLinkedPoint> v(CreateSketchPoint(kWidth, prev));
            v->SetPosition(p);
            v->SetColor(kRed);
            v->SetGroup(OBJGROUP_POINT);
            prev = v.get();
            vertices.push_back(std::move(v));
        }
        parsed = std::make_unique<ParsedStroke>(vertices.front().get());
    }
    // Compares addresses, not positions, so a new vertex at the place of an old one isn't taken
    // for the old one.
    bool Owns(const CSketchObject* v) const
    {
        return std::any_of(vertices.begin(), vertices.end(), [v](const auto& o) { return o.get() == v; });
    }

    // Declared before parsed, so that the wrapper is destroyed first, while the vertices it refers
    // to still exist.
    std::vector<std::unique_ptr<CSketchObject>> vertices;
    std::unique_ptr<ParsedStroke> parsed;
};

Rect_t Bounds(CSketchObject& o)
{
    Rect_t r;
    o.GetBoundingRect(&r);
    return r;
}

// Cuts r out of the stroke, checks what every cut must give, and returns the pieces' vertex positions.
std::vector<std::vector<Point_t>> Cut(Stroke& stroke, Rect_t r)
{
    // The context gets a pointer to r; taking r by value gives this function its own rectangle to
    // point at for the whole cut.
    SketchDrawingContext ctx(&r);
    std::unique_ptr<ParsedObjectList> result = CutStrokeToRect(*stroke.parsed, ctx);
    EXPECT_TRUE(result);
    if (!result)
        return {};
    stroke.parsed->ReleaseAfterCut();

    std::vector<std::vector<Point_t>> pieces;
    std::vector<std::unique_ptr<CSketchObject>> created;
    for (auto it = result->begin(); it != result->end(); ++it) {
        auto* piece = dynamic_cast<ParsedStroke*>(*it);
        EXPECT_TRUE(piece);
        std::vector<Point_t> points;
        Rect_t all;
        for (CSketchObject* v = piece->GetFirstVertex(); v; v = v->GetNext()) {
            points.push_back(v->GetCoords());
            EXPECT_FALSE(stroke.Owns(v)) << "every vertex of a piece is new";
            EXPECT_EQ(v->GetGroup(), OBJGROUP_POINT);
            EXPECT_EQ(v->GetWidth(), kWidth);
            EXPECT_EQ(v->GetColor(), kRed);
            // A new vertex covers the segment it draws, like any linked vertex.
            if (CSketchObject* u = v->GetPrevious()) {
                Rect_t spanned(
                    std::min(u->GetCoords().x, v->GetCoords().x), std::min(u->GetCoords().y, v->GetCoords().y),
                    std::max(u->GetCoords().x, v->GetCoords().x), std::max(u->GetCoords().y, v->GetCoords().y));
                // The spanned rectangle of a level or upright segment has no height or width of
                // its own; the half pen width on every side gives it its extent.
                spanned.InflateRect(HalfPenWidth(kWidth), HalfPenWidth(kWidth));
                const Rect_t vb = Bounds(*v);
                EXPECT_TRUE(vb.EqualRect(&spanned)) << "vertex rectangle of the segment ending at (" << v->GetCoords().x
                                                    << ", " << v->GetCoords().y << ")";
            }
            // Only takes ownership. The vertex stays alive until Cut returns, so the loop can go
            // on to its next one and the second pass below can walk the chain again.
            created.emplace_back(v);
        }
        for (CSketchObject* v = piece->GetFirstVertex(); v; v = v->GetNext()) {
            const Rect_t vb = Bounds(*v);
            // all starts empty and grows by each vertex's rectangle. A piece of one vertex must
            // therefore have exactly that vertex's rectangle.
            all.UnionRect(&all, &vb);
        }
        const Rect_t pb = Bounds(*piece);
        EXPECT_TRUE(pb.EqualRect(&all)) << "a piece's rectangle is the union of its vertices'";
        pieces.push_back(points);
    }
    for (const auto& v : stroke.vertices)
        EXPECT_EQ(v->GetGroup(), OBJGROUP_DISCARD) << "every old vertex is given up";
    // Deletes the wrappers only. Their vertices belong to created and are freed when it goes out
    // of scope, after this loop.
    for (auto it = result->begin(); it != result->end(); ++it)
        delete *it;
    return pieces;
}

// The pieces a copy of r records of the stroke (through the function object of a copy, at scale
// 1.0 with coordinates unchanged): the points of each trace fragment, which must give the
// stroke's width.
std::vector<Points> CopiedPieces(Stroke& stroke, Rect_t r)
{
    // The area is given as corner and size: for kR that is (10, 10) and (10, 10). With scale 1.0
    // and the zero offset set next, the sent points can be compared directly with stroke
    // coordinates.
    SketchDrawingContext ctx(nullptr, r.TopLeft(), Point_t(r.Width(), r.Height()), 1.0f);
    ctx.SetMapperOffset(Point_t(0, 0));
    SendInsideApplier copy(ctx);
    uint32_t result = 1;
    // Calls the function object on the stroke directly, without a walk, so neither Initialise nor
    // Terminate of a walk is involved.
    const std::vector<uint8_t> sent = RecordMessages([&] { result = copy(*stroke.parsed); });
    EXPECT_EQ(ResultCode(result), 0);
    std::vector<Points> pieces;
    // Walks the bytes message by message; i must land on a message byte each time, so every branch
    // adds the full length of its message: 3 for a start with its width, 8 for a point, 1 for an
    // end.
    for (std::size_t i = 0; i < sent.size();) {
        switch (sent[i]) {
        case CLIP_START_FRAGMENT_TRACE:
            // The upper bound is limited to the end of the data, so a start message cut short
            // fails the comparison instead of reading past the buffer.
            EXPECT_EQ(std::vector<uint8_t>(sent.begin() + i + 1, sent.begin() + std::min(i + 3, sent.size())),
                      (std::vector<uint8_t>{CLIP_SET_LINE_WIDTH, kWidth}));
            pieces.emplace_back();
            i += 3;
            break;
        case CLIP_COORD_POINT:
            EXPECT_FALSE(pieces.empty());
            // A failed EXPECT doesn't stop the function, so this return is needed before back() is
            // called on an empty list or bytes beyond the end are read.
            if (i + 8 > sent.size() || pieces.empty())
                return pieces;
            // The high byte comes first, and the cast brings negative coordinates back: FF F6 is
            // 65526 as a plain number and -10 after it.
            pieces.back().emplace_back(int16_t(sent[i + 1] << 8 | sent[i + 2]),
                                       int16_t(sent[i + 3] << 8 | sent[i + 4]));
            EXPECT_EQ(RGB(sent[i + 5], sent[i + 6], sent[i + 7]), kRed);
            i += 8;
            break;
        case CLIP_END_FRAGMENT_TRACE:
            i += 1;
            break;
        // The length of an unknown message isn't known, so the next one can't be found and parsing
        // ends here.
        default:
            ADD_FAILURE() << "message " << int(sent[i]);
            return pieces;
        }
    }
    return pieces;
}

struct StrokeCase {
    const char* what;
    Points stroke;
    std::vector<Points> pieces;  // what the cut keeps
    std::vector<Points> copied;  // what a copy records: what the cut takes away
};

TEST(CutStrokeToRect, PiecesOutsideTheRectangleAndTheCopysPiecesInside)
{
    // The crossing points belong to both sides: "across" ends its first kept piece at (10, 15),
    // where the copied piece begins. Touching an edge or corner from outside splits the stroke
    // there although nothing is copied, whereas a lone vertex on the edge is taken away. In "in
    // and out twice" the stroke leaves and comes back at (15, 20), so the middle piece starts and
    // ends with that point.
    const StrokeCase cases[] = {
        {"across", {{0, 15}, {30, 15}}, {{{0, 15}, {10, 15}}, {{20, 15}, {30, 15}}}, {{{10, 15}, {20, 15}}}},
        {"down", {{15, 0}, {15, 30}}, {{{15, 0}, {15, 10}}, {{15, 20}, {15, 30}}}, {{{15, 10}, {15, 20}}}},
        {"slanted", {{0, 12}, {30, 18}}, {{{0, 12}, {10, 14}}, {{20, 16}, {30, 18}}}, {{{10, 14}, {20, 16}}}},
        {"along the top edge",
         {{0, 10}, {30, 10}},
         {{{0, 10}, {10, 10}}, {{20, 10}, {30, 10}}},
         {{{10, 10}, {20, 10}}}},
        {"starting inside", {{15, 15}, {30, 15}}, {{{20, 15}, {30, 15}}}, {{{15, 15}, {20, 15}}}},
        {"wholly inside", {{12, 12}, {18, 18}, {15, 11}}, {}, {{{12, 12}, {18, 18}, {15, 11}}}},
        {"one vertex outside", {{0, 0}}, {{{0, 0}}}, {}},
        {"one vertex inside", {{15, 15}}, {}, {{{15, 15}}}},
        {"one vertex on the edge", {{10, 15}}, {}, {{{10, 15}}}},
        {"a vertex on the edge",
         {{0, 15}, {10, 15}, {15, 15}, {30, 15}},
         {{{0, 15}, {10, 15}}, {{20, 15}, {30, 15}}},
         {{{10, 15}, {15, 15}, {20, 15}}}},
        {"touching the edge at a vertex", {{0, 15}, {10, 15}, {0, 18}}, {{{0, 15}, {10, 15}}, {{10, 15}, {0, 18}}}, {}},
        {"touching a corner", {{0, 20}, {20, 0}}, {{{0, 20}, {10, 10}}, {{10, 10}, {20, 0}}}, {}},
        {"steep", {{12, 0}, {14, 30}}, {{{12, 0}, {12, 10}}, {{13, 20}, {14, 30}}}, {{{12, 10}, {13, 20}}}},
        {"through two corners", {{0, 0}, {30, 30}}, {{{0, 0}, {10, 10}}, {{20, 20}, {30, 30}}}, {{{10, 10}, {20, 20}}}},
        {"around and back through",
         {{0, 0}, {30, 0}, {30, 15}, {0, 15}},
         {{{0, 0}, {30, 0}, {30, 15}, {20, 15}}, {{10, 15}, {0, 15}}},
         {{{20, 15}, {10, 15}}}},
        {"in and out twice",
         {{0, 15}, {15, 15}, {15, 30}, {15, 12}, {30, 12}},
         {{{0, 15}, {10, 15}}, {{15, 20}, {15, 30}, {15, 20}}, {{20, 12}, {30, 12}}},
         {{{10, 15}, {15, 15}, {15, 20}}, {{15, 20}, {15, 12}, {20, 12}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The copy and the cut get separate strokes, because the cut marks its old vertices as
        // discarded and would spoil the check that a copy leaves them alone.
        Stroke copied(c.stroke);
        EXPECT_EQ(CopiedPieces(copied, kR), c.copied);
        for (const auto& v : copied.vertices)
            EXPECT_EQ(v->GetGroup(), OBJGROUP_POINT) << "a copy changes nothing";
        Stroke stroke(c.stroke);
        EXPECT_EQ(Cut(stroke, kR), c.pieces);
    }
}

TEST(CutStrokeToRect, CrossingsBelowZeroTruncateTowardZero)
{
    // y = -13.67 at the left edge and -15.33 at the right one.
    Stroke stroke({{-30, -12}, {0, -17}});
    // Rounding down instead would give -14 and -16. The pieces share the slope of the stroke only
    // to within this truncation.
    const std::vector<Points> expected = {{{-30, -12}, {-20, -13}}, {{-10, -15}, {0, -17}}};
    EXPECT_EQ(Cut(stroke, Rect_t(-20, -20, -10, -10)), expected);
}

TEST(CutStrokeToRect, FirstPieceBeginsWithACopyOfTheFirstVertexAndTheStrokeStaysWhole)
{
    // Uses CutStrokeToRect directly instead of Cut, in order to look at the old chain while the
    // pieces still exist.
    Stroke stroke({{0, 15}, {30, 15}});
    Rect_t r = kR;
    SketchDrawingContext ctx(&r);
    const std::unique_ptr<ParsedObjectList> result = CutStrokeToRect(*stroke.parsed, ctx);
    ASSERT_EQ(result->size(), 2u);
    // Pieces are listed in the order of the stroke, so the first one holds its beginning.
    auto* first = dynamic_cast<ParsedStroke*>(*result->begin());
    ASSERT_TRUE(first);
    // The same position but a different object: the piece has its own first vertex, and the old
    // one stays at the head of the old chain.
    EXPECT_NE(first->GetFirstVertex(), stroke.vertices[0].get());
    EXPECT_EQ(first->GetFirstVertex()->GetCoords(), Point_t(0, 15));
    EXPECT_EQ(stroke.parsed->GetFirstVertex(), stroke.vertices[0].get());
    EXPECT_EQ(stroke.vertices[0]->GetNext(), stroke.vertices[1].get()) << "the old chain is whole";
    EXPECT_EQ(stroke.vertices[1]->GetPrevious(), stroke.vertices[0].get());
    std::vector<std::unique_ptr<CSketchObject>> created;
    for (auto it = result->begin(); it != result->end(); ++it) {
        for (CSketchObject* v = static_cast<ParsedStroke*>(*it)->GetFirstVertex(); v; v = v->GetNext())
            created.emplace_back(v);
        // The wrapper goes only after its chain has been read, since the chain is reached through
        // it. The vertices live on in created until the test ends.
        delete *it;
    }
    stroke.parsed->ReleaseAfterCut();
}

// ---- Pictures ---------------------------------------------------------------------------------------------------

// The crops go through the toolkit's processor, which needs a window to belong to.
class PictureCut : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Being static, the parent is made once and lives until the program exits, so it outlasts
        // the tests that rely on the toolkit set up with it.
        static QObject toolkitParent;
        CRaziriApp::InitialiseRaziri(&toolkitParent);
    }
};

struct Band {
    Rect_t bounds;
    // Tells which source pixel the band starts at, so a band with the right bounds but the wrong
    // part of the picture is noticed.
    COLORREF topLeft;  // colour of the band's top-left pixel
};

// A 10 x 10 picture shown at (0, 0) as 100 x 100; each pixel's red is 20 x column, its green 20 x row.
std::vector<Band> CutPicture(Rect_t r)
{
    // Shown at 100 x 100, each pixel covers 10 x 10 units. A band that begins at (60, 30) starts
    // with column 6 and row 3, so its first pixel must be RGB(120, 60, 0).
    QImage image(10, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, qRgb(20 * x, 20 * y, 0));
    const DIBPtr dib = ImageToPackedDIB(image, 24);
    std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(dib.get(), nullptr, false));
    picture->SetPosition(Point_t(0, 0));
    picture->SetSize(SIZE{100, 100});
    ParsedBitmap wrapper(picture.get());

    SketchDrawingContext ctx(&r);
    const std::unique_ptr<ParsedObjectList> result = CutBitmapToRect(wrapper, ctx);
    wrapper.ReleaseAfterCut();
    // The cut only marks the old picture as given up; the unique_ptr above still owns and frees
    // it.
    EXPECT_EQ(picture->GetGroup(), OBJGROUP_DISCARD);

    std::vector<Band> bands;
    for (auto it = result->begin(); it != result->end(); ++it) {
        std::unique_ptr<ParsedBitmap> piece(dynamic_cast<ParsedBitmap*>(*it));
        EXPECT_TRUE(piece);
        if (!piece)
            continue;
        // Wrapper and picture are owned separately. copy is declared later and so destroyed first,
        // after ReleaseAfterCut has run on the wrapper with both still alive.
        std::unique_ptr<CSketchDIB> copy(dynamic_cast<CSketchDIB*>(piece->GetObject()));
        EXPECT_EQ(copy->GetGroup(), OBJGROUP_BITMAP);
        const QRgb c = DIBToImage(copy->GetBitmap()).pixel(0, 0);
        bands.push_back(Band{Bounds(*copy), RGB(static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)), 0)});
        piece->ReleaseAfterCut();
    }
    return bands;
}

// Lives in the same namespace as Band so that comparing two vectors of bands finds it. The vectors
// are compared in order, so the order of the bands is checked too.
bool operator==(const Band& a, const Band& b)
{
    return a.bounds.EqualRect(&b.bounds) && a.topLeft == b.topLeft;
}

// The colour prints with red in its lowest byte: RGB(120, 60, 0) appears as 3c78.
void PrintTo(const Band& b, std::ostream* os)
{
    *os << "(" << b.bounds.left << ", " << b.bounds.top << ", " << b.bounds.right << ", " << b.bounds.bottom
        << ") from #" << std::hex << b.topLeft;
}

TEST_F(PictureCut, BandsAroundTheRectangle)
{
    const struct {
        const char* what;
        Rect_t r;
        std::vector<Band> bands;
    } cases[] = {
        {"a hole in the middle",
         {20, 30, 60, 50},
         {{{0, 0, 100, 30}, RGB(0, 0, 0)},
          {{0, 50, 100, 100}, RGB(0, 100, 0)},
          {{0, 30, 20, 50}, RGB(0, 60, 0)},
          {{60, 30, 100, 50}, RGB(120, 60, 0)}}},
        {"the right half and beyond", {50, -10, 150, 150}, {{{0, 0, 50, 100}, RGB(0, 0, 0)}}},
        {"the whole picture", {-5, -5, 105, 105}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CutPicture(c.r), c.bands);
    }
}

// ---- Other single objects -------------------------------------------------------------------------------------

TEST(CutSingleObjectToRect, RemovedOnlyWhenCoveredWhole)
{
    struct Case {
        const char* what;
        Rect_t r;
        bool removed;
    };
    // A lone pen point of width 3 at (15, 15) covers (13, 13, 17, 17).
    const Case cases[] = {
        {"covered", Rect_t(10, 10, 20, 20), true},
        {"covered exactly", Rect_t(13, 13, 17, 17), true},
        {"half inside", Rect_t(15, 10, 30, 20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The point lives on the stack, so the cut may mark it as discarded but must not delete
        // it.
        CSketchPoint point(3);
        point.SetPosition(Point_t(15, 15));
        point.SetGroup(OBJGROUP_POINT);
        ParsedSingleObject single(&point);
        Rect_t r = c.r;
        SketchDrawingContext ctx(&r);
        const std::unique_ptr<ParsedObjectList> result = CutSingleObjectToRect(single, ctx);
        // The two outcomes differ in the pointer: an empty list means the object is replaced by
        // nothing, while a null result means it stays. A caller must not treat the two alike.
        if (c.removed) {
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->empty());
            EXPECT_EQ(point.GetGroup(), OBJGROUP_DISCARD);
        } else {
            EXPECT_FALSE(result) << "kept whole, in its place";
            EXPECT_EQ(point.GetGroup(), OBJGROUP_POINT);
        }
        single.ReleaseAfterCut();
    }
}

}  // namespace
