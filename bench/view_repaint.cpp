// Benchmarks: a full repaint of the 800 x 600 view over a drawing of 1,000,000 points (the view
// shows a sixteenth of the drawing space), and a scroll by one line over the same drawing, which
// moves the back buffer's pixels and renders the column that comes into view. Then a full repaint
// of the view at the program's own size (maximised on a 1920 x 1080 screen) with all 1,000,000
// points of width 2 in view, until the view shows all of them, and the longest turn of the main
// loop in that time.
// links: lumivar_core zov_testsupport
#include "model_bench.h"
#include "view_bench.h"

#include <benchmark/benchmark.h>

#include <raziri/layered_image.h>

#include <algorithm>

using namespace view_bench;

namespace {

void UseMillionPoints(CSketchDoc& doc)
{
    delete doc.SwapImage(model_bench::MillionPointDrawing().release());
}

}  // namespace

static void BM_FullRepaint(benchmark::State& state)
{
    Program program;
    UseMillionPoints(*program.doc);
    for (auto _ : state) {
        program.view->InvalidateView();
        program.view->viewport()->repaint();
    }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

static void BM_ScrollOneLine(benchmark::State& state)
{
    Program program;
    UseMillionPoints(*program.doc);
    CSketchView& view = *program.view;
    view.ScrollTo(4000, 3000, true);
    view.viewport()->repaint();
    bool right = true;
    for (auto _ : state) {
        view.OnHScroll(right ? SB_LINERIGHT : SB_LINELEFT, 0);
        // The moved pixels and the new column reach the screen.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.BackBuffer().constBits());
        right = !right;
    }
}
BENCHMARK(BM_ScrollOneLine)->Unit(benchmark::kMillisecond);

static void BM_FullRepaintMillionInView(benchmark::State& state)
{
    Program program(ProgramOptions{QSize(), {QStringLiteral("-a")}});
    CSketchView& view = *program.view;
    delete program.doc->SwapImage(MillionPointsInView(view).release());
    qint64 longest = 0;
    for (auto _ : state) {
        // The paint, and the paints at the next turns of the loop that it leaves the rest to.
        LoopWatch watch;
        view.InvalidateView();
        view.viewport()->repaint();
        watch.Turn();
        while (view.IsRenderPending())
            QCoreApplication::processEvents();
        longest = std::max(longest, watch.LongestMs());
    }
    state.counters["longest_turn_ms"] = static_cast<double>(longest);
    state.counters["view_width"] = view.viewport()->width();
    state.counters["view_height"] = view.viewport()->height();
}
BENCHMARK(BM_FullRepaintMillionInView)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
