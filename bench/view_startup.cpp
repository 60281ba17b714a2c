// Benchmark: the program started with a drawing file of 1,000,000 points (10,000 strokes of width
// 2) that lie wholly in its view at its own size (maximised on a 1920 x 1080 screen), until the
// view shows the whole drawing. Counters: open_ms, the start up to the main loop (the file is
// opened and replayed in it); paint_ms, from there until the view shows all of the drawing;
// stall_ms, the longest the main loop was held in one turn in that time, which is how late the
// 500 ms acknowledgements to the handheld can come.
// links: lumivar_core zov_testsupport
#include "view_bench.h"

#include <benchmark/benchmark.h>

#include <QEvent>

#include <algorithm>
#include <chrono>

using namespace view_bench;

namespace {

// The file, made once by a program of the same size.
const QString& MillionPointFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("million-in-view.ldf"));
        Program program(ProgramOptions{QSize(), {QStringLiteral("-a")}});
        delete program.doc->SwapImage(MillionPointsInView(*program.view).release());
        if (!program.doc->OnSaveDocument(file))
            std::abort();
        return file;
    }();
    return path;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

}  // namespace

static void BM_StartWithMillionPointsInView(benchmark::State& state)
{
    const QString& file = MillionPointFile();
    double openMs = 0, paintMs = 0, stallMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Program program(ProgramOptions{QSize(), {QStringLiteral("-a"), file}, false});
        const auto started = std::chrono::steady_clock::now();
        PaintCounter counter;
        program.view->viewport()->installEventFilter(&counter);
        LoopWatch watch;
        while (counter.paints == 0 || program.view->IsRenderPending())
            QCoreApplication::processEvents();
        const auto painted = std::chrono::steady_clock::now();
        // Whatever else the start set going runs out.
        const auto settle = painted + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < settle)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const std::chrono::duration<double, std::milli> open = started - start, paint = painted - started;
        state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
        openMs += open.count();
        paintMs += paint.count();
        stallMs = std::max(stallMs, static_cast<double>(watch.LongestMs()));
    }
    state.counters["open_ms"] = benchmark::Counter(openMs, benchmark::Counter::kAvgIterations);
    state.counters["paint_ms"] = benchmark::Counter(paintMs, benchmark::Counter::kAvgIterations);
    state.counters["stall_ms"] = stallMs;
}
BENCHMARK(BM_StartWithMillionPointsInView)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
