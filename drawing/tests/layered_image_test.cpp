// The drawing: where objects go, the layer command history through adds, clears, undo and redo,
// the history commands themselves, and rendering into an image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <vector>

#include "model_fixtures.h"
#include "raziri/drawing_context.h"
#include "raziri/layered_image.h"

namespace {

using History = std::vector<uint16_t>;

// GoogleTest builds a new fixture object for each test, so no history or layer content carries
// over from one test to the next.
class DrawingTest : public testing::Test {
protected:
    std::unique_ptr<LayeredImage> drawing = std::make_unique<LayeredImage>();
    // Members are initialised in the order they are declared, so drawing has to stay above this
    // reference to it.
    LayeredImage& d = *drawing;

    void AddPicture() { d.AddAtTail(MakePicture(Rect_t(0, 0, 100, 100))); }
    void AddStrokeTo(Point_t at) { AddClosedStroke(d, {at, at + Point_t(10, 10)}); }
    std::size_t LiveIn(TellgardImage* layer) { return LiveParsed(*layer).size(); }
    History Done() const { return History(d.GetHistory().begin(), d.GetHistory().begin() + d.GetHistoryPosition()); }
};

}  // namespace

// Undo and Redo return the layers they acted on, but LAYER_ALL also stands for having done
// nothing. Tests that need to tell the two apart look at the status, the position or the live
// objects as well.
TEST_F(DrawingTest, AFreshDrawingHasNothingToUndoRedoMeasureOrDraw)
{
    EXPECT_EQ(d.CheckUndoStatus(), 1);
    EXPECT_EQ(d.CheckRedoStatus(), 1);
    EXPECT_EQ(d.Undo(), LAYER_ALL);
    EXPECT_EQ(d.Redo(), LAYER_ALL);
    EXPECT_TRUE(d.GetHistory().empty());
    // The rectangle starts with other values to show that GetBounds overwrites it even when there
    // is nothing to measure.
    Rect_t bounds(1, 2, 3, 4);
    d.GetBounds(&bounds);
    EXPECT_EQ(bounds, Rect_t(0, 0, 0, 0));
}

TEST_F(DrawingTest, PicturesGoToTheBackgroundAndPointsToTheForeground)
{
    AddPicture();
    AddStroke(d, {{5, 5}});
    EXPECT_EQ(d.GetBackground()->GetParsedCount(), 1u);
    EXPECT_EQ(d.GetForeground()->GetOpenStroke()->GetPosition(), Point_t(5, 5));
    // The stroke is still open and so has no entry yet; closing it is what records the foreground.
    EXPECT_EQ(d.GetHistory(), (History{LAYER_BACKGROUND}));
    d.CloseLastObject();
    EXPECT_EQ(d.GetHistory(), (History{LAYER_BACKGROUND, LAYER_FOREGROUND}));
}

// Adding the picture closes the stroke, which records its own entry first. Both entries name the
// background, so the order is checked on the parsed list, where the stroke comes first.
TEST_F(DrawingTest, APictureAfterAnOpenStrokeIsRecordedAfterIt)
{
    TellgardImage& bg = *d.GetBackground();
    AddStroke(bg, {{0, 0}, {3, 3}});  // a stroke in the background layer itself
    bg.AddAtTail(MakePicture(Rect_t(0, 0, 10, 10)));
    EXPECT_EQ(d.GetHistory(), (History{LAYER_BACKGROUND, LAYER_BACKGROUND}));
    EXPECT_NE(dynamic_cast<ParsedStroke*>(*bg.GetFirst()), nullptr);
}

// A clear acts on the requested layers that have something live, and its entry names just those.
// With both layers filled, clearing the foreground and then all records a foreground clear and a
// background clear; a third clear finds nothing and records nothing.
TEST_F(DrawingTest, ClearHistoryExamples)
{
    struct Case {
        const char* name;
        std::vector<std::function<void(LayeredImage&)>> steps;
        History history;
    };
    // Builds a step for the case table; layers is captured by value because the step runs after
    // this call has returned.
    const auto clear = [](unsigned layers) {
        return [layers](LayeredImage& x) { x.DeleteAll(ClearWithUndo(layers)); };
    };
    // This form passes the clear flag with no layer bits. It clears both layers too, but the next
    // new object then resets the history, as the last case shows.
    const auto clearSecondForm = [](LayeredImage& x) { x.DeleteAll(DELALL_CLEAR_SCREEN); };
    const auto stroke = [](LayeredImage& x) { AddClosedStroke(x, {{50, 50}, {60, 60}}); };
    const auto picture = [](LayeredImage& x) { x.AddAtTail(MakePicture(Rect_t(0, 0, 10, 10))); };
    // History entries: an added object records its layer, a clear the layers it cleared.
    constexpr uint16_t bg = LAYER_BACKGROUND, fg = LAYER_FOREGROUND;
    constexpr uint16_t clearedBg = ClearEntry(LAYER_BACKGROUND), clearedFg = ClearEntry(LAYER_FOREGROUND),
                       clearedAll = ClearEntry(LAYER_ALL), clearedSecondForm = LAYERCMD_CLEAR_SCREEN;
    const Case cases[] = {
        {"foreground, then all: only the background is left to clear",
         {picture, stroke, clear(LAYER_FOREGROUND), clear(LAYER_ALL), clear(LAYER_ALL)},
         {bg, fg, clearedFg, clearedBg}},
        {"the foreground twice",
         {picture, stroke, clear(LAYER_FOREGROUND), clear(LAYER_FOREGROUND)},
         {bg, fg, clearedFg}},
        {"the background twice",
         {picture, stroke, clear(LAYER_BACKGROUND), clear(LAYER_BACKGROUND)},
         {bg, fg, clearedBg}},
        {"after a clear of all no clear acts",
         {picture, stroke, clear(LAYER_ALL), clear(LAYER_BACKGROUND), clear(LAYER_FOREGROUND)},
         {bg, fg, clearedAll}},
        {"after the second form no clear acts",
         {picture, stroke, clearSecondForm, clear(LAYER_FOREGROUND), clear(LAYER_ALL)},
         {bg, fg, clearedSecondForm}},
        {"all in the second form", {picture, stroke, clearSecondForm}, {bg, fg, clearedSecondForm}},
        {"the second form narrowed by an earlier clear",
         {picture, stroke, clear(LAYER_BACKGROUND), clearSecondForm},
         {bg, fg, clearedBg, clearedFg}},
        {"nothing live: nothing recorded", {clear(LAYER_ALL), clearSecondForm}, {}},
        {"all, when only the foreground has something live",
         {picture, clear(LAYER_BACKGROUND), stroke, clear(LAYER_ALL)},
         {bg, clearedBg, fg, clearedFg}},
        {"all of both layers", {picture, stroke, clear(LAYER_ALL)}, {bg, fg, clearedAll}},
        {"a new object after the program's clear of all keeps the history",
         {picture, stroke, clear(LAYER_ALL), stroke},
         {bg, fg, clearedAll, fg}},
        {"a new object after the second form resets it", {picture, stroke, clearSecondForm, stroke}, {fg}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a drawing of its own, so the expected history is the complete one.
        LayeredImage x;
        for (const auto& step : c.steps)
            step(x);
        EXPECT_EQ(x.GetHistory(), c.history);
    }
}

// The reset happens when the first point is added, before the stroke is closed. That is why there
// is nothing to undo while the stroke is still open.
TEST_F(DrawingTest, AfterTheSecondFormANewObjectMakesTheClearFinal)
{
    AddPicture();
    AddStrokeTo({50, 50});
    d.DeleteAll(DELALL_CLEAR_SCREEN);
    AddStroke(d, {{200, 200}});
    EXPECT_EQ(d.CheckUndoStatus(), 1);
    EXPECT_EQ(d.GetBackground()->GetParsedCount(), 0u);  // reclaimed at once
    EXPECT_EQ(d.Undo(), LAYER_FOREGROUND);               // the new stroke, closed by the undo
    EXPECT_EQ(d.Undo(), LAYER_ALL);                      // nothing more
    EXPECT_EQ(LiveIn(d.GetBackground()) + LiveIn(d.GetForeground()), 0u);
    // The one object is the new stroke's point, which is undone but kept for a redo.
    EXPECT_EQ(d.GetForeground()->GetObjectCount(), 1u);
}

// The foreground stroke from (50, 50) to (60, 60) lies inside the rectangle and goes. The first
// picture surrounds the rectangle and is replaced by pieces, while the picture at (300, 300) and
// the stroke at (500, 500) stay.
TEST_F(DrawingTest, ACutOfBothLayersIsOneStepWhichAResetOfTheHistoryForgets)
{
    AddPicture();
    d.AddAtTail(MakePicture(Rect_t(300, 300, 400, 400)));
    AddStrokeTo({50, 50});
    AddStrokeTo({500, 500});
    Rect_t r(40, 40, 70, 70);
    d.CutToRect(r);
    EXPECT_EQ(d.GetHistory(), (History{LAYER_BACKGROUND, LAYER_BACKGROUND, LAYER_FOREGROUND, LAYER_FOREGROUND,
                                       LAYERCMD_EDIT | LAYER_ALL}));
    // The number of pieces is not fixed here; it is noted so that the redo can be checked against
    // it. It includes the untouched second picture.
    const std::size_t bands = LiveIn(d.GetBackground());
    EXPECT_EQ(LiveIn(d.GetForeground()), 1u);
    EXPECT_EQ(d.Undo(), LAYER_ALL);
    EXPECT_EQ(LiveIn(d.GetBackground()), 2u);
    EXPECT_EQ(LiveIn(d.GetForeground()), 2u);
    EXPECT_EQ(d.Redo(), LAYER_ALL);
    EXPECT_EQ(LiveIn(d.GetBackground()), bands);
    EXPECT_EQ(LiveIn(d.GetForeground()), 1u);

    // A clear of the second form that the next object makes final takes the cut's undo with it.
    d.DeleteAll(DELALL_CLEAR_SCREEN);
    AddStroke(d, {{200, 200}});
    EXPECT_EQ(d.CheckUndoStatus(), 1);
    // Held objects are those a cut took out and keeps for its undo. With the history reset no step
    // can ask for them, so both layers let them go.
    EXPECT_TRUE(d.GetBackground()->GetHeldObjects().empty());
    EXPECT_TRUE(d.GetForeground()->GetHeldObjects().empty());
}

TEST_F(DrawingTest, ANewObjectAfterAClearDropsACutsPiecesAndWithThemItsUndo)
{
    AddStrokeTo({0, 0});
    Rect_t r(4, 4, 6, 6);
    d.CutToRect(r);
    // The stroke runs from (0, 0) to (10, 10) and the rectangle takes out its middle, which leaves
    // a piece at each end.
    ASSERT_EQ(LiveIn(d.GetForeground()), 2u);
    d.DeleteAll(ClearWithUndo(LAYER_FOREGROUND));
    AddStrokeTo({300, 300});  // drops the cleared pieces
    EXPECT_TRUE(d.GetForeground()->GetHeldObjects().empty());

    EXPECT_EQ(d.Undo(), LAYER_FOREGROUND);
    EXPECT_EQ(d.Undo(), LAYER_FOREGROUND);  // the clear, whose objects are gone
    EXPECT_EQ(LiveIn(d.GetForeground()), 0u);
    const std::size_t at = d.GetHistoryPosition();
    // The position is 2 here, just behind the cut's entry. The failed undo returns LAYER_ALL and
    // must leave the position there, since moving it would count the cut as undone.
    EXPECT_EQ(d.Undo(), LAYER_ALL) << "the cut's pieces are gone: nothing to undo it on";
    EXPECT_EQ(d.GetHistoryPosition(), at);
    EXPECT_EQ(LiveIn(d.GetForeground()), 0u);
}

TEST_F(DrawingTest, UndoOfClearsRestoresTheClearedLayers)
{
    AddPicture();
    AddStrokeTo({50, 50});
    d.DeleteAll(ClearWithUndo(LAYER_ALL));
    EXPECT_EQ(LiveIn(d.GetBackground()) + LiveIn(d.GetForeground()), 0u);
    EXPECT_EQ(d.CheckRedoStatus(), 1);  // cleared content is not redoable
    // LAYER_ALL is a success here, as the entry names both layers; the live counts below tell it
    // from a failed undo.
    EXPECT_EQ(d.Undo(), LAYER_ALL);
    EXPECT_EQ(LiveIn(d.GetBackground()), 1u);
    EXPECT_EQ(LiveIn(d.GetForeground()), 1u);
    EXPECT_EQ(d.CheckRedoStatus(), 0);
    EXPECT_EQ(d.Redo(), LAYER_ALL);
    EXPECT_EQ(LiveIn(d.GetForeground()), 0u);
    EXPECT_EQ(d.Undo(), LAYER_ALL);

    d.DeleteAll(ClearWithUndo(LAYER_FOREGROUND));
    EXPECT_EQ(d.Undo(), LAYER_FOREGROUND);
    EXPECT_EQ(LiveIn(d.GetForeground()), 1u);
}

// A clear of all that found one layer empty names only the other: its undo cannot restore an
// older clear of the empty layer, and every earlier step stays undoable.
TEST_F(DrawingTest, UndoNeverJamsAfterAClearOfAllThatFoundALayerEmpty)
{
    AddPicture();
    d.DeleteAll(ClearWithUndo(LAYER_BACKGROUND));
    AddStrokeTo({50, 50});
    // The background is already cleared, so this entry names the foreground alone. If it named
    // both, its undo would also bring back the picture, and the older clear would have nothing
    // left to restore.
    d.DeleteAll(ClearWithUndo(LAYER_ALL));
    EXPECT_EQ(d.Undo(), LAYER_FOREGROUND);  // the clear of all: the stroke is back
    EXPECT_EQ(LiveIn(d.GetBackground()), 0u);
    EXPECT_EQ(d.Undo(), LAYER_FOREGROUND);  // the stroke
    EXPECT_EQ(d.Undo(), LAYER_BACKGROUND);  // the clear of the background: the picture is back
    EXPECT_EQ(LiveIn(d.GetBackground()), 1u);
    EXPECT_EQ(d.Undo(), LAYER_BACKGROUND);  // the picture
    EXPECT_EQ(d.CheckUndoStatus(), 1);
    EXPECT_EQ(d.Undo(), LAYER_ALL);
}

// The history still holds the entries of the first stroke and its clear after the objects
// themselves are destroyed. Undoing them must not touch the stroke at (80, 80), which is undone by
// then and could otherwise come back in their place.
TEST_F(DrawingTest, UndoingAClearWhoseObjectsWereReplacedIsWellDefined)
{
    AddStrokeTo({50, 50});
    d.DeleteAll(ClearWithUndo(LAYER_FOREGROUND));
    AddStrokeTo({80, 80});  // drops the cleared stroke
    EXPECT_EQ(d.Undo(), LAYER_FOREGROUND);
    EXPECT_EQ(d.Undo(), LAYER_FOREGROUND);  // the clear: nothing comes back, nothing reappears
    EXPECT_EQ(LiveIn(d.GetForeground()), 0u);
    EXPECT_EQ(d.Undo(), LAYER_ALL);  // the first stroke's entry: its object is gone
}

TEST_F(DrawingTest, UndoAndRedoCloseAnOpenStrokeFirst)
{
    AddStroke(d, {{0, 0}, {5, 5}});
    // Closing the stroke records its entry, and the same call then undoes it, so an unfinished
    // stroke goes in one undo.
    EXPECT_EQ(d.Undo(), LAYER_FOREGROUND);
    EXPECT_EQ(d.GetForeground()->GetOpenStroke(), nullptr);
    EXPECT_EQ(LiveIn(d.GetForeground()), 0u);
    EXPECT_EQ(d.CheckRedoStatus(), 0);

    AddStroke(d, {{20, 20}});
    EXPECT_EQ(d.Redo(), LAYER_ALL);  // closing it dropped what could have been redone
    EXPECT_EQ(LiveIn(d.GetForeground()), 1u);
    EXPECT_EQ(d.GetForeground()->GetObjectCount(), 1u);
    // The entry of the dropped stroke is replaced by that of the new one, so the history stays in
    // step with the layer.
    EXPECT_EQ(d.GetHistory(), (History{LAYER_FOREGROUND}));
}

// The low byte holds the layers and the high byte the command. Layer value 3 is refused as a bad
// layer and command bytes 0x04 and 0xFF as bad commands, none of them recorded. Zero is accepted
// but adds no entry.
TEST_F(DrawingTest, AddLayerCommandAcceptsOnlyKnownEntries)
{
    struct Case {
        uint16_t entry;
        uint32_t result;
        bool recorded;
    };
    const Case cases[] = {
        {LAYER_BACKGROUND, IMGRES_OK, true}, {LAYER_FOREGROUND, IMGRES_OK, true},
        {LAYER_ALL, IMGRES_OK, true},        {0x0003, IMGRES_BAD_LAYER, false},
        {0x0000, IMGRES_OK, false},          {ClearEntry(LAYER_BACKGROUND), IMGRES_OK, true},
        {0x02FF, IMGRES_OK, true},           {0x0300, IMGRES_OK, true},
        {0x0400, IMGRES_BAD_COMMAND, false}, {0xFF01, IMGRES_BAD_COMMAND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        LayeredImage x;
        EXPECT_EQ(x.AddLayerCommand(c.entry), c.result);
        EXPECT_EQ(x.GetHistory().size(), c.recorded ? 1u : 0u);
    }
}

// AddLayerCommand accepts these two values, yet Undo cannot act on them. It must stop at such an
// entry and not skip to the stroke below it, so the position stays at 2 and the stroke stays live.
TEST_F(DrawingTest, EntriesOfNoKnownKindFailUndoAndRedoWithoutMoving)
{
    AddStrokeTo({0, 0});
    d.AddLayerCommand(0x0200);
    EXPECT_EQ(d.Undo(), LAYER_ALL);
    EXPECT_EQ(d.GetHistoryPosition(), 2u);
    EXPECT_EQ(LiveIn(d.GetForeground()), 1u);

    LayeredImage x;
    x.AddLayerCommand(0x0300);
    EXPECT_EQ(x.Undo(), LAYER_ALL);
    EXPECT_EQ(x.GetHistoryPosition(), 1u);
}

TEST_F(DrawingTest, ARedoThatFailsLeavesThePositionWhereItWas)
{
    // The stroke's entry is to be redone, but its layer has lost what it would redo.
    AddStrokeTo({0, 0});
    ASSERT_EQ(d.Undo(), LAYER_FOREGROUND);
    {
        // The drawing itself serves as the lock while its layer is changed directly. The inner
        // block releases it before Redo is called.
        const std::lock_guard guard(d);
        d.GetForeground()->ClearUndo();
    }
    EXPECT_EQ(d.Redo(), LAYER_ALL);
    EXPECT_EQ(d.GetHistoryPosition(), 0u);
    EXPECT_EQ(d.CheckUndoStatus(), 1);
    EXPECT_EQ(LiveIn(d.GetForeground()), 0u);
}

// The index counts from zero among the entries of the given layer only. There are two foreground
// entries, so index 2 finds none, while index 0 removes the second entry of the whole history.
TEST_F(DrawingTest, RemoveLayerCommandErasesTheNthEntryOfTheLayer)
{
    for (uint16_t e : {LAYER_BACKGROUND, LAYER_FOREGROUND, LAYER_FOREGROUND})
        d.AddLayerCommand(e);
    EXPECT_EQ(d.RemoveLayerCommand(2, LAYER_FOREGROUND), IMGRES_NOTHING_DONE);
    EXPECT_EQ(d.RemoveLayerCommand(0, LAYER_FOREGROUND), IMGRES_OK);
    EXPECT_EQ(d.GetHistory(), (History{LAYER_BACKGROUND, LAYER_FOREGROUND}));
    // The removed entry lay before the position, so the position drops from 3 to 2. Left at 3, it
    // would point past the end.
    EXPECT_EQ(d.GetHistoryPosition(), 2u);  // still at the end
    d.AddLayerCommand(LAYER_BACKGROUND);
    EXPECT_EQ(d.GetHistory(), (History{LAYER_BACKGROUND, LAYER_FOREGROUND, LAYER_BACKGROUND}));
    EXPECT_EQ(d.RemoveLayerCommand(-1, LAYER_BACKGROUND), IMGRES_NOTHING_DONE);
}

// The content includes a closed stroke, a picture and an open stroke that has no history entry, so
// emptying the drawing has to reach beyond what the history lists.
TEST_F(DrawingTest, DeleteEverythingEmptiesLayersAndHistory)
{
    AddPicture();
    AddStrokeTo({0, 0});
    AddStroke(d, {{5, 5}});
    d.DeleteAll(DELALL_EVERYTHING);
    EXPECT_EQ(d.GetBackground()->GetObjectCount() + d.GetForeground()->GetObjectCount(), 0u);
    EXPECT_EQ(d.GetForeground()->GetOpenStroke(), nullptr);
    EXPECT_TRUE(d.GetHistory().empty());
    EXPECT_EQ(d.CheckUndoStatus(), 1);
}

TEST_F(DrawingTest, BoundsIncludeOpenStrokesAndLeaveThemOpen)
{
    AddPicture();
    AddStroke(d, {{200, 200}, {300, 250}});
    Rect_t bounds;
    d.GetBounds(&bounds);
    // The picture gives the top left corner, and the open stroke's last point (300, 250) gives the
    // other one, extended by 1. Unlike the bounds of a single layer, measuring the drawing does
    // not close the stroke.
    EXPECT_EQ(bounds, Rect_t(0, 0, 301, 251));
    EXPECT_NE(d.GetForeground()->GetOpenStroke(), nullptr);
}

// The mask does not select layers: LAYER_FOREGROUND alone still draws the background picture. Only
// the area decides about single objects, so the point at (90, 10) is missing when the area ends at
// 70. The mask 0x100 draws nothing, as its low byte is zero.
TEST_F(DrawingTest, RenderDrawsWhatMeetsTheAreaForAnyNonZeroMask)
{
    d.AddAtTail(MakePicture(Rect_t(10, 10, 30, 30)));
    AddClosedStroke(d, {{60, 60}});
    AddClosedStroke(d, {{90, 10}});

    struct Case {
        unsigned mask;
        Rect_t area;
        bool picture, stroke, farStroke;
    };
    const Case cases[] = {
        {LAYER_FOREGROUND, Rect_t(0, 0, 100, 100), true, true, true},
        {LAYER_ALL, Rect_t(0, 0, 70, 70), true, true, false},
        {0x100, Rect_t(0, 0, 100, 100), false, false, false},
        {LAYER_ALL, Rect_t(200, 200, 300, 300), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter has to be finished before the pixels are read, so it lives in a block
            // that ends first.
            QPainter painter(&image);
            SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(100, 100), 1.0f);
            d.Render(ctx, c.area, c.mask);
        }
        // The image is filled with white, so a pixel of another colour has been drawn on. The
        // probes are the picture's corner dot and the two single-point strokes.
        const auto ink = [&](int x, int y) { return image.pixel(x, y) != QColor(Qt::white).rgb(); };
        EXPECT_EQ(ink(10, 10), c.picture);
        EXPECT_EQ(ink(60, 60), c.stroke);
        EXPECT_EQ(ink(90, 10), c.farStroke);
    }
}
