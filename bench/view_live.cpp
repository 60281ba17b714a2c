// Benchmark: one stroke point written on the handheld's side of the pseudo-terminal until its
// pixel shows in the view's back buffer, with zov's reader thread and the main thread both live.
// Each point starts a stroke of its own, so it is drawn as a dot at its own place. The median and
// the 90th percentile of the latencies are reported as counters.
// links: lumivar_core zov_testsupport
#include "view_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace view_bench;

static void BM_PointToBackBuffer(benchmark::State& state)
{
    Program program;
    CSketchView& view = *program.view;
    // A handheld of the view's size, its window over the whole view at one pixel per pixel.
    program.pty.Write(Bytes{CLIP_HEADER, 0x01, 0x0C, 0x21, CLIP_SCREEN_SIZE, 0x03, 0x20, 0x02, 0x58});
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    view.SizeClientWindow(3200, 2400);
    view.m_clientWindow.SetOffset(0, 0, MapperBase::TRANSFORM_NONE, true);
    view.SetClientScale(4.0f);
    view.BackBuffer();

    std::vector<double> latencies;
    int i = 0;
    for (auto _ : state) {
        const int x = 20 + (i * 7) % 760;
        const int y = 20 + (i * 7) / 760 * 3;
        ++i;
        // clang-format off
        const Bytes message = {CLIP_START_FRAGMENT_TRACE, CLIP_COORD_POINT, Word(x)[0], Word(x)[1], Word(y)[0],
                               Word(y)[1], 0x00, 0x00, 0x00};
        // clang-format on
        const auto start = std::chrono::steady_clock::now();
        program.pty.Write(message);
        while (view.BackBuffer().pixel(x, y) != 0xFF000000u)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        latencies.push_back(elapsed.count() * 1000.0);
        program.pty.ReadAvailable();  // the acknowledgements of the strokes
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
    }
}
BENCHMARK(BM_PointToBackBuffer)->UseManualTime()->Iterations(500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
