// Shared set-up of the view benchmarks: the program on the offscreen platform with a 1920 x 1080
// screen, its link on a pseudo-terminal pair whose master side plays the handheld, the view's
// client area 800 x 600 unless the program's own size is asked for, and the thread messages run by
// the program's own handling.
#pragma once

#include "app/sketchapp.h"
#include "app/sketchmessages.h"
#include "document/sketchdoc.h"
#include "frames/mainframe.h"
#include "model_bench.h"
#include "view/sketchview.h"

#include <pty_pair.h>
#include <raziri/raziri_app.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace view_bench {

using Bytes = PtyPair::Bytes;

inline Bytes Word(int v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The screen of the offscreen platform, 1920 x 1080, set before the application starts.
inline void StartApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static QTemporaryDir configFolder;
    const QString config = configFolder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    static int argc = 1;
    static char name[] = "view_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the process
}

struct ProgramOptions {
    // The view's client area; empty keeps the size the program gives its window.
    QSize viewport{800, 600};
    QStringList arguments{QStringLiteral("-a")};
    // Lets the window show and reads what the link sends at its start before the benchmark begins.
    bool settle = true;
};

struct Program {
    explicit Program(const ProgramOptions& options = {})
    {
        StartApplication();
        ZovTimings timings = ZovGetTimings();
        timings.closeSettleMs = 0;
        timings.disconnectPauseMs = 0;
        ZovSetTimings(timings);
        ApplicationTimings().ackPeriod = std::chrono::hours(1);
        ApplicationTimings().connectSettle = std::chrono::milliseconds(0);
        const QString ini = dir.filePath(QStringLiteral("lumivar.ini"));
        {
            QFile file(ini);
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
            file.write("[Settings]\nSlipPort=" + QByteArray::fromStdString(pty.SlavePath()) + "\n");
        }
        app = std::make_unique<CSketchApp>(AppEnvironment{ini, dir.filePath(QStringLiteral("plugins"))});
        if (!app->InitInstance(options.arguments)) {
            std::fprintf(stderr, "the program did not start\n");
            std::abort();
        }
        forwarder = std::make_unique<CThreadMessageReceiver>(*app);
        SetupAppMessaging(forwarder.get());
        doc = app->GetActiveDocument();
        view = doc->Views().front();
        if (!options.viewport.isEmpty()) {
            QWidget* window = view->window();
            window->showNormal();
            for (int i = 0; i < 4 && view->viewport()->size() != options.viewport; ++i) {
                window->resize(window->size() + options.viewport - view->viewport()->size());
                QCoreApplication::processEvents();
            }
        }
        if (options.settle) {
            QCoreApplication::processEvents();
            pty.ReadFor(std::chrono::milliseconds(30), std::chrono::milliseconds(20));
        }
    }

    ~Program()
    {
        SetupAppMessaging(nullptr);
        forwarder.reset();
        app->CloseDocument();
        app.reset();
    }

    PtyPair pty;
    QTemporaryDir dir;
    std::unique_ptr<CSketchApp> app;
    std::unique_ptr<CThreadMessageReceiver> forwarder;
    CSketchDoc* doc = nullptr;
    CSketchView* view = nullptr;
};

// The longest gap between turns of the main loop while the watch lives: a timer due at once
// fires at every turn.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Turn(); });
        m_sinceLast.start();
        m_timer.start();
    }
    // A turn the watch's timer cannot see, such as a repaint called outside the loop.
    void Turn() { m_longest = std::max(m_longest, m_sinceLast.restart()); }
    qint64 LongestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

// The part of the drawing space the view shows, in drawing units.
inline Rect_t VisibleArea(const CSketchView& view)
{
    Rect_t area = view.GetClientRect();
    view.TransformRect(area, VIEWMAP_SCREEN_TO_DRAWING);
    return area;
}

// The model benchmarks' drawing of 1,000,000 points in 10,000 strokes, of width 2 (a one-pixel pen
// on the screen), squeezed into what the view shows.
inline std::unique_ptr<LayeredImage> MillionPointsInView(const CSketchView& view)
{
    return model_bench::MillionPointDrawing(2, VisibleArea(view));
}

}  // namespace view_bench
