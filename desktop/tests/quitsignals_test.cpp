// A stop signal runs the program's stop on the main thread, once for each signal, instead of
// ending the process, so the normal shut-down can run.
#include "platform/quitsignals.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

class QuitOnSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitOnSignalsTest, EachSignalRunsTheStopOnTheMainThread)
{
    int argc = 1;
    char name[] = "quitsignals_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    int stops = 0;
    bool onMainThread = true;
    const QuitOnSignals quitOnSignals([&] {
        onMainThread = onMainThread && QThread::currentThread() == application.thread();
        if (++stops == 2)
            QCoreApplication::quit();
    });
    bool timedOut = false;
    // Two signals before the loop hears of either: both count.
    QTimer::singleShot(0, [] {
        std::raise(GetParam());
        std::raise(GetParam());
    });
    QTimer::singleShot(5000, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(stops, 2);
    EXPECT_TRUE(onMainThread);
}

INSTANTIATE_TEST_SUITE_P(StopSignals, QuitOnSignalsTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));
