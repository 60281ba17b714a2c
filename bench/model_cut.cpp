// Benchmark: cutting a small rectangle (a few strokes' worth) out of the foreground of a drawing of
// 1,000,000 points, as the clipboard's cut does, each cut at another place of the drawing; and
// undoing and redoing such a cut.
// links: zov raziri
#include <benchmark/benchmark.h>

#include "model_bench.h"
#include "raziri/layer.h"
#include "raziri/layered_image.h"

static void BM_CutSmallRectangle(benchmark::State& state)
{
    const auto drawing = model_bench::MillionPointDrawing();
    TellgardImage& foreground = *drawing->GetForeground();
    int i = 0;
    for (auto _ : state) {
        const int x = (i * 1237) % 12000, y = (i * 733) % 9000;
        ++i;
        Rect_t area(x, y, x + 200, y + 150);
        std::lock_guard guard(*drawing);
        benchmark::DoNotOptimize(foreground.CutToRect(area));
    }
    state.counters["points_left"] = static_cast<double>(foreground.GetObjectCount());
}
BENCHMARK(BM_CutSmallRectangle)->Unit(benchmark::kMillisecond);

// Undo and redo of one such cut in the middle of the drawing: each swaps the cut strokes and their
// pieces in the layer's list.
static void BM_UndoRedoCut(benchmark::State& state)
{
    const auto drawing = model_bench::MillionPointDrawing();
    Rect_t area(6000, 4500, 6200, 4650);
    drawing->CutToRect(area);
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawing->Undo());
        benchmark::DoNotOptimize(drawing->Redo());
    }
    if (drawing->Undo() != LAYER_FOREGROUND || drawing->Redo() != LAYER_FOREGROUND)
        state.SkipWithError("undo or redo did not act on the foreground");
}
BENCHMARK(BM_UndoRedoCut)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
