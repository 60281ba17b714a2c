// Benchmark: the program's document opening a drawing file of 1,000,000 stroke points (10,000
// strokes of 100 points, pen width 2, over the drawing space), with and without showing it in its
// view, and saving that drawing as a drawing file. The whole program runs (offscreen), with a
// pseudo-terminal as its serial port.
//
// The heap a drawing costs is what the allocator itself has handed out (glibc's mallinfo2: the
// chunks in use, headers and rounding included, and the blocks it mapped), measured over an open
// into an empty document.
// links: lumivar_core zov_testsupport
#include <benchmark/benchmark.h>

#include "model_bench.h"

#include "app/prompt.h"
#include "app/sketchapp.h"
#include "document/sketchdoc.h"
#include "view/sketchview.h"

#include <pty_pair.h>

#include <raziri/layered_image.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace {

// The bytes the allocator has handed out and not yet had back.
double HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The program, brought up once for every benchmark.
struct Program {
    Program()
    {
        QFile settings(folder.filePath(QStringLiteral("lumivar.ini")));
        settings.open(QIODevice::WriteOnly);
        settings.write("[Settings]\nBinaryPrefs=64\nSlipPort=" + QByteArray::fromStdString(pty.SlavePath()) + "\n");
        settings.close();
        app = std::make_unique<CSketchApp>(AppEnvironment{settings.fileName(), QStringLiteral("/nonexistent")});
        app->InitInstance({});
        app->SetConnectionShown();
        doc = app->GetActiveDocument();
        drawing = folder.filePath(QStringLiteral("million.ldf"));
        // Points continue their stroke the way the link client's do: after a marker.
        const std::unique_ptr<CLinkedPoint> marker(CreateSketchPoint(0, nullptr));
        model_bench::AddPoints(*doc->GetImage(), marker.get(), model_bench::kMillion, kPenWidth);
        if (!doc->OnSaveDocument(drawing))
            std::fprintf(stderr, "the drawing file could not be written\n");
        doc->OnNewDocument();
    }
    ~Program()
    {
        app->CloseDocument();
        app->ExitInstance();
    }

    static constexpr unsigned char kPenWidth = 2;
    QTemporaryDir folder;
    PtyPair pty;
    ScriptedPrompt prompt;
    ScopedPrompt scopedPrompt{prompt};
    std::unique_ptr<CSketchApp> app;
    CSketchDoc* doc = nullptr;
    QString drawing;
};

// Made after the application object and gone before it.
std::unique_ptr<Program> g_program;

Program& TheProgram()
{
    if (!g_program)
        g_program = std::make_unique<Program>();
    return *g_program;
}

// Open into an empty document, as the program opens a file it is started with.
void BM_OpenMillionPoints(benchmark::State& state)
{
    Program& program = TheProgram();
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        program.doc->OnNewDocument();
        const double before = HeapInUse();
        state.ResumeTiming();
        if (!program.doc->OnOpenDocument(program.drawing))
            state.SkipWithError("the drawing file did not open");
        state.PauseTiming();
        grown = HeapInUse() - before;
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_point"] = grown / model_bench::kMillion;
    state.counters["file_bytes"] = static_cast<double>(QFile(program.drawing).size());
}
BENCHMARK(BM_OpenMillionPoints)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Open over the drawing already shown, which the open replaces, and paint the view until all of
// it is rendered.
void BM_OpenMillionPointsAndShow(benchmark::State& state)
{
    Program& program = TheProgram();
    CSketchView* view = program.doc->Views().front();
    if (!view->isVisible()) {
        state.SkipWithError("the view is not shown");
        return;
    }
    for (auto _ : state) {
        if (!program.doc->OnOpenDocument(program.drawing))
            state.SkipWithError("the drawing file did not open");
        // The view paints the whole drawing that it shows: a paint, and the paints at the next
        // turns of the loop that it leaves the rest to.
        view->viewport()->repaint();
        while (view->IsRenderPending())
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->BackBuffer().constBits());
    }
    Rect_t bounds;
    program.doc->GetBounds(&bounds);
    state.counters["bounds_width"] = bounds.Width();
}
BENCHMARK(BM_OpenMillionPointsAndShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SaveMillionPoints(benchmark::State& state)
{
    Program& program = TheProgram();
    if (!program.doc->OnOpenDocument(program.drawing))
        state.SkipWithError("the drawing file did not open");
    const QString copy = program.folder.filePath(QStringLiteral("copy.ldf"));
    for (auto _ : state) {
        if (!program.doc->OnSaveDocument(copy))
            state.SkipWithError("the drawing file was not saved");
    }
    state.counters["file_bytes"] = static_cast<double>(QFile(copy).size());
}
BENCHMARK(BM_SaveMillionPoints)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_program.reset();
    return 0;
}
