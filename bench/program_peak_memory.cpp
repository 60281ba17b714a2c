// Benchmark: the peak resident memory of the program itself (build/desktop/lumivar, offscreen, a
// pseudo-terminal as its port) started with a drawing file of 1,000,000 or 4,000,000 stroke
// points (strokes of 100, pen width 2): it opens the file and paints its view; the peak is read
// once it has stopped growing. The empty drawing gives the program's own footprint.
// links: lumivar_core zov_testsupport
#include <benchmark/benchmark.h>

#include "model_bench.h"

#include <pty_pair.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <zov.h>

#include <fstream>
#include <string>

namespace {

// The drawing file of the first count points of model_bench, as the program records them.
void WriteDrawing(const QString& path, int count)
{
    QByteArray bytes("\x16\x01\x0C\x21", 4);
    for (int i = 0; i < count; ++i) {
        if (i % model_bench::kPointsPerStroke == 0) {
            const char start[] = {static_cast<char>(CLIP_START_FRAGMENT_TRACE), static_cast<char>(CLIP_SET_LINE_WIDTH),
                                  2};
            bytes.append(start, sizeof start);
        }
        const Point_t p = model_bench::PointFor(i);
        const char point[] = {static_cast<char>(CLIP_COORD_POINT),
                              static_cast<char>(p.x >> 8),
                              static_cast<char>(p.x),
                              static_cast<char>(p.y >> 8),
                              static_cast<char>(p.y),
                              0,
                              0,
                              0};
        bytes.append(point, sizeof point);
        if (i % model_bench::kPointsPerStroke == model_bench::kPointsPerStroke - 1)
            bytes.append(static_cast<char>(CLIP_END_FRAGMENT_TRACE));
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// VmHWM of the process in KiB; 0 once it is gone.
long PeakKiB(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void BM_ProgramPeakHoldingPoints(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    QTemporaryDir home;
    PtyPair pty;
    const QString drawing = home.filePath(QStringLiteral("drawing.ldf"));
    WriteDrawing(drawing, points);
    QDir(home.path()).mkpath(QStringLiteral("config/Tellgard"));
    QFile settings(home.filePath(QStringLiteral("config/Tellgard/lumivar.ini")));
    settings.open(QIODevice::WriteOnly);
    settings.write("[Settings]\nBinaryPrefs=64\nSlipPort=" + QByteArray::fromStdString(pty.SlavePath()) + "\n");
    settings.close();

    double peakMiB = 0;
    for (auto _ : state) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(LUMIVAR_PROGRAM), {drawing});
        if (!program.waitForStarted()) {
            state.SkipWithError("the program did not start");
            break;
        }
        // Open and paint are over when the peak has not grown for three seconds.
        long peak = 0;
        for (int quiet = 0; quiet < 6 && program.state() == QProcess::Running;) {
            QThread::msleep(500);
            const long now = PeakKiB(program.processId());
            quiet = now == peak ? quiet + 1 : 0;
            peak = now;
        }
        program.kill();
        program.waitForFinished();
        peakMiB = peak / 1024.0;
    }
    state.counters["peak_mib"] = peakMiB;
}
BENCHMARK(BM_ProgramPeakHoldingPoints)->Arg(0)->Arg(1'000'000)->Arg(4'000'000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
