// Drawable primitives: pen rectangles, chain links (unlink, insert, relink), what they draw, and
// the exact link messages a stroke sends through the link's recording.
#include <algorithm>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "raziri/drawing_context.h"
#include "raziri/results.h"
#include "raziri/sketch_object.h"
#include "raziri/target.h"
#include "wire_recording.h"

namespace {

// Takes the edges as left, top, right, bottom, with right and bottom outside the rectangle: a
// point of width 0 at (10, 10) fills 10, 10, 11, 11. On a mismatch the message prints the actual
// edges.
void ExpectRect(CSketchObject& o, int l, int t, int r, int b)
{
    Rect_t out;
    o.GetBoundingRect(&out);
    const Rect_t expected(l, t, r, b);
    EXPECT_TRUE(out.EqualRect(&expected)) << out.left << "," << out.top << "," << out.right << "," << out.bottom;
}

// Builds a vertex the way the tests need it. Width and predecessor go in at creation, so the links
// exist before SetPosition computes the rectangle from both. A predecessor must therefore already
// stand at its own position. The returned pointer owns the vertex, while the links between
// vertices own nothing.
std::unique_ptr<CLinkedPoint> Vertex(int x, int y, unsigned char width = 1, CSketchObject* prev = nullptr,
                                     COLORREF colour = GETCOL(1))
{
    std::unique_ptr<CLinkedPoint> v(CreateSketchPoint(width, prev));
    v->SetPosition(Point_t(x, y));
    v->SetGroup(OBJGROUP_POINT);
    v->SetColor(colour);
    return v;
}

// A context for sends: no device, scale as given, no clip unless one is given.
SketchDrawingContext SendContext(float scale = 1.0f, const Rect_t* clip = nullptr)
{
    const MapperBase mapper(Point_t(0, 0), scale);
    const Rect_t none;
    // Without a clip a default-constructed rectangle is passed, not null, and sending through it
    // leaves nothing out: a vertex at (-500, 20000) still goes onto the wire.
    return SketchDrawingContext(nullptr, &mapper, clip ? clip : &none);
}

TEST(SketchObjectTest, PointRectanglesCoverThePen)
{
    struct Case {
        unsigned char width;
        Rect_t expected;
    };
    // The pen reaches (width + 1) / 2 to each side: 1 and 2 both give 1, 3 gives 2, and 255 gives
    // 128, hence 10 - 128 = -118 and 10 + 128 = 138. Width 0 reaches nowhere, but the rectangle
    // still gets one unit each way so that it isn't empty.
    const Case cases[] = {
        {0, {10, 10, 11, 11}}, {1, {9, 9, 11, 11}},           {2, {9, 9, 11, 11}},
        {3, {8, 8, 12, 12}},   {255, {-118, -118, 138, 138}},
    };
    for (const Case& c : cases) {
        CSketchPoint point(c.width);
        point.SetPosition(Point_t(10, 10));
        ExpectRect(point, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
        // A linked point without a predecessor has no segment to cover, so its rectangle must
        // match that of the plain point.
        CLinkedPoint first(c.width);
        first.SetPosition(Point_t(10, 10));
        ExpectRect(first, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
}

TEST(SketchObjectTest, VertexRectangleCoversItsSegmentWithItsOwnHalfWidth)
{
    // The predecessor's width 9 would reach 5 to each side. The expected 4, 0, 6, 10 shows that
    // just the second vertex's width 2, reaching 1, counts.
    auto a = Vertex(5, 1, 9);
    auto b = Vertex(5, 9, 2, a.get());
    ExpectRect(*b, 4, 0, 6, 10);
    // With width 0 only a side of no extent is widened to one unit: the vertical segment becomes 5
    // to 6 across but keeps 1 to 9 down. The horizontal one below is the mirror case, and it also
    // runs right to left, so the edges have to be sorted.
    auto c = Vertex(5, 1, 9);
    auto d = Vertex(5, 9, 0, c.get());
    ExpectRect(*d, 5, 1, 6, 9);
    auto e = Vertex(20, 30, 0);
    auto f = Vertex(10, 30, 0, e.get());
    ExpectRect(*f, 10, 30, 20, 31);
}

TEST(SketchObjectTest, ConstructionLinksThePredecessorAndSetPreviousRecomputes)
{
    auto a = Vertex(0, 0);
    auto b = Vertex(10, 0, 1, a.get());
    EXPECT_EQ(a->GetNext(), b.get());
    EXPECT_EQ(b->GetPrevious(), a.get());
    ExpectRect(*b, -1, -1, 11, 1);

    // SetPrevious computes the rectangle anew from the vertex's own position (10, 0) and the new
    // predecessor at (10, 50). With a reach of 1 that is 9, -1, 11, 51.
    auto elsewhere = Vertex(10, 50);
    b->SetPrevious(elsewhere.get());
    ExpectRect(*b, 9, -1, 11, 51);
    EXPECT_EQ(a->GetNext(), b.get());  // only b's own link changed

    // SetNext is one-sided: c doesn't learn of b, and b's rectangle stays, since it depends on the
    // predecessor and not on the successor.
    auto c = Vertex(100, 100);
    b->SetNext(c.get());
    ExpectRect(*b, 9, -1, 11, 51);
    EXPECT_EQ(c->GetPrevious(), nullptr);

    // With no predecessor left the rectangle shrinks back to the dot at (10, 0).
    b->SetPrevious(nullptr);
    ExpectRect(*b, 9, -1, 11, 1);
}

// Three vertices at x = 0, 1 and 2, linked a, b, c. Members are initialised in the order they are
// declared, and b and c each read the member before them, so the order must stay.
struct Chain {
    std::unique_ptr<CLinkedPoint> a = Vertex(0, 0);
    std::unique_ptr<CLinkedPoint> b = Vertex(1, 0, 1, a.get());
    std::unique_ptr<CLinkedPoint> c = Vertex(2, 0, 1, b.get());
};

TEST(SketchObjectTest, UnlinkTakesOutOrCuts)
{
    {
        Chain k;
        // Taking b out joins its neighbours to each other, whereas the cut in the next block
        // leaves the chain in two pieces. In both cases b ends up with no links.
        k.b->Unlink(UNLINK_TAKE_OUT);
        EXPECT_EQ(k.a->GetNext(), k.c.get());
        EXPECT_EQ(k.c->GetPrevious(), k.a.get());
        EXPECT_EQ(k.b->GetPrevious(), nullptr);
        EXPECT_EQ(k.b->GetNext(), nullptr);
    }
    {
        Chain k;
        k.b->Unlink(UNLINK_CUT);
        EXPECT_EQ(k.a->GetNext(), nullptr);
        EXPECT_EQ(k.c->GetPrevious(), nullptr);
        EXPECT_EQ(k.b->GetPrevious(), nullptr);
        EXPECT_EQ(k.b->GetNext(), nullptr);
    }
    {
        // The neighbours are repaired only where they still point at the object.
        Chain k;
        auto other = Vertex(9, 9);
        // Now a no longer points at b, although b still names a as its predecessor. Unlink must
        // leave a's new link alone and yet repair c, which does still point at b.
        k.a->SetNext(other.get());
        k.b->Unlink(UNLINK_TAKE_OUT);
        EXPECT_EQ(k.a->GetNext(), other.get());
        EXPECT_EQ(k.c->GetPrevious(), k.a.get());
    }
    {
        Chain k;
        // Only the link between b and c is broken, on both its ends; b stays attached to a.
        k.b->Unlink(UNLINK_NEXT);
        EXPECT_EQ(k.b->GetPrevious(), k.a.get());
        EXPECT_EQ(k.a->GetNext(), k.b.get());
        EXPECT_EQ(k.c->GetPrevious(), nullptr);
        ExpectRect(*k.c, 0, -1, 3, 1);  // rectangles are not recomputed
    }
}

TEST(SketchObjectTest, InsertLinksWithoutTouchingTheFormerNeighbours)
{
    // An insertion sets four links, two of them in the vertices on either side. The chain runs a,
    // b, x, c after the first call and a, y, b, x, c after the second.
    Chain k;
    auto x = Vertex(7, 7);
    k.b->InsertAfter(x.get());
    EXPECT_EQ(k.b->GetNext(), x.get());
    EXPECT_EQ(x->GetPrevious(), k.b.get());
    EXPECT_EQ(x->GetNext(), k.c.get());
    EXPECT_EQ(k.c->GetPrevious(), x.get());

    auto y = Vertex(8, 8);
    k.b->InsertBefore(y.get());
    EXPECT_EQ(k.a->GetNext(), y.get());
    EXPECT_EQ(y->GetPrevious(), k.a.get());
    EXPECT_EQ(y->GetNext(), k.b.get());
    EXPECT_EQ(k.b->GetPrevious(), y.get());
}

// A vertex's rectangle is computed when it is positioned and stays as it was, whatever then
// happens to the predecessor it was computed from or to the vertex's own width.
TEST(SketchObjectTest, AVertexRectangleStaysWhenWhatItWasComputedFromChanges)
{
    struct Case {
        const char* what;
        // The predecessor comes as the owning pointer, so that a case can destroy it as well as
        // change it. The lambdas capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*change)(std::unique_ptr<CLinkedPoint>& a, CLinkedPoint& b);
    };
    const Case cases[] = {
        {"the predecessor moves", [](auto& a, CLinkedPoint&) { a->SetPosition(Point_t(500, 700)); }},
        {"the predecessor goes", [](auto& a, CLinkedPoint&) { a.reset(); }},
        {"the predecessor links elsewhere and then moves",
         [](auto& a, CLinkedPoint&) {
             auto other = Vertex(1, 1);
             a->SetNext(other.get());
             a->SetPosition(Point_t(500, 700));
         }},
        {"the predecessor is copied over",
         [](auto& a, CLinkedPoint&) {
             // Assignment replaces the links too, so a loses its successor here while b still
             // names a as its predecessor.
             auto far = Vertex(900, 900, 40);
             *a = *far;
         }},
        {"the vertex gets a wider pen", [](auto&, CLinkedPoint& b) { b.SetWidth(40); }},
        {"the vertex is cut from its predecessor", [](auto&, CLinkedPoint& b) { b.Unlink(UNLINK_PREVIOUS); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = Vertex(10, 10);
        auto b = Vertex(20, 30, 2, a.get());
        // Width 2 reaches 1 around the segment from (10, 10) to (20, 30). Computing it again after
        // the pen grew to 40 would give a reach of 20 and a left edge of -10, so a stray
        // recomputation can't go unnoticed.
        ExpectRect(*b, 9, 9, 21, 31);
        c.change(a, *b);
        ExpectRect(*b, 9, 9, 21, 31);
    }
}

TEST(SketchObjectTest, AMovedStrokeVertexFollowsOnlyWhenItIsPositionedAgain)
{
    auto a = Vertex(10, 10);
    auto b = Vertex(20, 10, 2, a.get());
    auto c = Vertex(30, 10, 2, b.get());
    b->SetPosition(Point_t(20, 50));
    ExpectRect(*b, 9, 9, 21, 51);   // from the predecessor
    ExpectRect(*c, 19, 9, 31, 11);  // as c was positioned, from where b stood then
    // Setting the same position again is enough to refresh the rectangle: it now spans from b's
    // present place at (20, 50), so the bottom moves from 11 to 51.
    c->SetPosition(Point_t(30, 10));
    ExpectRect(*c, 19, 9, 31, 51);
}

// Points made by the library live in its pool; any other object may still be linked to them and
// they to it, in either direction.
TEST(SketchObjectTest, PointsLinkToObjectsOutsideTheLibrarysPool)
{
    // This point lives on the stack, while the vertices made through CreateSketchPoint come from
    // the pool. The links must work across that border for construction, insertion and unlinking
    // alike.
    CLinkedPoint local(2);
    local.SetPosition(Point_t(40, 40));
    auto made = Vertex(50, 40, 2, &local);
    EXPECT_EQ(made->GetPrevious(), &local);
    EXPECT_EQ(local.GetNext(), made.get());
    ExpectRect(*made, 39, 39, 51, 41);

    local.SetPosition(Point_t(0, 90));
    ExpectRect(*made, 39, 39, 51, 41);
    auto after = Vertex(60, 40);
    made->InsertAfter(after.get());
    EXPECT_EQ(after->GetPrevious(), made.get());
    made->Unlink(UNLINK_TAKE_OUT);
    EXPECT_EQ(local.GetNext(), after.get());
    EXPECT_EQ(after->GetPrevious(), &local);
    ExpectRect(*made, 39, 39, 51, 41);
}

// The link's thread makes points that the main thread keeps and deletes, also after the link's
// thread has ended.
TEST(SketchObjectTest, PointsOutliveTheThreadThatMadeThem)
{
    // Later rounds create points after thousands have been deleted on this thread, and each
    // round's maker is a new thread.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<CLinkedPoint>> chain;
        std::thread maker([&chain] {
            for (int i = 0; i < 5000; ++i)
                chain.push_back(Vertex(i, i, 1, chain.empty() ? nullptr : chain.back().get()));
        });
        // The chain has no lock of its own; the join is what makes the maker's writes visible
        // here, so nothing may read the chain before it.
        maker.join();
        for (std::size_t i = 1; i < chain.size(); ++i) {
            ASSERT_EQ(chain[i]->GetPrevious(), chain[i - 1].get());
            ASSERT_EQ(chain[i - 1]->GetNext(), chain[i].get());
        }
        // The last vertex is at 4999 and its predecessor at 4998, so with a reach of 1 the
        // rectangle runs from 4997 to 5000.
        ExpectRect(*chain.back(), 4997, 4997, 5000, 5000);
        // Deleting from the tail removes each vertex before the one it links back to. Destroying
        // the vector in one go would promise no such order.
        while (!chain.empty())
            chain.pop_back();
    }
}

TEST(SketchObjectTest, AssignmentCopiesEveryField)
{
    Chain k;
    k.b->SetColor(GETCOL(5));
    // Created with another width, so that the 1 read back below must have come from the
    // assignment. The copy takes over b's links, but a and c go on pointing at b itself.
    CLinkedPoint copy(9);
    copy = *k.b;
    EXPECT_EQ(copy.GetPrevious(), k.a.get());
    EXPECT_EQ(copy.GetNext(), k.c.get());
    EXPECT_EQ(copy.GetCoords(), Point_t(1, 0));
    EXPECT_EQ(copy.GetWidth(), 1);
    EXPECT_EQ(copy.GetColor(), GETCOL(5));
    EXPECT_EQ(copy.GetGroup(), OBJGROUP_POINT);
    ExpectRect(copy, -1, -1, 2, 1);
}

// Points keep small positions and colours compactly and any others beside them: every value reads
// back as it was stored, through a copy and a change back too.
TEST(SketchObjectTest, PositionsAndColoursOfAnyRangeReadBackAsStored)
{
    struct Case {
        Point_t position;
        COLORREF colour;
    };
    // The positions go from zero over the edges of a signed 16-bit number to the ends of the
    // 32-bit range, and the colours from zero past 24 bits to all 32.
    const Case cases[] = {
        {{0, 0}, 0},
        {{32767, -32767}, 0x00FFFFFFu},
        {{-32768, 5}, 0x01ABCDEFu},
        {{40000, 70000}, 0xFFFFFFFFu},
        {{INT32_MIN, INT32_MAX}, GETCOL(3)},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CLinkedPoint> from = Vertex(10, 10);
        const std::unique_ptr<CLinkedPoint> v = Vertex(c.position.x, c.position.y, 2, from.get(), c.colour);
        EXPECT_EQ(v->GetPosition(), c.position);
        EXPECT_EQ(v->GetColor(), c.colour);
        Rect_t spanned;
        v->GetBoundingRect(&spanned);
        // The pen's corner, clamped to the coordinate range.
        const auto corner = [](int a) {
            // The subtraction is done in 64 bits because INT32_MIN - 1 doesn't fit an int. For
            // 40000 the corner is min(10, 40000) - 1 = 9, for -32768 it is -32769, and for
            // INT32_MIN it is held at INT32_MIN.
            return static_cast<int>(std::max<int64_t>(int64_t{std::min(10, a)} - 1, INT32_MIN));
        };
        EXPECT_EQ(spanned.TopLeft(), Point_t(corner(c.position.x), corner(c.position.y)));

        CLinkedPoint copy;
        copy = *v;
        EXPECT_EQ(copy.GetCoords(), c.position);
        EXPECT_EQ(copy.GetColor(), c.colour);

        // Going back to small values must work on the original and must not reach the copy, which
        // is read again afterwards and still has to hold the old position and colour.
        v->SetPosition(Point_t(7, -7));
        v->SetColor(GETCOL(2));
        EXPECT_EQ(v->GetPosition(), Point_t(7, -7));
        EXPECT_EQ(v->GetColor(), GETCOL(2));
        EXPECT_EQ(copy.GetCoords(), c.position);
        EXPECT_EQ(copy.GetColor(), c.colour);
    }
}

// A drawing of more distinct colours than points keep compactly still shows each of them.
TEST(SketchObjectTest, EveryOneOfSeventyThousandColoursReadsBack)
{
    // More than the 65536 values that 16 bits can number. The factor 239 keeps the colours
    // distinct and the largest, 69999 * 239 = 16729761, still below 2^24.
    constexpr COLORREF kColours = 70'000;
    std::vector<std::unique_ptr<CLinkedPoint>> points;
    for (COLORREF c = 0; c < kColours; ++c)
        points.push_back(Vertex(1, 1, 1, nullptr, c * 239));
    // Read back only once all the points exist and are still held, so a colour displaced by a
    // later one would show.
    for (COLORREF c = 0; c < kColours; ++c)
        ASSERT_EQ(points[c]->GetColor(), c * 239) << c;
}

// Records what objects draw.
class DrawSpy : public SketchDrawingContext {
public:
    // The cast gives the null a type, which selects the constructor that takes a rectangle.
    DrawSpy() : SketchDrawingContext(static_cast<const Rect_t*>(nullptr)) {}
    struct Call {
        char kind;
        int x1, y1, x2, y2, width;
        unsigned colour;
    };
    std::vector<Call> calls;
    // Both overrides only note the call and never reach the base class, so no painter is needed. A
    // dot has no second end and stores zeros there.
    void DrawPoint(int x, int y, int width, unsigned colour) override
    {
        calls.push_back({'p', x, y, 0, 0, width, colour});
    }
    void DrawLine(int x1, int y1, int x2, int y2, int width, unsigned colour) override
    {
        calls.push_back({'l', x1, y1, x2, y2, width, colour});
    }
};

TEST(SketchObjectTest, PointsDrawDotsAndVerticesDrawTheirSegment)
{
    // Each object draws just its own part: a has no predecessor and gives a dot, and b gives the
    // line from a's position to its own, in b's width and colour. A stroke is complete only when
    // all its vertices are drawn.
    DrawSpy spy;
    auto a = Vertex(3, 4, 5, nullptr, GETCOL(2));
    auto b = Vertex(30, 40, 7, a.get(), GETCOL(3));
    CSketchPoint single(2);
    single.SetPosition(Point_t(8, 9));
    single.SetColor(GETCOL(4));
    EXPECT_EQ(a->Draw(spy), 0u);
    EXPECT_EQ(b->Draw(spy), 0u);
    EXPECT_EQ(single.Draw(spy), 0u);
    ASSERT_EQ(spy.calls.size(), 3u);
    EXPECT_EQ(spy.calls[0].kind, 'p');
    EXPECT_EQ(spy.calls[0].width, 5);
    EXPECT_EQ(spy.calls[1].kind, 'l');
    EXPECT_EQ(spy.calls[1].x1, 3);
    EXPECT_EQ(spy.calls[1].y2, 40);
    EXPECT_EQ(spy.calls[1].width, 7);
    EXPECT_EQ(spy.calls[1].colour, GETCOL(3));
    EXPECT_EQ(spy.calls[2].kind, 'p');
    EXPECT_EQ(spy.calls[2].colour, GETCOL(4));
}

// SetPosition does nothing here; the test places the line with SetStartPosition.
class TestLine : public CSketchILine {
public:
    void SetPosition(Point_t) override {}
};

TEST(SketchObjectTest, LineObjectDrawsByDirectionAndSendsNothing)
{
    struct Case {
        unsigned short direction;
        Point_t end;
    };
    // Directions are degrees clockwise from straight up, with y growing downwards. From (100, 100)
    // with length 10 the end lies 10 units away for direction 0 and 9 units away for the other
    // three.
    const Case cases[] = {{0, {100, 90}}, {90, {109, 100}}, {180, {100, 109}}, {270, {91, 100}}};
    for (const Case& c : cases) {
        DrawSpy spy;
        TestLine line;
        line.SetStartPosition(Point_t(100, 100));
        line.SetLength(10);
        line.SetDirection(c.direction);
        line.SetThickness(3);
        line.SetColor(GETCOL(2));
        EXPECT_EQ(line.Draw(spy), 0u);
        ASSERT_EQ(spy.calls.size(), 1u);
        EXPECT_EQ(Point_t(spy.calls[0].x2, spy.calls[0].y2), c.end) << c.direction;
        EXPECT_EQ(spy.calls[0].width, 3);
        // The thickness goes to the drawing call alone; GetWidth still answers 1 after
        // SetThickness(3).
        EXPECT_EQ(line.GetWidth(), 1);
        EXPECT_EQ(line.GetColor(), GETCOL(2));
    }
    TestLine line;
    auto ctx = SendContext();
    uint32_t result = 0;
    EXPECT_TRUE(RecordMessages([&] { result = line.Send(ctx); }).empty());
    EXPECT_EQ(result, 2u);
}

// Sends the vertices in the order given, which must be the stroke's own, through one context, and
// returns the recorded bytes. Results are appended, so a caller that reuses the vector has to
// clear it before indexing from the front.
std::vector<uint8_t> SendStroke(const std::vector<CLinkedPoint*>& stroke, SketchDrawingContext& ctx,
                                std::vector<uint32_t>* results = nullptr)
{
    return RecordMessages([&] {
        for (CLinkedPoint* v : stroke) {
            const uint32_t r = v->Send(ctx);
            if (results)
                results->push_back(r);
        }
    });
}

TEST(SketchObjectTest, StrokeOnTheWireForWideAndSmallTargets)
{
    // The first vertex opens the fragment with 08 0A and the line width, and the one without a
    // successor closes it with 09. The wide form carries each coordinate in two bytes, the small
    // form in one: x = 10 is 00 0A in the first and 0A in the second.
    auto a = Vertex(0, 0);
    auto b = Vertex(10, 0, 1, a.get());
    auto wide = SendContext();
    EXPECT_EQ(SendStroke({a.get(), b.get()}, wide),
              Bytes("08 0A 01 04 00 00 00 00 00 00 00 04 00 0A 00 00 00 00 00 09"));

    auto small = SendContext();
    small.GetTarget().SetInterfaceParams(1, 160, false);
    EXPECT_EQ(SendStroke({a.get(), b.get()}, small), Bytes("08 0A 01 17 00 00 01 17 0A 00 01 09"));
}

TEST(SketchObjectTest, FirstVertexSetsTheScaledLineWidthBoundedToAByte)
{
    struct Case {
        unsigned char width;
        float scale;
        uint8_t wire;
    };
    // The width is divided by the scale: 9 / 4 = 2.25 is sent as 2, and 8 / 0.5 = 16 fits as it
    // is. 128 / 0.5 = 256 and 200 / 0.1 = 2000 exceed a byte and are held at 255 instead of
    // wrapping round.
    const Case cases[] = {{3, 4.0f, 1}, {9, 4.0f, 2}, {8, 0.5f, 16}, {128, 0.5f, 255}, {200, 0.1f, 255}};
    for (const Case& c : cases) {
        auto v = Vertex(0, 0, c.width);
        auto ctx = SendContext(c.scale);
        const auto bytes = SendStroke({v.get()}, ctx);
        // Checked with ASSERT because the next line reads the third byte.
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes[2], c.wire) << int(c.width) << " / " << c.scale;
    }
}

TEST(SketchObjectTest, OutsideVerticesSendNothingButTheLastEndsTheFragment)
{
    const Rect_t clip(0, 0, 100, 100);
    auto ctx = SendContext(1.0f, &clip);
    std::vector<uint32_t> results;

    // A one-vertex stroke inside, then one outside.
    auto inside = Vertex(50, 50);
    EXPECT_EQ(SendStroke({inside.get()}, ctx), Bytes("08 0A 01 04 00 32 00 32 00 00 00 09"));
    auto outside = Vertex(500, 500);
    EXPECT_EQ(SendStroke({outside.get()}, ctx, &results), Bytes("08 0A 01 09"));
    EXPECT_EQ(ResultCode(results.back()), 0);

    // A vertex whose rectangle only touches the clip is outside.
    auto touching = Vertex(100, 50, 0);
    ExpectRect(*touching, 100, 50, 101, 51);
    EXPECT_EQ(SendStroke({touching.get()}, ctx), Bytes("08 0A 01 09"));

    // Vertices whose segments lie outside send nothing and report it; the fragment goes on.
    auto a = Vertex(200, 50);
    auto b = Vertex(300, 60, 1, a.get());
    // This vertex's rectangle spans back to b at (300, 60), but its own end is inside the clip, so
    // it is sent. It is the fragment's only point, because nothing went out for b.
    auto c = Vertex(50, 50, 1, b.get());
    results.clear();
    EXPECT_EQ(SendStroke({a.get(), b.get(), c.get()}, ctx, &results), Bytes("08 0A 01 04 00 32 00 32 00 00 00 09"));
    EXPECT_EQ(ResultCode(results[0]), RESULT_OUTSIDE);
    EXPECT_EQ(ResultCode(results[1]), RESULT_OUTSIDE);
    EXPECT_EQ(ResultCode(results[2]), 0);
}

TEST(SketchObjectTest, NullClipSendsEverythingAndSmallTargetsRefuseTheirOutside)
{
    // Coordinates are signed with the high byte first: -500 is FE 0C and 20000 is 4E 20.
    auto far = Vertex(-500, 20000);
    auto wide = SendContext();
    EXPECT_EQ(SendStroke({far.get()}, wide), Bytes("08 0A 01 04 FE 0C 4E 20 00 00 00 09"));

    auto a = Vertex(10, 10);
    // At x = 170 this vertex is refused by the small target and leaves no bytes. The fragment
    // stays open, and c follows a directly on the wire.
    auto b = Vertex(170, 10, 1, a.get());
    auto c = Vertex(20, 10, 1, b.get());
    auto small = SendContext();
    small.GetTarget().SetInterfaceParams(1, 160, false);
    std::vector<uint32_t> results;
    EXPECT_EQ(SendStroke({a.get(), b.get(), c.get()}, small, &results), Bytes("08 0A 01 17 0A 0A 01 17 14 0A 01 09"));
    EXPECT_EQ(results[1], IMGRES_NOTHING_DONE);
}

TEST(SketchObjectTest, SinglePointOutsideTheClipIsSkippedWithSuccess)
{
    const Rect_t clip(0, 0, 100, 100);
    // Scale 2 halves the position, so (40, 60) goes out as 00 14 and 00 1E, that is 20 and 30.
    auto ctx = SendContext(2.0f, &clip);
    CSketchPoint in(1), out(1);
    in.SetPosition(Point_t(40, 60));
    in.SetColor(GETCOL(2));
    out.SetPosition(Point_t(400, 60));
    // Starts at 1 so that the 0 checked below must come from Send. Unlike a stroke's vertex, a
    // single point outside the clip reports plain success.
    uint32_t outResult = 1;
    EXPECT_EQ(RecordMessages([&] {
                  in.Send(ctx);
                  outResult = out.Send(ctx);
              }),
              Bytes("04 00 14 00 1E FF 00 00"));
    EXPECT_EQ(outResult, 0u);
}

TEST(SketchObjectTest, AScaleThatMapsNothingSendsNothingAndSucceeds)
{
    // NaN needs a case of its own, since it compares false with everything and would slip past a
    // simple test for zero or less.
    for (const float scale :
         {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        auto a = Vertex(10, 10, 8);
        auto b = Vertex(20, 10, 8, a.get());
        auto ctx = SendContext(scale);
        std::vector<uint32_t> results;
        // Not even the opening bytes of a fragment may appear, so the scale has to be judged
        // before the first vertex writes anything.
        EXPECT_EQ(SendStroke({a.get(), b.get()}, ctx, &results), Bytes("")) << scale;
        EXPECT_EQ(results, (std::vector<uint32_t>{0, 0})) << scale;

        CSketchPoint point(3);
        point.SetPosition(Point_t(5, 5));
        uint32_t pointResult = 1;
        EXPECT_EQ(RecordMessages([&] { pointResult = point.Send(ctx); }), Bytes("")) << scale;
        EXPECT_EQ(pointResult, 0u) << scale;
    }
}

}  // namespace
