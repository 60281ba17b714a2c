// Benchmarks: rendering a drawing of 1,000,000 points into an 800 x 600 image through a context
// whose clip shows a sixteenth of the drawing (a quarter of each side); only the strokes that
// meet the clip are drawn. The whole drawing into the same image is measured for comparison.
// Then the whole drawing into 3200 x 2400 (four drawing units a pixel) with pens 1, 2 and 8 pixels
// wide: strokes of width 2 (the pen rounds up to one pixel), 8 and 32.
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

// Renders the whole drawing into an image of that size at that scale, once per iteration.
static void RenderWhole(benchmark::State& state, LayeredImage& drawing, QSize size, float scale)
{
    QImage image(size, QImage::Format_RGB32);
    const Rect_t whole(0, 0, 12800, 9600);
    QPainter painter(&image);
    SketchDrawingContext ctx(&painter, whole.TopLeft(), whole.BottomRight(), scale);
    for (auto _ : state) {
        image.fill(Qt::white);
        drawing.Render(ctx, whole, LAYER_ALL);
    }
}

// For comparison: the whole drawing into the same image.
static void BM_RenderWhole(benchmark::State& state)
{
    RenderWhole(state, *model_bench::MillionPointDrawing(), QSize(800, 600), 16.0f);
}
BENCHMARK(BM_RenderWhole)->Unit(benchmark::kMillisecond);

static void BM_RenderWhole3200x2400(benchmark::State& state)
{
    const int penPixels = static_cast<int>(state.range(0));
    const auto width = static_cast<unsigned char>(penPixels == 1 ? 2 : penPixels * 4);
    RenderWhole(state, *model_bench::MillionPointDrawing(width), QSize(3200, 2400), 4.0f);
    state.counters["pen_px"] = ScaledPenWidth(width, 4.0f);
}
BENCHMARK(BM_RenderWhole3200x2400)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
