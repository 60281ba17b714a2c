// Benchmark: undo and redo in a drawing of 1,000,000 points: of the last stroke (100 points), and of
// a small cut in the middle of the drawing, which swaps the cut strokes and their pieces in the
// layer's list; the cost must follow the stroke or the cut, not the drawing.
// links: zov raziri
#include <benchmark/benchmark.h>

#include "model_bench.h"

#include <memory>

namespace {

void UndoAndRedo(benchmark::State& state, LayeredImage& drawing)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawing.Undo());
        benchmark::DoNotOptimize(drawing.Redo());
    }
    if (drawing.Undo() != LAYER_FOREGROUND || drawing.Redo() != LAYER_FOREGROUND)
        state.SkipWithError("undo or redo did not act on the foreground");
}

}  // namespace

static void BM_UndoRedoLastStroke(benchmark::State& state)
{
    UndoAndRedo(state, *model_bench::MillionPointDrawing());
}
BENCHMARK(BM_UndoRedoLastStroke)->Unit(benchmark::kMicrosecond);

static void BM_UndoRedoCut(benchmark::State& state)
{
    const auto drawing = model_bench::MillionPointDrawing();
    Rect_t area(6000, 4500, 6200, 4650);
    drawing->CutToRect(area);
    UndoAndRedo(state, *drawing);
}
BENCHMARK(BM_UndoRedoCut)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
