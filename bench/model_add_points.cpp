// Benchmark: adding 1,000,000 stroke points (strokes of 100) to a drawing through AddAtTail, and
// the heap each point costs once added, counted by this program's global operator new.
// links: zov raziri
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "model_bench.h"

namespace {

// Every allocation carries its requested size in a 16-byte header, so the live count is exact.
std::atomic<long long> g_liveBytes{0};
constexpr std::size_t kHeader = 16;

void* CountedAlloc(std::size_t n) noexcept
{
    auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
    if (!block)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = n;
    g_liveBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
    return block + kHeader;
}

void CountedFree(void* p) noexcept
{
    if (!p)
        return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    g_liveBytes.fetch_sub(static_cast<long long>(*reinterpret_cast<std::size_t*>(block)), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t n)
{
    if (void* p = CountedAlloc(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return CountedAlloc(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return CountedAlloc(n);
}
void operator delete(void* p) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p) noexcept
{
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    CountedFree(p);
}

static void BM_AddMillionPoints(benchmark::State& state)
{
    long long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto drawing = std::make_unique<LayeredImage>();
        std::unique_ptr<CLinkedPoint> marker(CreateSketchPoint(0, nullptr));
        const long long before = g_liveBytes.load();
        state.ResumeTiming();

        model_bench::AddPoints(*drawing, marker.get(), model_bench::kMillion);

        state.PauseTiming();
        bytes = g_liveBytes.load() - before;
        drawing.reset();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_point"] = static_cast<double>(bytes) / model_bench::kMillion;
    state.counters["points_per_s"] =
        benchmark::Counter(model_bench::kMillion, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AddMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
