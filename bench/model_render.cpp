// Benchmark: rendering a drawing of 1,000,000 points into an 800 x 600 image through a context
// whose clip shows a sixteenth of the drawing (a quarter of each side); only the strokes that
// meet the clip are drawn. The whole drawing into the same image is measured for comparison.
// links: zov raziri
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "model_bench.h"
#include "raziri/applier.h"
#include "raziri/drawing_context.h"

static void BM_RenderSixteenth(benchmark::State& state)
{
    const auto drawing = model_bench::MillionPointDrawing();
    QImage image(800, 600, QImage::Format_RGB32);
    const Rect_t sixteenth(4800, 3600, 8000, 6000);
    QPainter painter(&image);
    SketchDrawingContext ctx(&painter, sixteenth.TopLeft(), Point_t(sixteenth.Width(), sixteenth.Height()), 4.0f);
    for (auto _ : state) {
        image.fill(Qt::white);
        drawing->Render(ctx, sixteenth, LAYER_ALL);
    }

    AlwaysApplyPredicate always;
    ApplyWithinPredicate meets(sixteenth, true);
    struct Count : ApplyFunction {
        int objects = 0;
        uint32_t operator()(CSketchObject&) override { return ++objects, 0; }
    } all, drawn;
    LayeredApplier countAll(*drawing, always, all);
    LayeredApplier countDrawn(*drawing, meets, drawn);
    state.counters["strokes_drawn"] = drawn.objects;
    state.counters["strokes_total"] = all.objects;
}
BENCHMARK(BM_RenderSixteenth)->Unit(benchmark::kMillisecond);

// For comparison: the whole drawing into the same image.
static void BM_RenderWhole(benchmark::State& state)
{
    const auto drawing = model_bench::MillionPointDrawing();
    QImage image(800, 600, QImage::Format_RGB32);
    const Rect_t whole(0, 0, 12800, 9600);
    QPainter painter(&image);
    SketchDrawingContext ctx(&painter, whole.TopLeft(), whole.BottomRight(), 16.0f);
    for (auto _ : state) {
        image.fill(Qt::white);
        drawing->Render(ctx, whole, LAYER_ALL);
    }
}
BENCHMARK(BM_RenderWhole)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
