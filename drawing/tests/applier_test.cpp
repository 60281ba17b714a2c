// Appliers: the walk order (initialise, live objects through the predicate, the open stroke
// always, terminate only on success), layer walks and their results, the predicates, the
// accumulators, the shifter that pastes one drawing into another, and sending.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model_fixtures.h"
#include "raziri/applier.h"
#include "wire_recording.h"

namespace {

// Records every call it gets, naming objects by the labels the test gives them.
class SpyFunction : public ApplyFunction {
public:
    // Keyed by address, so a test must label an object before the walk. An object without a label
    // is logged as "?", which makes an unexpected visit show up in the compared call list.
    std::map<const CSketchObject*, std::string> names;
    std::map<std::string, uint32_t> failOn;
    uint32_t initialiseResult = 0;
    uint32_t terminateResult = 0;
    std::vector<std::string> calls;

    uint32_t Initialise(Applier&) override
    {
        calls.push_back("init");
        return initialiseResult;
    }
    // The call is logged before the failure is looked up, so the object that fails still appears
    // in calls as the last one its walk reached. An object missing from failOn answers 0.
    uint32_t operator()(CSketchObject& object) override
    {
        const auto it = names.find(&object);
        const std::string name = it == names.end() ? "?" : it->second;
        calls.push_back(name);
        const auto fail = failOn.find(name);
        return fail == failOn.end() ? 0 : fail->second;
    }
    uint32_t Terminate(Applier&) override
    {
        calls.push_back("term");
        return terminateResult;
    }
};

// Refuses the objects it is told to.
class SpyPredicate : public ApplyPredicate {
public:
    std::vector<const CSketchObject*> refused;
    // Counts refused objects as well as accepted ones, since it goes up before the lookup.
    int asked = 0;
    bool operator()(CSketchObject& object) override
    {
        ++asked;
        return std::find(refused.begin(), refused.end(), &object) == refused.end();
    }
};

// Answers with a scripted result per layer id and counts the calls.
class ScriptedImageFunction : public ImageFunction {
public:
    std::map<uint32_t, uint32_t> results;
    std::vector<uint32_t> called;
    // The lookup with [] adds a missing layer id with the value 0, so an unscripted layer answers
    // 0 instead of failing.
    uint32_t operator()(TellgardImage& layer) override
    {
        called.push_back(layer.GetImageID());
        return results[layer.GetImageID()];
    }
};

// A layer with three live strokes A, B, C, one undone stroke U and an open stroke p1 p2.
struct WalkFixture {
    TellgardImage layer{LAYER_FOREGROUND};
    SpyFunction spy;
    std::vector<CLinkedPoint*> open;

    // The order of the steps makes the labels right. Four strokes are closed first, the undo takes
    // back the last of them, and the open stroke comes after that so that the undo can't touch it.
    WalkFixture()
    {
        for (Point_t at : {Point_t(0, 0), Point_t(10, 0), Point_t(20, 0), Point_t(30, 0)})
            AddClosedStroke(layer, {at});
        layer.Undo();
        open = AddStroke(layer, {{40, 0}, {50, 0}});
        const char* labels[] = {"A", "B", "C", "U"};
        int i = 0;
        // Labels go by position in the list, oldest first, which makes the undone stroke at (30,
        // 0) "U". The labels array has four entries, so adding a closed stroke to the fixture
        // needs another label.
        for (ParsedObject* p : AllParsed(layer))
            spy.names[p] = labels[i++];
        // An open stroke is visited vertex by vertex, so its vertices are labelled themselves; a
        // closed stroke gets one label for the whole.
        spy.names[open[0]] = "p1";
        spy.names[open[1]] = "p2";
    }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(Applier, AnEmptyLayerStillInitialisesAndTerminates)
{
    TellgardImage layer(LAYER_FOREGROUND);
    SpyFunction spy;
    spy.terminateResult = 0x42;
    AlwaysApplyPredicate always;
    // The walk runs inside the constructor: the log is complete on the next line, and the applier
    // then serves only to read the result. The spy and the predicate must therefore be set up
    // before this point.
    Applier walk(layer, always, spy);
    EXPECT_EQ(spy.calls, (Calls{"init", "term"}));
    // When nothing fails, the word from Terminate becomes the result of the walk.
    EXPECT_EQ(walk.GetResult(), 0x42u);
    EXPECT_EQ(walk.GetSourceImage(), &layer);
}

TEST(Applier, WalkOrderAndStops)
{
    struct Case {
        const char* name;
        uint32_t initialise;
        std::map<std::string, uint32_t> failOn;
        bool refuseB;
        Calls calls;
        uint32_t result;
    };
    // The result is the failure of Initialise or of the first failing object, and otherwise what
    // Terminate returns. That is why the last case ends with 0 although A answered IMGRES_OK: the
    // word of a successful object isn't kept. A failure in the open stroke, such as the 7 from p1,
    // neither shows in the result nor holds back Terminate.
    const Case cases[] = {
        {"everything live, then the open stroke", 0, {}, false, {"init", "A", "B", "C", "p1", "p2", "term"}, 0},
        {"a refused object is skipped", 0, {}, true, {"init", "A", "C", "p1", "p2", "term"}, 0},
        {"a failure stops the objects but not the open stroke",
         0,
         {{"B", IMGRES_BAD_COMMAND}},
         false,
         {"init", "A", "B", "p1", "p2"},
         IMGRES_BAD_COMMAND},
        {"the open stroke's own walk stops at its failure, which does not reach the result",
         0,
         {{"p1", 7}},
         false,
         {"init", "A", "B", "C", "p1", "term"},
         0},
        {"a failed initialise walks only the open stroke", 5, {}, false, {"init", "p1", "p2"}, 5},
        {"a success word is not a failure",
         0,
         {{"A", IMGRES_OK}},
         false,
         {"init", "A", "B", "C", "p1", "p2", "term"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own fixture, because the spy's log and its scripted failures would
        // otherwise carry over into the next case.
        WalkFixture f;
        f.spy.initialiseResult = c.initialise;
        f.spy.failOn = c.failOn;
        SpyPredicate predicate;
        if (c.refuseB)
            predicate.refused.push_back(AllParsed(f.layer)[1]);
        Applier walk(f.layer, predicate, f.spy);
        EXPECT_EQ(f.spy.calls, c.calls);
        EXPECT_EQ(walk.GetResult(), c.result);
    }
}

TEST(Applier, ThePredicateIsNeverAskedAboutTheOpenStroke)
{
    WalkFixture f;
    SpyPredicate predicate;
    Applier walk(f.layer, predicate, f.spy);
    // The three are A, B and C. The undone U is passed over without a question, and so are p1 and
    // p2.
    EXPECT_EQ(predicate.asked, 3);
}

TEST(LayeredApplier, WalksAcceptedLayersBackgroundFirst)
{
    LayeredImage d;
    d.AddAtTail(MakePicture(Rect_t(0, 0, 10, 10)));
    AddClosedStroke(d, {{5, 5}});
    SpyFunction spy;
    // Each layer holds a single object here, so its first entry is the one to label. The picture
    // has gone to the background and the stroke to the foreground.
    spy.names[*d.GetBackground()->GetFirst()] = "picture";
    spy.names[*d.GetForeground()->GetFirst()] = "stroke";
    AlwaysApplyPredicate always;

    LayeredApplier all(d, always, spy);
    // Initialise and Terminate run once per layer, not once per drawing, so a function object that
    // gathers over both layers must not start afresh in Initialise.
    EXPECT_EQ(spy.calls, (Calls{"init", "picture", "term", "init", "stroke", "term"}));
    EXPECT_EQ(all.GetResult(), 0u);

    spy.calls.clear();
    ApplyIfLayer foreground(LAYER_FOREGROUND);
    LayeredApplier one(d, always, spy, foreground);
    EXPECT_EQ(spy.calls, (Calls{"init", "stroke", "term"}));

    spy.calls.clear();
    // The 9 from the picture ends the background walk before its Terminate and keeps the
    // foreground from being started at all.
    spy.failOn["picture"] = 9;
    LayeredApplier stopped(d, always, spy);
    EXPECT_EQ(spy.calls, (Calls{"init", "picture"}));
    EXPECT_EQ(stopped.GetResult(), 9u);

    spy.calls.clear();
    // Mask 4 matches neither layer id, 1 or 2. No function call is made, and the result stays 0
    // even though "picture" is still scripted to fail.
    ApplyIfLayer none(4);
    LayeredApplier nothing(d, always, spy, none);
    EXPECT_TRUE(spy.calls.empty());
    EXPECT_EQ(nothing.GetResult(), 0u);
}

TEST(LayerApplier, GoesOnPastLayersWithNothingToDo)
{
    // A success is kept when a later layer has nothing to do. Without a success the last answer
    // wins, so IMGRES_NOTHING_DONE followed by IMGRES_NOTHING_TO_REDO gives the latter. If no
    // layer is accepted the result is 1, unlike LayeredApplier, which gives 0 in that case.
    struct Case {
        const char* name;
        unsigned mask;
        uint32_t background, foreground;
        std::vector<uint32_t> called;
        uint32_t result;
    };
    const Case cases[] = {
        {"background has nothing, foreground succeeds",
         LAYER_ALL,
         IMGRES_NOTHING_TO_UNDO,
         IMGRES_OK,
         {1, 2},
         IMGRES_OK},
        {"the first success stays", LAYER_ALL, IMGRES_OK, IMGRES_NOTHING_TO_REDO, {1, 2}, IMGRES_OK},
        {"neither has anything",
         LAYER_ALL,
         IMGRES_NOTHING_TO_UNDO,
         IMGRES_NOTHING_TO_UNDO,
         {1, 2},
         IMGRES_NOTHING_TO_UNDO},
        {"nothing done goes on too",
         LAYER_ALL,
         IMGRES_NOTHING_DONE,
         IMGRES_NOTHING_TO_REDO,
         {1, 2},
         IMGRES_NOTHING_TO_REDO},
        {"a real failure stops the walk", LAYER_ALL, IMGRES_BAD_LAYER, IMGRES_OK, {1}, IMGRES_BAD_LAYER},
        {"no layer accepted", 4, IMGRES_OK, IMGRES_OK, {}, 1},
        {"one layer", LAYER_FOREGROUND, IMGRES_OK, IMGRES_NOTHING_DONE, {2}, IMGRES_NOTHING_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayeredImage d;
        ScriptedImageFunction fn;
        // The keys are the layer ids: 1 for the background, 2 for the foreground.
        fn.results = {{1, c.background}, {2, c.foreground}};
        ApplyIfLayer layers(c.mask);
        LayerApplier walk(d, fn, layers);
        EXPECT_EQ(fn.called, c.called);
        EXPECT_EQ(walk.GetResult(), c.result);
    }
    LayeredImage d;
    ScriptedImageFunction fn;
    // Without a layer predicate both layers are visited, background first.
    LayerApplier all(d, fn);
    EXPECT_EQ(fn.called, (std::vector<uint32_t>{1, 2}));
}

TEST(Predicates, WithinAndIntersectRules)
{
    struct Case {
        bool intersect;
        Rect_t bounds;
        bool accepted;
    };
    // Within allows shared edges, so an object equal to the area passes, but a right edge of 101
    // is one too far. Intersect needs a real overlap: starting at x = 100 only touches the area
    // and is refused, while 99 overlaps by one unit. An object that surrounds the area intersects
    // it too.
    const Case cases[] = {
        {false, Rect_t(0, 0, 100, 100), true},    {false, Rect_t(50, 50, 101, 60), false},
        {false, Rect_t(10, 10, 20, 20), true},    {true, Rect_t(100, 0, 120, 10), false},
        {true, Rect_t(99, 0, 120, 10), true},     {true, Rect_t(-10, -10, 0, 0), false},
        {true, Rect_t(-10, -10, 200, 200), true},
    };
    const Rect_t area(0, 0, 100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bounds) + (c.intersect ? " intersect" : " within"));
        TestPicture object(c.bounds);
        ApplyWithinPredicate predicate(area, c.intersect);
        EXPECT_EQ(predicate(object), c.accepted);
        // A discarded object is refused under both rules, whatever its position. The group change
        // stays on the object, so this check has to follow the one on position.
        object.SetGroup(OBJGROUP_DISCARD);
        EXPECT_FALSE(predicate(object));
    }

    LayeredImage d;
    ApplyIfLayer all(LAYER_ALL), foreground(LAYER_FOREGROUND), background(LAYER_BACKGROUND);
    EXPECT_TRUE(all(*d.GetBackground()));
    EXPECT_TRUE(all(*d.GetForeground()));
    EXPECT_FALSE(foreground(*d.GetBackground()));
    EXPECT_TRUE(foreground(*d.GetForeground()));
    EXPECT_TRUE(background(*d.GetBackground()));
}

TEST(Accumulators, BoundsAndPartsInsideAClip)
{
    LayeredImage d;
    d.AddAtTail(MakePicture(Rect_t(50, 50, 300, 300)));
    AddClosedStroke(d, {{500, 500}, {600, 600}});

    AlwaysApplyPredicate always;
    RectAccumulator bounds;
    LayeredApplier measure(d, always, bounds);
    Rect_t all;
    bounds.GetResult(&all);
    // The union runs from the picture's corner (50, 50) to the stroke's far end. That end is 602
    // and not 600 because a vertex's rectangle reaches beyond its position by the half width of
    // the pen.
    EXPECT_EQ(all, Rect_t(50, 50, 602, 602));

    // The stroke lies outside the clip; the picture counts whole, beyond the clip too.
    const Rect_t clip(0, 0, 100, 100);
    IntersectionAccumulator parts(clip);
    LayeredApplier inside(d, always, parts);
    Rect_t part;
    parts.GetResult(&part);
    EXPECT_EQ(part, Rect_t(50, 50, 300, 300));

    LayeredImage strokesOnly;
    AddClosedStroke(strokesOnly, {{500, 500}, {600, 600}});
    IntersectionAccumulator none(clip);
    LayeredApplier outside(strokesOnly, always, none);
    none.GetResult(&part);
    // part still holds the picture's rectangle from above, so this also shows that GetResult
    // overwrites its argument with an empty rectangle when nothing met the clip.
    EXPECT_EQ(part, Rect_t(0, 0, 0, 0));
}

TEST(ObjectShifter, PastesEveryObjectMovedIntoTheMatchingLayer)
{
    LayeredImage pasted;
    pasted.AddAtTail(MakePicture(Rect_t(0, 0, 10, 10)));
    AddClosedStroke(pasted, {{0, 0}, {5, 5}});
    auto open = AddStroke(pasted, {{20, 20}, {30, 25}});
    LayeredImage document;
    AddClosedStroke(document, {{1000, 1000}});

    // At scale 1.0 the mapper only moves points: (5, 5) becomes (105, 55) and (20, 20) becomes
    // (120, 70), the positions expected below.
    MapperBase mapper(Point_t(100, 50), 1.0f);
    ObjectShifter shifter(&document, &mapper, LAYER_ALL);
    AlwaysApplyPredicate always;
    {
        // The program's paste: one step for both layers.
        const LayeredImage::EditStep step(&document);
        // The splices happen in this constructor, while the step is alive. The enclosing block
        // ends the step before the history is read, and without the step the single entry for both
        // layers couldn't be expected.
        LayeredApplier paste(pasted, always, shifter);
        EXPECT_EQ(paste.GetResult(), 0u);
    }

    // Objects are moved, not copied, so the source ends up empty. Its open stroke goes along and
    // arrives as a finished one.
    EXPECT_EQ(pasted.GetBackground()->GetObjectCount() + pasted.GetForeground()->GetObjectCount(), 0u);
    EXPECT_EQ(pasted.GetForeground()->GetOpenStroke(), nullptr);
    const auto background = LiveParsed(*document.GetBackground());
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0]->GetPosition(), Point_t(100, 50));
    const auto foreground = LiveParsed(*document.GetForeground());
    // The document's own stroke comes first, then the pasted closed stroke, then the one that was
    // open.
    ASSERT_EQ(foreground.size(), 3u);
    EXPECT_EQ(VertexPositions(foreground[1]), (std::vector<Point_t>{{100, 50}, {105, 55}}));
    EXPECT_EQ(VertexPositions(foreground[2]), (std::vector<Point_t>{{120, 70}, {130, 75}}));
    // One entry stands for the drawn stroke and one for the whole paste, which is why a single
    // Undo empties the background and leaves one foreground stroke.
    EXPECT_EQ(document.GetHistory(), (std::vector<uint16_t>{LAYER_FOREGROUND, LAYERCMD_EDIT | LAYER_ALL}));
    EXPECT_EQ(document.Undo(), LAYER_ALL);
    EXPECT_TRUE(LiveParsed(*document.GetBackground()).empty());
    EXPECT_EQ(LiveParsed(*document.GetForeground()).size(), 1u);
    EXPECT_EQ(document.Redo(), LAYER_ALL);
    // Compares the list from before the undo with the one after the redo, so the same objects must
    // return in the same order.
    EXPECT_EQ(LiveParsed(*document.GetForeground()), foreground);
}

TEST(ObjectShifter, WithoutATargetLayerNothingIsSpliced)
{
    LayeredImage pasted;
    AddClosedStroke(pasted, {{0, 0}});
    LayeredImage document;
    MapperBase mapper(Point_t(10, 10), 1.0f);
    // A layer mask of 0 names no target. The walk then reports 1, the stroke stays in the source
    // and the document gains nothing.
    ObjectShifter shifter(&document, &mapper, 0);
    AlwaysApplyPredicate always;
    LayeredApplier paste(pasted, always, shifter);
    EXPECT_EQ(paste.GetResult(), 1u);
    EXPECT_EQ(pasted.GetForeground()->GetParsedCount(), 1u);
    EXPECT_EQ(document.GetForeground()->GetParsedCount(), 0u);
}

TEST(ObjectShifter, TheSpliceWaitsForTheTargetsLock)
{
    LayeredImage pasted;
    AddClosedStroke(pasted, {{0, 0}});
    LayeredImage document;
    MapperBase mapper;
    std::atomic<bool> done{false};
    // Taken before the thread starts; otherwise the paster could splice first and the checks below
    // would fail.
    std::unique_lock held(document);
    std::thread paster([&] {
        ObjectShifter shifter(&document, &mapper, LAYER_ALL);
        AlwaysApplyPredicate always;
        LayeredApplier paste(pasted, always, shifter);
        done = true;
    });
    // Gives a paster that ignores the lock time to finish and be noticed. A paster that waits
    // can't set done however long this takes, so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    EXPECT_EQ(document.GetForeground()->GetParsedCount(), 0u);
    // Must come before the join: the paster needs this lock to finish, so joining while holding it
    // would hang.
    held.unlock();
    paster.join();
    std::lock_guard guard(document);
    EXPECT_EQ(document.GetForeground()->GetParsedCount(), 1u);
}

TEST(SendApplier, SendsEveryLiveObjectAndTheOpenStroke)
{
    LayeredImage d;
    AddClosedStroke(d, {{1, 2}});
    AddClosedStroke(d, {{9, 9}});
    d.Undo();
    AddStroke(d, {{3, 4}});
    SketchDrawingContext ctx(nullptr);
    SendApplier send(ctx);
    AlwaysApplyPredicate always;
    uint32_t result = 1;
    const auto bytes = RecordMessages([&] { result = LayeredApplier(d, always, send).GetResult(); });
    // Each stroke is a start byte 08, a width pair 0A 01, a point 04 with two-byte x and y and
    // three colour bytes, and an end byte 09. Only (1, 2) and the open (3, 4) appear; the undone
    // (9, 9) is left out.
    EXPECT_EQ(bytes, Bytes("08 0A 01 04 00 01 00 02 00 00 00 09 08 0A 01 04 00 03 00 04 00 00 00 09"));
    EXPECT_EQ(ResultCode(result), 0);
}

TEST(SendInsideApplier, SendsTheOpenStrokesPieceInsideOnceAndLeavesItOpen)
{
    LayeredImage d;
    AddClosedStroke(d, {{0, 15}, {30, 15}});
    const std::vector<CLinkedPoint*> open = AddStroke(d, {{15, 0}, {15, 30}});
    // The two points are the corner and the size of the area, so it spans 10 to 20 on both axes.
    SketchDrawingContext ctx(nullptr, Point_t(10, 10), Point_t(10, 10), 1.0f);
    // With a zero offset the recorded points keep their drawing coordinates, so the crossing at x
    // = 10 is sent as 00 0A.
    ctx.SetMapperOffset(Point_t(0, 0));
    SendInsideApplier copy(ctx);
    AlwaysApplyPredicate always;
    uint32_t result = 1;
    const auto bytes = RecordMessages([&] { result = LayeredApplier(d, always, copy).GetResult(); });
    // (10, 15)-(20, 15) of the finished stroke, then (15, 10)-(15, 20) of the open one.
    EXPECT_EQ(bytes, Bytes("08 0A 01 04 00 0A 00 0F 00 00 00 04 00 14 00 0F 00 00 00 09 "
                           "08 0A 01 04 00 0F 00 0A 00 00 00 04 00 0F 00 14 00 00 00 09"));
    EXPECT_EQ(ResultCode(result), 0);
    // Sending the piece must not close or replace the open stroke: its first vertex is still the
    // same object.
    EXPECT_EQ(d.GetForeground()->GetOpenStroke(), open.front());
}
