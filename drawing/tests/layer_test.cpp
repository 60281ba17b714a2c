// The layer: how points join strokes, clears and emptying, undo state, positions, splicing,
// reclaiming what leaves the parsed-object list, and the cut's handling of the open stroke.
#include <gtest/gtest.h>

#include <vector>

#include "model_fixtures.h"
#include "raziri/applier.h"
#include "raziri/layer.h"

namespace {

// GetBoundingRect writes through a pointer, so this turns the result into a value that EXPECT_EQ
// can compare directly.
Rect_t BoundsOf(CSketchObject& o)
{
    Rect_t r;
    o.GetBoundingRect(&r);
    return r;
}

}  // namespace

// The point arrives hanging on the shared StrokeMarker, which is no vertex of the layer. With no
// stroke open, AddAtTail has to undo that link on both sides, or the marker would go on pointing
// at a vertex of this layer.
TEST(LayerAddAtTail, APointWithAPredecessorStartsAStrokeInAnEmptyLayer)
{
    TellgardImage layer(LAYER_FOREGROUND);
    CLinkedPoint* p = MakePoint({5, 9}, false, 2);
    layer.AddAtTail(p);
    EXPECT_EQ(layer.GetOpenStroke(), p);
    EXPECT_EQ(p->GetPrevious(), nullptr);
    EXPECT_EQ(StrokeMarker()->GetNext(), nullptr);
    // Pen width 2 reaches 1 to each side of (5, 9): 4 to 6 across and 8 to 10 down.
    EXPECT_EQ(BoundsOf(*p), Rect_t(4, 8, 6, 10));  // a single point again, not a segment from the marker
}

// A predecessor only says that a point continues a stroke. Which vertex it follows is decided by
// the layer: the last one of the open stroke. Taking the given link as it is would run the chain
// from (0, 0) to (20, 0) and lose (10, 0).
TEST(LayerAddAtTail, AContinuingPointLinksToTheOpenStrokesLastVertex)
{
    TellgardImage layer(LAYER_FOREGROUND);
    auto first = AddStroke(layer, {{0, 0}, {10, 0}});
    CLinkedPoint* stray = CreateSketchPoint(1, first[0]);  // a predecessor that is not the last object
    stray->SetPosition({20, 0});
    stray->SetGroup(OBJGROUP_POINT);
    layer.AddAtTail(stray);
    EXPECT_EQ(stray->GetPrevious(), first[1]);
    EXPECT_EQ(first[1]->GetNext(), stray);
    EXPECT_EQ(first[0]->GetNext(), first[1]);
    EXPECT_EQ(layer.GetOpenStrokeLast(), stray);
    EXPECT_EQ(ChainFrom(layer.GetOpenStroke()), (std::vector<Point_t>{{0, 0}, {10, 0}, {20, 0}}));
}

// Joining a stroke changes the predecessor, so AddAtTail places the vertex again through the
// virtual SetPosition. A subclass therefore keeps its own rectangle rule after the relinking.
TEST(LayerAddAtTail, AContinuingVertexOfAClassOfItsOwnKeepsItsOwnPositionRule)
{
    // A vertex whose rectangle is always its own pen's, wherever it hangs.
    class OwnRuleVertex : public CLinkedPoint {
    public:
        OwnRuleVertex() : CLinkedPoint(2, StrokeMarker()) {}
        void SetPosition(Point_t p) override
        {
            ++placings;
            // Naming the base class bypasses any CLinkedPoint override, so the predecessor has no
            // say in the rectangle.
            CSketchPoint::SetPosition(p);
        }
        int placings = 0;
    };
    TellgardImage layer(LAYER_FOREGROUND);
    auto first = AddStroke(layer, {{0, 0}, {10, 0}}, 2);
    auto* own = new OwnRuleVertex;
    own->SetPosition({20, 0});
    own->SetGroup(OBJGROUP_POINT);
    layer.AddAtTail(own);
    EXPECT_EQ(own->placings, 2);  // placed by its maker, then again as it joins the stroke
    EXPECT_EQ(own->GetPrevious(), first[1]);
    EXPECT_EQ(first[1]->GetNext(), own);
    EXPECT_EQ(StrokeMarker()->GetNext(), nullptr);
    EXPECT_EQ(BoundsOf(*own), Rect_t(19, -1, 21, 1));  // its own pen, not the segment from (10, 0)
}

// The late point claims to continue a stroke, but the closed one is already a parsed object whose
// chain must not grow. What counts is whether a stroke is open when the point arrives.
TEST(LayerAddAtTail, AContinuingPointAfterTheStrokeWasClosedStartsANewStroke)
{
    TellgardImage layer(LAYER_FOREGROUND);
    auto closed = AddClosedStroke(layer, {{0, 0}, {10, 0}});
    // The desktop closed the stroke (undo, clear, send) while the handheld went on drawing.
    CLinkedPoint* late = MakePoint({20, 0}, false);
    layer.AddAtTail(late);
    // By now late has opened a stroke, so this continuing point joins it and the two become one
    // object.
    layer.AddAtTail(MakePoint({30, 0}, false));
    layer.CloseLastObject();

    EXPECT_EQ(closed[1]->GetNext(), nullptr);
    EXPECT_EQ(late->GetPrevious(), nullptr);
    const auto parsed = AllParsed(layer);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(VertexPositions(parsed[0]), (std::vector<Point_t>{{0, 0}, {10, 0}}));
    EXPECT_EQ(VertexPositions(parsed[1]), (std::vector<Point_t>{{20, 0}, {30, 0}}));
}

// A picture enters the parsed list at once, a stroke only when it is closed. Closing the stroke
// first keeps the list in drawing order, with the stroke ahead of the picture.
TEST(LayerAddAtTail, APictureClosesTheOpenStrokeFirst)
{
    TellgardImage layer(LAYER_BACKGROUND);
    AddStroke(layer, {{0, 0}, {5, 5}});
    TestPicture* picture = MakePicture(Rect_t(0, 0, 50, 50));
    EXPECT_EQ(layer.AddAtTail(picture), picture);
    EXPECT_EQ(layer.GetOpenStroke(), nullptr);
    const auto parsed = AllParsed(layer);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_NE(dynamic_cast<ParsedStroke*>(parsed[0]), nullptr);
    EXPECT_NE(dynamic_cast<ParsedBitmap*>(parsed[1]), nullptr);
    EXPECT_EQ(layer.AddAtTail(nullptr), nullptr);
}

TEST(LayerAddObject, BuildsStrokesInsideTheLayer)
{
    TellgardImage layer(LAYER_FOREGROUND);
    layer.AddObject(0, 0, GETCOL(1), 1, true);
    layer.AddObject(10, 0, GETCOL(1), 1, false);
    // The flag for a new stroke closes the one holding (0, 0) and (10, 0) before this vertex is
    // placed.
    CSketchObject* next = layer.AddObject(50, 50, GETCOL(2), 3, true);
    EXPECT_EQ(layer.GetOpenStroke(), next);
    EXPECT_EQ(next->GetColor(), GETCOL(2));
    layer.CloseLastObject();
    CSketchObject* lone = layer.AddObject(70, 70, GETCOL(1), 1, false);  // no stroke open: a new one
    EXPECT_EQ(layer.GetOpenStroke(), lone);
    EXPECT_EQ(lone->GetPrevious(), nullptr);
    // The closed strokes are the two-point one and the one at (50, 50). The lone point is still
    // open and so is not counted.
    EXPECT_EQ(layer.GetParsedCount(), 2u);
}

// An open stroke is not yet a parsed object, so the clear finds nothing live and returns without
// closing it.
TEST(LayerClear, ClearWithNothingLiveDoesNothingAndKeepsTheStrokeOpen)
{
    TellgardImage layer(LAYER_FOREGROUND);
    auto open = AddStroke(layer, {{0, 0}, {1, 1}});
    EXPECT_EQ(layer.DeleteAll(DELALL_CLEAR_SCREEN), IMGRES_NOTHING_DONE);
    EXPECT_EQ(layer.GetOpenStroke(), open[0]);

    layer.CloseLastObject();
    EXPECT_EQ(layer.ClearScreen(), IMGRES_OK);
    // The status checks read the other way round from a boolean: 1 means there is nothing to undo,
    // 0 means there is something.
    EXPECT_EQ(layer.CheckUndoStatus(), 1);
    EXPECT_EQ(layer.GetParsedCount(), 1u);  // cleared objects stay for the undo
    EXPECT_EQ(layer.UndoClearScreen(), IMGRES_OK);
    EXPECT_EQ(layer.CheckUndoStatus(), 0);
}

TEST(LayerClear, EmptyingDeletesEverythingAndForgetsTheOpenStroke)
{
    TellgardImage layer(LAYER_FOREGROUND);
    AddClosedStroke(layer, {{0, 0}, {1, 1}});
    AddStroke(layer, {{5, 5}});
    EXPECT_EQ(layer.DeleteAll(DELALL_EVERYTHING), IMGRES_OK);
    EXPECT_EQ(layer.GetObjectCount(), 0u);
    EXPECT_EQ(layer.GetParsedCount(), 0u);
    EXPECT_EQ(layer.GetOpenStroke(), nullptr);
    // Empty ranges are recognised by begin meeting end. GetLastObject also gives the end iterator
    // here, so it has to be compared before it is dereferenced.
    EXPECT_EQ(layer.GetFirst(), layer.GetParsedEnd());
    EXPECT_EQ(layer.GetFirstObject(), layer.GetObjectsEnd());
    EXPECT_EQ(layer.GetLastObject(), layer.GetObjectsEnd());
}

// Live objects stand at the front of the parsed list and undone ones behind them. Undo and Redo
// move that boundary by one, and at either end they must report a result instead of moving it.
TEST(LayerUndoState, ResultsAtEveryBound)
{
    TellgardImage layer(LAYER_FOREGROUND);
    struct Step {
        uint32_t (TellgardImage::*operation)();
        uint32_t expected;
    };
    EXPECT_EQ(layer.Undo(), IMGRES_NOTHING_TO_UNDO);
    EXPECT_EQ(layer.Redo(), IMGRES_NOTHING_TO_REDO);
    AddClosedStroke(layer, {{0, 0}});
    AddClosedStroke(layer, {{9, 9}});
    // The steps share one layer, so their order matters. The undos take the live count from 2 to 0
    // and a redo brings it to 1. The clear is then redone and undone, which must restore that 1
    // and not 2, or the next Redo would have nothing to do.
    const Step steps[] = {
        {&TellgardImage::Redo, IMGRES_NOTHING_TO_REDO},
        {&TellgardImage::UndoClearScreen, IMGRES_NOTHING_TO_UNDO},  // not in its cleared state
        {&TellgardImage::Undo, IMGRES_OK},
        {&TellgardImage::Undo, IMGRES_OK},
        {&TellgardImage::Undo, IMGRES_NOTHING_TO_UNDO},
        {&TellgardImage::RedoClearScreen, IMGRES_NOTHING_TO_REDO},
        {&TellgardImage::Redo, IMGRES_OK},
        {&TellgardImage::RedoClearScreen, IMGRES_OK},
        {&TellgardImage::UndoClearScreen, IMGRES_OK},
        {&TellgardImage::Redo, IMGRES_OK},
        {&TellgardImage::Redo, IMGRES_NOTHING_TO_REDO},
    };
    int i = 0;
    for (const Step& s : steps) {
        // Without the step number a failure would look the same for each pass of the loop.
        SCOPED_TRACE(i++);
        EXPECT_EQ((layer.*s.operation)(), s.expected);
    }
    EXPECT_EQ(layer.CheckRedoStatus(), 1);
    EXPECT_EQ(LiveParsed(layer).size(), 2u);
}

TEST(LayerReclaim, ObjectsThatLeaveTheListAreDestroyedWithTheirPrimitives)
{
    TellgardImage layer(LAYER_FOREGROUND);
    AddClosedStroke(layer, {{0, 0}, {1, 1}, {2, 2}});
    AddClosedStroke(layer, {{5, 5}, {6, 6}});
    layer.Undo();
    AddClosedStroke(layer, {{7, 7}});  // drops the undone stroke
    EXPECT_EQ(layer.GetParsedCount(), 2u);
    // Three points of the first stroke and the new one at (7, 7); the two points of the undone
    // stroke went with it.
    EXPECT_EQ(layer.GetObjectCount(), 4u);

    layer.ClearScreen();
    AddClosedStroke(layer, {{8, 8}});  // a cleared-then-redrawn layer
    EXPECT_EQ(layer.GetParsedCount(), 1u);
    // Closing a new stroke after a clear drops the cleared objects, so the four earlier points are
    // gone and only (8, 8) is left.
    EXPECT_EQ(layer.GetObjectCount(), 1u);
    // The clear cannot bring back what is gone, and undoing it is well defined.
    layer.Undo();
    EXPECT_EQ(layer.UndoClearScreen(), IMGRES_OK);
    EXPECT_EQ(LiveParsed(layer).size(), 0u);

    layer.Redo();
    AddClosedStroke(layer, {{9, 9}, {10, 10}});
    layer.Undo();
    layer.ClearUndo();
    // ClearUndo discards the undone stroke with its two points; the live point at (8, 8) stays.
    EXPECT_EQ(layer.GetObjectCount(), 1u);
    EXPECT_EQ(layer.DeleteFirst(), 0u);
    EXPECT_EQ(layer.GetObjectCount(), 0u);
    EXPECT_EQ(layer.GetParsedCount(), 0u);
    EXPECT_EQ(layer.DeleteFirst(), 0u);
}

// Strokes dropped by the thousand leave the object list at once and in any order, and what stays
// keeps its order; a cut flushes the rest.
TEST(LayerReclaim, ManyDroppedStrokesLeaveTheRestInOrder)
{
    TellgardImage layer(LAYER_FOREGROUND);
    const auto kept = AddClosedStroke(layer, {{1, 1}, {2, 2}});
    const std::vector<Point_t> stroke = {{10, 10}, {20, 10}, {30, 10}, {40, 10}};
    for (int i = 0; i < 3000; ++i) {
        // Only the first of the four points starts a stroke, and i moves each stroke down by one,
        // so the loop makes 3000 separate strokes of four points.
        for (Point_t p : stroke)
            layer.AddAtTail(MakePoint(p + Point_t(0, i), p == stroke.front()));
        layer.CloseLastObject();
    }
    for (int i = 0; i < 3000; ++i)
        layer.Undo();
    const auto later = AddClosedStroke(layer, {{5, 5}, {6, 6}, {7, 7}});
    // Closing the later stroke drops all 3000 undone ones, 12000 points, in one go. Left are the 2
    // kept points and the 3 later ones.
    EXPECT_EQ(layer.GetObjectCount(), 5u);
    std::vector<CSketchObject*> listed(layer.GetFirstObject(), layer.GetObjectsEnd());
    EXPECT_EQ(listed, (std::vector<CSketchObject*>{kept[0], kept[1], later[0], later[1], later[2]}));
    EXPECT_EQ(*layer.GetLastObject(), later[2]);

    // A cut keeps what it takes away, for undo, until its edit is forgotten.
    Rect_t all(0, 0, 3, 3);
    // The kept stroke from (1, 1) to (2, 2) lies inside the rectangle and is taken out; the later
    // one starts at (5, 5) and is not touched.
    layer.CutToRect(all);
    EXPECT_EQ(layer.GetObjectCount(), 5u);
    layer.ForgetEdits();
    EXPECT_EQ(layer.GetObjectCount(), 3u);
    listed.assign(layer.GetFirstObject(), layer.GetObjectsEnd());
    EXPECT_EQ(listed, (std::vector<CSketchObject*>{later[0], later[1], later[2]}));
}

TEST(LayerCutting, NormalisesTheRectangleAndWithNothingToCutChangesNothing)
{
    TellgardImage layer(LAYER_FOREGROUND);
    AddClosedStroke(layer, {{0, 0}, {1, 1}});
    layer.Undo();
    Rect_t rect(50, 60, 10, 20);
    EXPECT_EQ(layer.CutToRect(rect), IMGRES_OK);
    // The rectangle is passed by reference and comes back with its corners in order: left 50 and
    // right 10 become 10 and 50, top 60 and bottom 20 become 20 and 60.
    EXPECT_EQ(rect, Rect_t(10, 20, 50, 60));
    EXPECT_EQ(layer.UndoEdit(), IMGRES_NOTHING_TO_UNDO) << "no edit";
    // The only stroke is undone and a cut looks at live objects. Recording an edit for it would
    // have thrown the undone stroke away.
    EXPECT_EQ(layer.Redo(), IMGRES_OK) << "what could be redone still can";
}

// The open stroke is closed even though the rectangle is nowhere near it. If it stayed open, (520,
// 520) would become its third vertex.
TEST(LayerCutting, ClosesTheOpenStrokeBeforeCutting)
{
    TellgardImage layer(LAYER_FOREGROUND);
    auto open = AddStroke(layer, {{500, 500}, {510, 510}});
    Rect_t elsewhere(0, 0, 10, 10);
    layer.CutToRect(elsewhere);
    EXPECT_EQ(layer.GetOpenStroke(), nullptr);
    ASSERT_EQ(layer.GetParsedCount(), 1u);
    EXPECT_EQ(VertexPositions(*layer.GetFirst()), (std::vector<Point_t>{{500, 500}, {510, 510}}));
    // A later continuing point starts its own stroke instead of trailing behind the cut's pieces.
    layer.AddAtTail(MakePoint({520, 520}, false));
    EXPECT_EQ(open[1]->GetNext(), nullptr);
}

TEST(LayerCutting, PiecesTakeTheCutObjectsPlaceInOneStepOfTheHistory)
{
    LayeredImage drawing;
    TellgardImage& layer = *drawing.GetForeground();
    AddClosedStroke(drawing, {{100, 100}, {120, 100}});  // kept: before the cut ones
    AddClosedStroke(drawing, {{12, 12}, {18, 18}});      // wholly inside: removed
    AddClosedStroke(drawing, {{0, 15}, {30, 15}});       // crosses the rectangle: two pieces
    AddClosedStroke(drawing, {{200, 200}});              // kept: after them
    ASSERT_EQ(drawing.GetHistory().size(), 4u);
    const std::vector<std::vector<Point_t>> whole = {
        {{100, 100}, {120, 100}}, {{12, 12}, {18, 18}}, {{0, 15}, {30, 15}}, {{200, 200}}};
    // Reads the live list anew on each call, because the cut, its undo and its redo exchange the
    // objects themselves.
    const auto positions = [&] {
        std::vector<std::vector<Point_t>> all;
        for (ParsedObject* p : LiveParsed(layer))
            all.push_back(VertexPositions(p));
        return all;
    };

    // The corners are swapped; once in order they are (10, 10) and (20, 20), so the stroke along y
    // = 15 is split at x = 10 and x = 20.
    Rect_t rect(20, 20, 10, 10);
    drawing.CutToRect(rect);
    const std::vector<std::vector<Point_t>> cut = {
        {{100, 100}, {120, 100}}, {{0, 15}, {10, 15}}, {{20, 15}, {30, 15}}, {{200, 200}}};
    EXPECT_EQ(positions(), cut);
    EXPECT_EQ(AllParsed(layer).size(), 4u);
    EXPECT_EQ(drawing.GetHistory().size(), 5u);
    EXPECT_EQ(drawing.GetHistory().back(), LAYERCMD_EDIT | LAYER_FOREGROUND) << "the cut is one step";
    // The pieces' primitives are the layer's; the cut strokes keep theirs, for undo.
    EXPECT_EQ(layer.GetObjectCount(), 7u + 4u);
    for (ParsedObject* p : AllParsed(layer))
        for (CSketchObject* v = static_cast<ParsedStroke*>(p)->GetFirstVertex(); v; v = v->GetNext()) {
            EXPECT_TRUE(layer.HoldsObject(v));
            EXPECT_EQ(v->GetGroup(), OBJGROUP_POINT);
        }

    EXPECT_EQ(drawing.Undo(), LAYER_FOREGROUND);
    EXPECT_EQ(positions(), whole);
    EXPECT_EQ(drawing.CheckRedoStatus(), 0);
    EXPECT_EQ(drawing.Redo(), LAYER_FOREGROUND);
    EXPECT_EQ(positions(), cut);
    EXPECT_EQ(drawing.Undo(), LAYER_FOREGROUND);
    // The cut is already undone, so these four take back the strokes. The five redos below bring
    // back the strokes and then the cut.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(drawing.Undo(), LAYER_FOREGROUND);
    EXPECT_EQ(drawing.CheckUndoStatus(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(drawing.Redo(), LAYER_FOREGROUND);
    EXPECT_EQ(positions(), cut);

    // Undone, then overtaken by a new stroke: the pieces go for good, the strokes stay.
    drawing.Undo();
    AddClosedStroke(drawing, {{300, 300}});
    auto withNew = whole;
    withNew.push_back({{300, 300}});
    EXPECT_EQ(positions(), withNew);
    EXPECT_EQ(drawing.CheckRedoStatus(), 1);
    // Seven original points and the new one; the four points of the pieces are destroyed with the
    // redo they belonged to.
    EXPECT_EQ(layer.GetObjectCount(), 8u);
}

TEST(LayerCutting, StrokesTheCutWouldTakeNothingFromStayAndTheCutIsNoStep)
{
    LayeredImage drawing;
    // The diagonal reaches x = 80 only at y = 80, far below the rectangle, so overlapping bounds
    // alone must not cause a cut.
    AddClosedStroke(drawing, {{0, 0}, {100, 100}});    // its rectangle holds the corner (80, 0)-(100, 20)
    AddClosedStroke(drawing, {{200, 10}, {100, 10}});  // ends on the rectangle's right edge
    drawing.AddAtTail(MakePicture(Rect_t(500, 500, 600, 600)));
    ASSERT_EQ(drawing.Undo(), LAYER_BACKGROUND);
    const std::vector<ParsedObject*> strokes = LiveParsed(*drawing.GetForeground());

    Rect_t rect(80, 0, 100, 20);
    drawing.CutToRect(rect);
    // This compares pointers, so even replacing a stroke with an equal copy would fail.
    EXPECT_EQ(LiveParsed(*drawing.GetForeground()), strokes);
    EXPECT_EQ(drawing.GetForeground()->GetObjectCount(), 4u);
    EXPECT_EQ(drawing.GetHistory(), (std::vector<uint16_t>{LAYER_FOREGROUND, LAYER_FOREGROUND, LAYER_BACKGROUND}));
    EXPECT_EQ(drawing.Redo(), LAYER_BACKGROUND) << "what could be redone still can";
}

TEST(LayerSplice, TakesOverEverythingAndClosesBothOpenStrokes)
{
    TellgardImage target(LAYER_FOREGROUND);
    TellgardImage source(LAYER_FOREGROUND);
    AddClosedStroke(target, {{0, 0}});
    target.Undo();  // dropped by the splice
    auto targetOpen = AddStroke(target, {{1, 1}, {2, 2}});
    AddClosedStroke(source, {{10, 10}});
    AddClosedStroke(source, {{20, 20}});
    source.Undo();  // undone objects become live in the target
    auto sourceOpen = AddStroke(source, {{30, 30}, {31, 31}});

    target.SpliceImages(&source);
    EXPECT_EQ(source.GetObjectCount(), 0u);
    EXPECT_EQ(source.GetParsedCount(), 0u);
    EXPECT_EQ(source.GetOpenStroke(), nullptr);
    EXPECT_EQ(target.GetOpenStroke(), nullptr);
    const auto live = LiveParsed(target);
    ASSERT_EQ(live.size(), 4u);
    EXPECT_EQ(VertexPositions(live[0]), (std::vector<Point_t>{{1, 1}, {2, 2}}));
    EXPECT_EQ(VertexPositions(live[1]), (std::vector<Point_t>{{10, 10}}));
    EXPECT_EQ(VertexPositions(live[3]), (std::vector<Point_t>{{30, 30}, {31, 31}}));
    // Two points from the target's open stroke, one each from (10, 10) and (20, 20), and two from
    // the source's open stroke. The undone (0, 0) is not among them.
    EXPECT_EQ(target.GetObjectCount(), 6u);
    EXPECT_TRUE(target.HoldsObject(sourceOpen[0]));
    EXPECT_EQ(targetOpen[1]->GetNext(), nullptr);

    // The moved primitives keep their places: taking them out needs no search.
    while (target.GetParsedCount() > 0)
        target.DeleteFirst();
    EXPECT_EQ(target.GetObjectCount(), 0u);
    target.SpliceImages(nullptr);
    target.SpliceImages(&target);
}

TEST(LayerPartials, TheOpenStrokeWalkStopsAtTheFirstFailure)
{
    struct CountUntil : ApplyFunction {
        int calls = 0;
        // The second call returns a non-zero result, which ends the walk before the third vertex.
        uint32_t operator()(CSketchObject&) override { return ++calls == 2 ? IMGRES_BAD_COMMAND : 0; }
    };
    TellgardImage layer(LAYER_FOREGROUND);
    CountUntil none;
    layer.ApplyToPartials(none);
    EXPECT_EQ(none.calls, 0);
    AddStroke(layer, {{0, 0}, {1, 1}, {2, 2}});
    CountUntil fn;
    layer.ApplyToPartials(fn);
    EXPECT_EQ(fn.calls, 2);
}

TEST(LayerBounds, ClosesTheOpenStrokeAndMeasuresLiveObjects)
{
    TellgardImage layer(LAYER_FOREGROUND);
    AddClosedStroke(layer, {{100, 100}});
    layer.Undo();
    AddStroke(layer, {{0, 0}, {10, 0}});
    Rect_t bounds;
    layer.GetBounds(&bounds);
    // The undone point at (100, 100) is left out. The line from (0, 0) to (10, 0) grows by 2 on
    // each side, which gives -2 to 12 across and -2 to 2 down.
    EXPECT_EQ(bounds, Rect_t(-2, -2, 12, 2));
    EXPECT_EQ(layer.GetOpenStroke(), nullptr);
}

TEST(FreeStandingLayer, WorksWithoutHistory)
{
    TellgardImage* layer = GetNewTellgardImage(0x102);
    ASSERT_NE(layer, nullptr);
    // 0x102 comes out as 2, so the bits above the low byte do not reach the id.
    EXPECT_EQ(layer->GetImageID(), 2u);
    AddClosedStroke(*layer, {{0, 0}});
    layer->AddAtTail(MakePicture(Rect_t(0, 0, 5, 5)));
    EXPECT_EQ(layer->Undo(), IMGRES_OK);
    ReleaseTellgardImage(layer);
    ReleaseTellgardImage(nullptr);
}
