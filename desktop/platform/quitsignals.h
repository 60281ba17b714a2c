// Turns the stop signals SIGINT, SIGTERM and SIGHUP into calls on the main thread, so that the
// program can end through its normal shut-down: the handheld hears the disconnect, the HotSync
// Manager is resumed and the settings are written back.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// While it lives, each of those signals makes onStop run once on the main thread, from whichever
// event loop runs there (a modal dialog's too). One at a time; the signal handler only writes a
// byte into a pipe.
class QuitOnSignals : public QObject {
public:
    explicit QuitOnSignals(std::function<void()> onStop);
    ~QuitOnSignals() override;

private:
    std::function<void()> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
