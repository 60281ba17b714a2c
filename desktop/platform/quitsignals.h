// Ends the event loop when the program is asked to stop with SIGINT, SIGTERM or SIGHUP, so that the
// normal shut-down runs: the handheld hears the disconnect, the HotSync Manager is resumed and the
// settings are written back.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// While it lives, those signals make QCoreApplication::quit() run on the main thread.
// One at a time; the signal handler only writes a byte into a pipe.
//
// quit() is not heard before the main event loop runs, as while a warning of the start-up waits
// for an answer: a signal therefore also cancels the dialogs that show, and is remembered so that
// the program does not go on to run its event loop.
class QuitOnSignals : public QObject {
public:
    QuitOnSignals();
    ~QuitOnSignals() override;

    // Whether a stop signal came since the QuitOnSignals was made.
    static bool StopRequested();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};
