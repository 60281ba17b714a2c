// Benchmark: undo and redo of the last stroke (100 points) in a drawing of 1,000,000 points; the
// cost must follow the stroke, not the drawing.
// links: zov raziri
#include <benchmark/benchmark.h>

#include "model_bench.h"

static void BM_UndoRedoLastStroke(benchmark::State& state)
{
    const auto drawing = model_bench::MillionPointDrawing();
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawing->Undo());
        benchmark::DoNotOptimize(drawing->Redo());
    }
    if (drawing->Undo() != LAYER_FOREGROUND || drawing->Redo() != LAYER_FOREGROUND)
        state.SkipWithError("undo or redo did not act on the foreground");
}
BENCHMARK(BM_UndoRedoLastStroke)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
