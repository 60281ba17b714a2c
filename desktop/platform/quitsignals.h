// Ends the event loop when the program is asked to stop with SIGINT, SIGTERM or SIGHUP, so that the
// normal shut-down runs: the handheld hears the disconnect, the HotSync Manager is resumed and the
// settings are written back.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// While it lives, those signals make QCoreApplication::quit() run on the main thread.
// One at a time; the signal handler only writes a byte into a pipe.
class QuitOnSignals : public QObject {
public:
    QuitOnSignals();
    ~QuitOnSignals() override;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};
