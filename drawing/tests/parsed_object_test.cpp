// Parsed objects and parsed-object lists: stroke bounds, sending with fragment restarts, moving,
// the part inside a clip, list positions, and the eraser reduction through a layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "raziri/drawing_context.h"
#include "raziri/layer.h"
#include "raziri/parsed_object.h"
#include "wire_recording.h"

namespace {

// A free-standing chain of vertices, owned by the test.
struct Chain {
    // The chain links point at the vertices themselves. Growth of the vector moves the owning
    // pointers but not the vertices, so earlier links stay valid.
    std::vector<std::unique_ptr<CLinkedPoint>> vertices;
    Chain(std::initializer_list<Point_t> points, unsigned char width = 1, COLORREF colour = GETCOL(1))
    {
        for (Point_t p : points) {
            // Passing the predecessor on creation links the two points; the first one gets null
            // and starts the chain.
            CLinkedPoint* prev = vertices.empty() ? nullptr : vertices.back().get();
            vertices.emplace_back(CreateSketchPoint(width, prev));
            vertices.back()->SetPosition(p);
            vertices.back()->SetGroup(OBJGROUP_POINT);
            vertices.back()->SetColor(colour);
        }
    }
    // Requires at least one point, since front() of an empty vector is undefined.
    CSketchObject* first() const { return vertices.front().get(); }
};

Rect_t BoundsOf(CSketchObject& o)
{
    Rect_t r;
    o.GetBoundingRect(&r);
    return r;
}

}  // namespace

// The half width is applied twice. A vertex of width 3 at (10, 10) already has the rectangle 8 to
// 12, two units each way, and the stroke adds two more to get 6 to 14. With width 1 the vertices
// cover (-1, -1, 21, 11) and the stroke (-2, -2, 22, 12).
TEST(ParsedStroke, BoundsWidenTheVertexUnionByTheFirstHalfWidth)
{
    Chain one({{10, 10}}, 3);
    ParsedStroke stroke(one.first());
    EXPECT_EQ(BoundsOf(*one.first()), Rect_t(8, 8, 12, 12));
    EXPECT_EQ(BoundsOf(stroke), Rect_t(6, 6, 14, 14));
    EXPECT_EQ(stroke.GetPosition(), Point_t(6, 6));
    EXPECT_EQ(stroke.GetLastVertex(), one.first());

    Chain two({{0, 0}, {20, 10}});
    ParsedStroke longer(two.first());
    EXPECT_EQ(BoundsOf(longer), Rect_t(-2, -2, 22, 12));
    EXPECT_EQ(longer.GetLastVertex(), two.vertices[1].get());
}

TEST(ParsedStroke, EmptyStrokeTakesTheFirstAppendedVertexRectangle)
{
    Chain v({{10, 10}}, 3);  // outlives the stroke, whose destructor marks its vertices
    ParsedStroke stroke(nullptr);
    EXPECT_EQ(BoundsOf(stroke), Rect_t(0, 0, 0, 0));
    EXPECT_EQ(stroke.GetPosition(), Point_t(0, 0));

    // Appending to an empty stroke takes the vertex rectangle as it is, without the extra widening
    // a stroke built from a chain gets: 8 to 12, not 6 to 14. The position is not updated either
    // and stays at (0, 0).
    stroke.AppendObject(v.first());
    EXPECT_EQ(BoundsOf(stroke), Rect_t(8, 8, 12, 12));
    EXPECT_EQ(stroke.GetPosition(), Point_t(0, 0));
    EXPECT_EQ(stroke.GetFirstVertex(), v.first());
}

TEST(ParsedStroke, DestroyingMarksEveryVertexDiscarded)
{
    Chain chain({{0, 0}, {5, 5}, {9, 9}});
    // The stroke does not free its vertices, it only marks them. They remain owned by the chain,
    // which is why their group can still be read below.
    delete new ParsedStroke(chain.first());
    for (auto& v : chain.vertices)
        EXPECT_EQ(v->GetGroup(), OBJGROUP_DISCARD);
}

// Vertices outside a small handheld's range answer "outside" like vertices outside the clip.
TEST(ParsedStroke, EachRunOfOutsideVerticesRestartsTheFragmentOnce)
{
    struct Case {
        const char* name;
        std::vector<Point_t> points;
        const char* bytes;
    };
    // The points (200, 20) and (200, 30) are two outside vertices in a row and count as one run. A
    // coordinate of 200 or 300 is outside because the target is given a range of 160 below.
    const Case cases[] = {
        {"out in out out in",
         {{200, 10}, {10, 10}, {200, 20}, {200, 30}, {20, 20}},
         "08 0A 01 09 08 17 0A 0A 01 09 08 17 14 14 01 09"},
        {"all inside", {{1, 2}, {3, 4}}, "08 0A 01 17 01 02 01 17 03 04 01 09"},
        {"single outside vertex", {{300, 300}}, "08 0A 01 09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<CLinkedPoint>> owned;
        for (Point_t p : c.points) {
            owned.emplace_back(CreateSketchPoint(1, owned.empty() ? nullptr : owned.back().get()));
            owned.back()->SetPosition(p);
            owned.back()->SetColor(GETCOL(1));
            owned.back()->SetGroup(OBJGROUP_POINT);
        }
        ParsedStroke stroke(owned.front().get());
        SketchDrawingContext ctx(nullptr);
        ctx.GetTarget().SetInterfaceParams(1, 160, false);
        // Starts at a value other than the expected one, so the check on the result code depends
        // on what Send returns. A stroke with no vertex inside also has to report 0.
        uint32_t result = 1;
        const auto sent = RecordMessages([&] { result = stroke.Send(ctx); });
        EXPECT_EQ(sent, Bytes(c.bytes));
        EXPECT_EQ(ResultCode(result), 0);
    }
}

// SetPosition shifts the vertices by the distance from the current top left, which starts at (8,
// 8), not at the first vertex (10, 10). The moves add up to (42, 62), taking (10, 10) to (52, 72).
// If the first move did not update the stored position, the second would shift by the wrong
// distance.
TEST(ParsedStroke, MovingTwiceLeavesTheTopLeftAtTheLastPoint)
{
    Chain chain({{10, 10}, {30, 20}});
    ParsedStroke stroke(chain.first());
    stroke.SetPosition(Point_t(100, 100));
    stroke.SetPosition(Point_t(50, 70));
    EXPECT_EQ(stroke.GetPosition(), Point_t(50, 70));
    EXPECT_EQ(BoundsOf(stroke).TopLeft(), Point_t(50, 70));
    EXPECT_EQ(chain.vertices[0]->GetPosition(), Point_t(52, 72));
    EXPECT_EQ(chain.vertices[1]->GetPosition(), Point_t(72, 82));
    // The rectangle of a later vertex covers the segment from its predecessor, here (52, 72) to
    // (72, 82), widened by one unit. It has to be moved along with the point.
    EXPECT_EQ(BoundsOf(*chain.vertices[1]), Rect_t(51, 71, 73, 83));
}

TEST(ParsedStroke, PartInsideAClip)
{
    Chain chain({{0, 0}, {30, 30}, {60, 30}});
    ParsedStroke stroke(chain.first());
    // Bounds are (-2, -2, 62, 32). A clip that lies inside them gets this whole rectangle back,
    // not the part cut to the clip.
    const Rect_t strokeBounds = BoundsOf(stroke);
    struct Case {
        const char* name;
        Rect_t clip;
        Rect_t expected;
    };
    // A value no case would produce, so the last case can show that the output is left unwritten
    // when the clip meets no vertex. In the crossing case the segment from (0, 0) to (30, 30)
    // enters the clip at (10, 10) and leaves through its right edge at (20, 20).
    const Rect_t untouched(-7, -7, -7, -7);
    const Case cases[] = {
        {"clip within the stroke rectangle", Rect_t(20, 20, 25, 25), strokeBounds},
        {"clip holding the whole stroke: union of vertex rectangles", Rect_t(-50, -50, 100, 100),
         Rect_t(-1, -1, 61, 31)},
        {"segment crossing the clip: its crossings", Rect_t(10, 10, 20, 40), Rect_t(10, 10, 20, 20)},
        {"clip meeting no vertex", Rect_t(200, 200, 300, 300), untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect_t out = untouched;
        stroke.GetIntersectRect(&out, &c.clip);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(ParsedStroke, HitTestUsesVertexRectanglesAndTouchingIsNotMeeting)
{
    Chain chain({{0, 0}, {10, 0}});
    ParsedStroke stroke(chain.first());
    // The vertex rectangles end at x = 11, while the widened stroke bounds end at 12. A clip
    // starting at 11 would therefore meet the bounds, and the miss shows that the vertex
    // rectangles decide. Starting at 10 it overlaps by one unit.
    const Rect_t touching(11, -5, 20, 5), meeting(10, -5, 20, 5), below(0, 5, 10, 9);
    EXPECT_FALSE(stroke.IntersectsRect(&touching));
    EXPECT_TRUE(stroke.IntersectsRect(&meeting));
    EXPECT_FALSE(stroke.IntersectsRect(&below));
}

TEST(ParsedSingleObject, FollowsItsObjectAndReportsItsCurrentGroup)
{
    std::unique_ptr<TestPicture> picture(MakePicture(Rect_t(0, 0, 40, 30)));
    ParsedBitmap wrapper(picture.get());
    EXPECT_EQ(wrapper.GetGroup(), OBJGROUP_BITMAP);
    // Moving the wrapper moves the picture itself, so (0, 0, 40, 30) becomes (10, 5, 50, 35). The
    // two clips below then differ by one unit: the first overlaps the lower right corner, the
    // second only touches it.
    wrapper.SetPosition(Point_t(10, 5));
    EXPECT_EQ(wrapper.GetPosition(), Point_t(10, 5));
    EXPECT_EQ(BoundsOf(wrapper), Rect_t(10, 5, 50, 35));
    const Rect_t meets(49, 34, 60, 60), touches(50, 35, 60, 60);
    EXPECT_TRUE(wrapper.IntersectsRect(&meets));
    EXPECT_FALSE(wrapper.IntersectsRect(&touches));

    // The content group is asked from the picture and reads 0 once that is discarded, while the
    // wrapper's own group does not change.
    picture->SetGroup(OBJGROUP_DISCARD);
    EXPECT_EQ(wrapper.GetContentGroup(), 0u);
    EXPECT_EQ(wrapper.GetGroup(), OBJGROUP_BITMAP);
}

// ---- ParsedObjectList ----

class ParsedListTest : public testing::Test {
protected:
    // The pool owns the strokes because the lists hold plain pointers. An object that a list drops
    // stays valid until the fixture goes.
    ParsedObject* Make()
    {
        pool.push_back(std::make_unique<ParsedStroke>(nullptr));
        return pool.back().get();
    }
    // Returns a list whose n objects are all live, with the position at the end.
    ParsedObjectList Filled(int n)
    {
        ParsedObjectList list;
        list.start();
        for (int i = 0; i < n; ++i)
            list.push_back(Make());
        return list;
    }
    // Objects before the undo position are live; those from there to the end can still be redone.
    static long Live(ParsedObjectList& list) { return std::distance(list.begin(), list.undo()); }

    std::vector<std::unique_ptr<ParsedStroke>> pool;
};

TEST_F(ParsedListTest, PushBackDropsTheRedoTail)
{
    ParsedObjectList list = Filled(5);
    list.undo_last();
    list.undo_last();
    // Two undos leave three of the five objects live. The push discards the two undone ones before
    // adding its own, hence a size of 4 and no redo left.
    list.push_back(Make());
    EXPECT_EQ(list.size(), 4u);
    EXPECT_TRUE(list.at_end());
    EXPECT_EQ(list.back(), pool.back().get());
}

TEST_F(ParsedListTest, StepsStopAtTheBounds)
{
    ParsedObjectList list = Filled(1);
    // A step that cannot be taken returns false and leaves the position where it was; in an empty
    // list that holds for both directions.
    EXPECT_FALSE(list.redo_last());
    EXPECT_TRUE(list.undo_last());
    EXPECT_FALSE(list.undo_last());
    EXPECT_TRUE(list.at_begin());
    EXPECT_TRUE(list.redo_last());
    EXPECT_TRUE(list.at_end());

    ParsedObjectList empty;
    empty.start();
    EXPECT_FALSE(empty.undo_last());
    EXPECT_FALSE(empty.redo_last());
}

TEST_F(ParsedListTest, ClearForUndoThenUndoClearRestoresTheCurrentPosition)
{
    ParsedObjectList list = Filled(3);
    list.undo_last();
    // Remembers the current position before moving to the start. Undoing the clear must return to
    // the two live objects, not bring back the third, which was undone earlier.
    list.clear_for_undo();
    EXPECT_TRUE(list.at_begin());
    list.undo_clear();
    EXPECT_EQ(Live(list), 2);

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.at_end());
    EXPECT_EQ(list.saved_position(), list.end());
}

TEST_F(ParsedListTest, SavedPositionOfADroppedElementGoesBackToTheStart)
{
    ParsedObjectList list = Filled(3);
    list.undo_last();        // saved will designate the third element
    list.clear_for_undo();   // everything undone
    list.push_back(Make());  // drops all three
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.saved_position(), list.begin());
    // The saved position fell back to the start when its element was dropped, so undoing the clear
    // makes nothing live, not even the object just pushed.
    list.undo_clear();
    EXPECT_EQ(Live(list), 0);
}

TEST_F(ParsedListTest, SpliceMakesEveryMovedObjectLiveAndEmptiesTheOther)
{
    ParsedObjectList target = Filled(2);
    target.undo_last();
    ParsedObjectList other = Filled(3);
    other.undo_last();
    other.undo_last();
    // Remembered beforehand because the splice empties the other list.
    ParsedObject* const firstOfOther = *other.begin();

    // The undone object of the target is dropped first, as with a push, so the size is 1 + 3 = 4.
    // The two undone objects of the other list become live by being moved.
    target.splice(target.end(), other);
    EXPECT_EQ(target.size(), 4u);
    EXPECT_TRUE(target.at_end());
    EXPECT_EQ(*std::next(target.begin()), firstOfOther);
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(other.at_end());
    EXPECT_EQ(other.saved_position(), other.end());
    other.push_back(Make());  // the other list is usable again
    EXPECT_EQ(other.size(), 1u);
}

TEST_F(ParsedListTest, CopiesKeepPositionsByIndex)
{
    ParsedObjectList list = Filled(4);
    // These four steps set the two positions apart: the clear saves 3 and the last undo moves the
    // current position to 2. Positions carried over from the source would point into the wrong
    // list, so the copy has to find its own, while the objects are shared.
    list.undo_last();
    list.clear_for_undo();
    list.undo_clear();
    list.undo_last();
    ParsedObjectList copy(list);
    EXPECT_EQ(Live(copy), 2);
    EXPECT_EQ(std::distance(copy.begin(), copy.saved_position()), 3);
    EXPECT_EQ(*copy.begin(), *list.begin());
}

TEST_F(ParsedListTest, AddObjectStartsPiecesOnRequest)
{
    Chain chain({{0, 0}, {10, 0}, {20, 0}});
    for (auto& v : chain.vertices)
        v->Unlink(UNLINK_CUT);
    // With false a vertex joins the last piece, or starts the first one if the list is empty; with
    // true it starts a new piece. The vertices were unlinked above, so the links inside a piece
    // come from add_object.
    ParsedObjectList list;
    list.start();
    list.add_object(chain.vertices[0].get(), false);
    list.add_object(chain.vertices[1].get(), false);
    list.add_object(chain.vertices[2].get(), true);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(VertexPositions(*list.begin()), (std::vector<Point_t>{{0, 0}, {10, 0}}));
    EXPECT_EQ(VertexPositions(list.back()), (std::vector<Point_t>{{20, 0}}));
    // take_all hands over the pieces that add_object created, and the caller has to delete them.
    // The vertices still belong to the chain.
    for (ParsedObject* piece : list.take_all()) {
        static_cast<ParsedStroke*>(piece)->ReleaseAfterCut();
        delete piece;
    }
}

// ---- eraser reduction ----

TEST(EraserReduction, KeepsOnlyTheRunsOverEarlierObjects)
{
    TellgardImage layer(LAYER_FOREGROUND);
    AddClosedStroke(layer, {{200, -5}, {200, 5}});
    // The white stroke runs along y = 0 and crosses the earlier one at x = 200. The segments 100
    // to 200 and 200 to 300 meet it, so their three end points stay, including 100, which only
    // begins a segment. The points at 0 and 400 go, leaving 7 - 2 = 5 objects.
    AddClosedStroke(layer, {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}}, 1, GETCOL(0));
    ASSERT_EQ(layer.GetObjectCount(), 7u);

    EXPECT_EQ(layer.Compress(), 0u);
    const auto parsed = AllParsed(layer);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(VertexPositions(parsed[0]), (std::vector<Point_t>{{200, -5}, {200, 5}}));
    EXPECT_EQ(VertexPositions(parsed[1]), (std::vector<Point_t>{{100, 0}, {200, 0}, {300, 0}}));
    EXPECT_EQ(layer.GetObjectCount(), 5u);  // A and E are gone
    // Vertices that pass into the reduced stroke must not keep the mark that destroying a stroke
    // puts on its vertices.
    for (CSketchObject* v = static_cast<ParsedStroke*>(parsed[1])->GetFirstVertex(); v; v = v->GetNext())
        EXPECT_EQ(v->GetGroup(), OBJGROUP_POINT);
}

TEST(EraserReduction, AnEraserOverNothingVanishes)
{
    TellgardImage layer(LAYER_FOREGROUND);
    // There is no earlier object beneath it, so no run is kept and both the parsed stroke and its
    // two vertices leave the layer.
    AddClosedStroke(layer, {{0, 0}, {10, 10}}, 1, GETCOL(0));
    layer.Compress();
    EXPECT_EQ(layer.GetParsedCount(), 0u);
    EXPECT_EQ(layer.GetObjectCount(), 0u);
}

TEST(EraserReduction, OnlyWhiteStrokesAreReduced)
{
    TellgardImage layer(LAYER_FOREGROUND);
    AddClosedStroke(layer, {{0, 0}, {10, 10}});
    auto* black = static_cast<ParsedStroke*>(*layer.GetFirst());
    // A null result means there is no reduced stroke to put in its place, and the layer keeps the
    // original with its two vertices.
    EXPECT_EQ(black->Compress(&layer), nullptr);
    layer.Compress();
    EXPECT_EQ(layer.GetParsedCount(), 1u);
    EXPECT_EQ(layer.GetObjectCount(), 2u);

    // A stroke without vertices has no first vertex to take a colour from and must also give null.
    ParsedStroke empty(nullptr);
    EXPECT_EQ(empty.Compress(&layer), nullptr);
}
