// Benchmarks: a full repaint of the 800 x 600 view over a drawing of 1,000,000 points (the view
// shows a sixteenth of the drawing space), and a scroll by one line over the same drawing, which
// moves the back buffer's pixels and renders the column that comes into view.
// links: lumivar_core zov_testsupport
#include "model_bench.h"
#include "view_bench.h"

#include <benchmark/benchmark.h>

#include <raziri/layered_image.h>

using namespace view_bench;

namespace {

void UseMillionPoints(CSketchDoc& doc)
{
    delete doc.SwapImage(model_bench::MillionPointDrawing().release());
}

} // namespace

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

BENCHMARK_MAIN();
