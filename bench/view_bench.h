// Shared set-up of the view benchmarks: the program on the offscreen platform, its link on a
// pseudo-terminal pair whose master side plays the handheld, the view's client area 800 x 600 and
// the thread messages run by the program's own handling.
#pragma once

#include "mainframe.h"
#include "sketchapp.h"
#include "sketchdoc.h"
#include "sketchmessages.h"
#include "sketchview.h"

#include <pty_pair.h>
#include <raziri/raziri_app.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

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

struct Program {
    Program()
    {
        if (QCoreApplication::instance() == nullptr) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "view_bench";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv); // lives as long as the process
        }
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
        if (!app->InitInstance({QStringLiteral("-a")})) {
            std::fprintf(stderr, "the program did not start\n");
            std::abort();
        }
        forwarder = std::make_unique<CThreadMessageReceiver>(*app);
        SetupAppMessaging(forwarder.get());
        doc = app->GetActiveDocument();
        view = doc->Views().front();
        QWidget* window = view->window();
        window->showNormal();
        for (int i = 0; i < 4 && view->viewport()->size() != QSize(800, 600); ++i) {
            window->resize(window->size() + QSize(800, 600) - view->viewport()->size());
            QCoreApplication::processEvents();
        }
        pty.ReadFor(std::chrono::milliseconds(30), std::chrono::milliseconds(20));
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

} // namespace view_bench
