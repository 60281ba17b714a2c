// Benchmark: adding 1,000,000 stroke points (strokes of 100) to a drawing through AddAtTail, and
// the heap each point costs once added, as the allocator itself counts it (glibc's mallinfo2: the
// chunks in use, headers and rounding included, and the blocks it mapped).
// links: zov raziri
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "model_bench.h"

namespace {

double HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

}  // namespace

static void BM_AddMillionPoints(benchmark::State& state)
{
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto drawing = std::make_unique<LayeredImage>();
        std::unique_ptr<CLinkedPoint> marker(CreateSketchPoint(0, nullptr));
        const double before = HeapInUse();
        state.ResumeTiming();

        model_bench::AddPoints(*drawing, marker.get(), model_bench::kMillion);

        state.PauseTiming();
        bytes = HeapInUse() - before;
        drawing.reset();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_point"] = bytes / model_bench::kMillion;
    state.counters["points_per_s"] =
        benchmark::Counter(model_bench::kMillion, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AddMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
