// The program's entry point: the Qt application, then the application object, which runs the program.
#include "app/sketchapp.h"
#include "platform/quitsignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Qt has taken its own options out of argv; the rest are the program's.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CSketchApp app;
    const QuitOnSignals quitOnSignals([&app] { app.OnStopSignal(); });
    return app.Run(arguments);
}
