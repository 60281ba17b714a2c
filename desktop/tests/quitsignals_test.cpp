// A stop signal ends the event loop instead of the process, so the normal shut-down can run.
#include "quitsignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

class QuitOnSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitOnSignalsTest, SignalQuitsTheEventLoop)
{
    int argc = 1;
    char name[] = "quitsignals_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QuitOnSignals quitOnSignals;
    bool timedOut = false;
    QTimer::singleShot(0, [] { std::raise(GetParam()); });
    QTimer::singleShot(5000, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

INSTANTIATE_TEST_SUITE_P(StopSignals, QuitOnSignalsTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(QuitOnSignalsBeforeTheEventLoop, ASignalCancelsTheDialogThatWaitsAndIsRemembered)
{
    // A warning of the start-up runs its own loop before the program's event loop has started,
    // where quit() alone is not heard.
    int argc = 1;
    char name[] = "quitsignals_test";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QuitOnSignals quitOnSignals;
    EXPECT_FALSE(QuitOnSignals::StopRequested());
    QDialog warning;
    bool timedOut = false;
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer::singleShot(5000, &warning, [&] {
        timedOut = true;
        warning.done(QDialog::Accepted);
    });
    EXPECT_EQ(warning.exec(), QDialog::Rejected);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(QuitOnSignals::StopRequested());
}
