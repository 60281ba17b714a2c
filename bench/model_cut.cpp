// Benchmark: cutting a small rectangle (a few strokes' worth) out of the foreground of a drawing of
// 1,000,000 points, as the clipboard's cut does, each cut at another place of the drawing.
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

BENCHMARK_MAIN();
