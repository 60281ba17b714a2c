// The drawing under two threads, as the program uses it: the link's thread adds stroke points,
// closes strokes and adds pictures while the main thread renders, undoes, redoes, clears, cuts,
// pastes and measures. Meant to run under ThreadSanitizer as well; afterwards every primitive must belong
// to exactly one parsed object or the open stroke, with consistent chains and history.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "model_fixtures.h"
#include "raziri/applier.h"
#include "raziri/drawing_context.h"
#include "raziri/layered_image.h"

namespace {

// Checks one layer's ownership and chain invariants; returns the number of primitives accounted for.
std::size_t CheckLayer(TellgardImage& layer)
{
    std::set<const CSketchObject*> seen;
    const auto claim = [&](const CSketchObject* v) {
        EXPECT_TRUE(seen.insert(v).second) << "a primitive belongs to two owners";
        EXPECT_TRUE(layer.HoldsObject(v)) << "a primitive is not in its layer's list";
    };
    const auto checkChain = [&](const CSketchObject* first, const CSketchObject* last) {
        EXPECT_EQ(first->GetPrevious(), nullptr);
        const CSketchObject* v = first;
        for (; v->GetNext(); v = v->GetNext()) {
            EXPECT_EQ(v->GetNext()->GetPrevious(), v);
            EXPECT_EQ(v->GetGroup(), OBJGROUP_POINT);
            claim(v);
        }
        EXPECT_EQ(v->GetGroup(), OBJGROUP_POINT);
        claim(v);
        if (last) {
            EXPECT_EQ(v, last);
        }
    };
    std::vector<ParsedObject*> objects = AllParsed(layer);
    const std::vector<ParsedObject*> held = layer.GetHeldObjects();
    objects.insert(objects.end(), held.begin(), held.end());
    for (ParsedObject* object : objects) {
        if (auto* stroke = dynamic_cast<ParsedStroke*>(object)) {
            EXPECT_NE(stroke->GetFirstVertex(), nullptr);
            if (stroke->GetFirstVertex())
                checkChain(stroke->GetFirstVertex(), stroke->GetLastVertex());
        } else if (auto* single = dynamic_cast<ParsedSingleObject*>(object)) {
            EXPECT_EQ(single->GetObject()->GetGroup(), OBJGROUP_BITMAP);
            claim(single->GetObject());
        }
    }
    if (layer.GetOpenStroke())
        checkChain(layer.GetOpenStroke(), layer.GetOpenStrokeLast());
    EXPECT_EQ(seen.size(), layer.GetObjectCount()) << "orphaned primitives in the object list";
    return seen.size();
}

// The program's clipboard cut: the layer's own cut through a layer walk.
class CutLayers : public ImageFunction {
public:
    explicit CutLayers(Rect_t rect) : rect(rect) {}
    uint32_t operator()(TellgardImage& layer) override
    {
        Rect_t r = rect;
        return layer.CutToRect(r);
    }

private:
    Rect_t rect;
};

}  // namespace

TEST(ModelStress, AddingWhileRenderingUndoingAndClearing)
{
    constexpr int kStrokes = 1500;
    constexpr int kPointsPerStroke = 20;
    auto drawing = std::make_unique<LayeredImage>();
    std::atomic<bool> adding{true};

    std::thread link([&] {
        for (int s = 0; s < kStrokes; ++s) {
            const Point_t origin((s * 379) % 12000, (s * 211) % 9000);
            for (int i = 0; i < kPointsPerStroke; ++i)
                drawing->AddAtTail(MakePoint(origin + Point_t(i * 7, (i % 5) * 11), i == 0, 1 + s % 4));
            if (s % 3 == 0)
                drawing->CloseLastObject();
            if (s % 97 == 0)
                drawing->AddAtTail(MakePicture(Rect_t(origin, Point_t(origin.x + 300, origin.y + 200))));
        }
        adding = false;
    });

    int rounds = 0;
    QImage image(200, 150, QImage::Format_RGB32);
    while (adding || rounds < 12) {
        {
            QPainter painter(&image);
            SketchDrawingContext ctx(&painter, Point_t(0, 0), Point_t(12800, 9600), 64.0f);
            drawing->Render(ctx, Rect_t((rounds % 4) * 3200, 0, (rounds % 4) * 3200 + 3200, 9600), LAYER_ALL);
        }
        switch (rounds++ % 10) {
        case 0:
        case 3:
            drawing->Undo();
            break;
        case 1:
            drawing->Redo();
            break;
        case 2:
            drawing->DeleteAll(ClearWithUndo(LAYER_FOREGROUND));
            break;
        case 4:
            drawing->DeleteAll(ClearWithUndo(LAYER_ALL));
            break;
        case 5: {
            Rect_t bounds;
            drawing->GetBounds(&bounds);
            break;
        }
        case 6:
            drawing->CheckUndoStatus();
            drawing->CheckRedoStatus();
            break;
        case 7: {
            const int x = (rounds * 613) % 12000, y = (rounds * 419) % 9000;
            CutLayers area(Rect_t(x, y, x + 800, y + 600));
            ApplyIfLayer foreground(LAYER_FOREGROUND);
            LayerApplier walk(*drawing, area, foreground);
            break;
        }
        case 8: {
            LayeredImage pasted;
            AddClosedStroke(pasted, {{0, 0}, {40, 40}, {80, 0}});
            AddStroke(pasted, {{0, 80}, {40, 120}});
            MapperBase mapper(Point_t(rounds % 12000, rounds % 9000), 1.0f);
            ObjectShifter shifter(drawing.get(), &mapper, LAYER_ALL);
            AlwaysApplyPredicate always;
            LayeredApplier paste(pasted, always, shifter);
            break;
        }
        default: {
            std::lock_guard guard(*drawing);  // several calls that must see one state
            AlwaysApplyPredicate always;
            RectAccumulator bounds;
            LayeredApplier measure(*drawing, always, bounds);
            break;
        }
        }
    }
    link.join();

    std::lock_guard guard(*drawing);
    CheckLayer(*drawing->GetBackground());
    CheckLayer(*drawing->GetForeground());
    const auto& history = drawing->GetHistory();
    EXPECT_LE(drawing->GetHistoryPosition(), history.size());
    for (uint16_t entry : history)
        EXPECT_TRUE(entry == LAYER_BACKGROUND || entry == LAYER_FOREGROUND ||
                    (entry & 0xFF00) == LAYERCMD_CLEAR_SCREEN || entry == (LAYERCMD_EDIT | LAYER_FOREGROUND))
            << entry;

    // Undo goes back step by step until an entry whose objects a later action dropped (or the
    // beginning) stops it; the layers stay consistent all the way.
    while (drawing->CheckUndoStatus() == 0) {
        const auto before = drawing->GetHistoryPosition();
        drawing->Undo();
        if (drawing->GetHistoryPosition() == before)
            break;
    }
    CheckLayer(*drawing->GetBackground());
    CheckLayer(*drawing->GetForeground());
    drawing->DeleteAll(DELALL_EVERYTHING);
    EXPECT_EQ(drawing->GetForeground()->GetObjectCount() + drawing->GetBackground()->GetObjectCount(), 0u);
}
