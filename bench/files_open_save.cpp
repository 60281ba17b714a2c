// Benchmark: the program's document opening a drawing file of 1,000,000 stroke points (10,000
// strokes over the drawing space) and showing it in its view, and saving that drawing as a drawing
// file. The whole program runs (offscreen), with a pseudo-terminal as its serial port.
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

#include <cstdio>
#include <memory>

namespace {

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
        model_bench::AddPoints(*doc->GetImage(), nullptr, model_bench::kMillion);
        if (!doc->OnSaveDocument(drawing))
            std::fprintf(stderr, "the drawing file could not be written\n");
    }
    ~Program()
    {
        app->CloseDocument();
        app->ExitInstance();
    }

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

void BM_OpenMillionPointsAndShow(benchmark::State& state)
{
    Program& program = TheProgram();
    CSketchView* view = program.doc->Views().front();
    for (auto _ : state) {
        if (!program.doc->OnOpenDocument(program.drawing))
            state.SkipWithError("the drawing file did not open");
        // The view paints the whole drawing that it shows.
        benchmark::DoNotOptimize(view->viewport()->grab());
    }
    Rect_t bounds;
    program.doc->GetBounds(&bounds);
    state.counters["bounds_width"] = bounds.Width();
}
BENCHMARK(BM_OpenMillionPointsAndShow)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SaveMillionPoints(benchmark::State& state)
{
    Program& program = TheProgram();
    const QString copy = program.folder.filePath(QStringLiteral("copy.ldf"));
    for (auto _ : state) {
        if (!program.doc->OnSaveDocument(copy))
            state.SkipWithError("the drawing file was not saved");
    }
    state.counters["file_bytes"] = static_cast<double>(QFile(copy).size());
}
BENCHMARK(BM_SaveMillionPoints)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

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
