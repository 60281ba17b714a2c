// A stop signal ends the program through its normal shut-down from any state: the program itself
// in a child process stopped during a start-up warning, and the application run here stopped
// inside nested dialogs, with the save question asked once and a second signal ending without it.
#include "app_fixture.h"

#include "dialogs/aboutdlg.h"
#include "dialogs/preferencesdlg.h"
#include "frames/mainframe.h"
#include "platform/quitsignals.h"

#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <string>

namespace {

// Whether the process catches signal (the mask of caught signals in its status).
bool Catches(qint64 pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

TEST_F(AppTest, ATermSignalDuringAStartUpWarningEndsTheProgramThroughItsShutDown)
{
    // The program's own settings (a port it opens), and a drawing on its command line that is not
    // there: the open's failure message comes up before the main loop runs.
    const QString config = m_dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Tellgard")));
    ASSERT_TRUE(QFile::copy(settingsPath, config + QStringLiteral("/Tellgard/lumivar.ini")));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LUMIVAR_PROGRAM), {m_dir.filePath(QStringLiteral("missing.ldf"))});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Once it catches the signal, whenever the signal comes, it reaches the warning.
    ASSERT_TRUE(SpinUntil([&] { return Catches(program.processId(), SIGTERM); }, 20s));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(20000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the warning kept the program going";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << "the start failed, as the warning said";
    // The normal shut-down: the handheld hears the disconnect, the settings are written back.
    const PtyPair::Bytes sent = ReadThrough(CLIP_DISCONNECT);
    EXPECT_NE(std::find(sent.begin(), sent.end(), CLIP_DISCONNECT), sent.end());
    QFile written(config + QStringLiteral("/Tellgard/lumivar.ini"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("SlipDebug=FALSE"));
}

class StopSignalTest : public AppTest {
protected:
    // Runs the application with the stop signals caught as the program catches them; whenRunning
    // runs once the main loop has started. The exit code, or -1 when the program was still
    // running after a generous time.
    int RunStopping(const std::function<void()>& whenRunning)
    {
        app = std::make_unique<CSketchApp>(AppEnvironment{settingsPath, QStringLiteral("/nonexistent")});
        const QuitOnSignals quitOnSignals([this] { app->OnStopSignal(); });
        bool timedOut = false;
        // The start-up runs the loop here and there; it is over once the greetings' timer runs.
        QTimer started;
        QObject::connect(&started, &QTimer::timeout, [&] {
            if (!app->IsAckTimerActive())
                return;
            started.stop();
            app->SetConnectionShown();
            app->GetActiveDocument()->SetModifiedFlag(true);
            whenRunning();
        });
        started.start(5);
        QTimer::singleShot(20s, [&] {
            timedOut = true;
            QCoreApplication::exit(-1);
        });
        const int code = app->Run({});
        app.reset();
        return timedOut ? -1 : code;
    }

    // The save questions asked so far.
    size_t SaveQuestions() const
    {
        return static_cast<size_t>(std::count_if(
            prompt.AskedSoFar().begin(), prompt.AskedSoFar().end(),
            [](const ScriptedPrompt::Asked& asked) { return asked.text.startsWith(QStringLiteral("Save changes")); }));
    }
};

TEST_F(StopSignalTest, AStopInsideNestedDialogsClosesThemAndAsksOnceToSave)
{
    prompt.Answer(PROMPT_NO);
    ModalScript script;
    script.Then<CPreferencesDlg>([](CPreferencesDlg& preferences) {
        CAboutDlg about(&preferences);
        about.DoModal();
    });
    script.Then<CAboutDlg>([](CAboutDlg&) { std::raise(SIGTERM); });
    EXPECT_EQ(RunStopping([this] { app->OnEditPreferences(); }), 0);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(SaveQuestions(), 1u);
    EXPECT_TRUE(SettingsText().contains("SlipDebug=FALSE"));
}

TEST_F(StopSignalTest, CancellingTheQuestionKeepsTheProgramAndASecondSignalEndsItWithoutAsking)
{
    prompt.Answer(PROMPT_CANCEL);
    bool runningAfterCancel = false;
    EXPECT_EQ(RunStopping([&] {
                  std::raise(SIGTERM);
                  // Once the first stop has asked and been cancelled, the second signal.
                  auto* poll = new QTimer(app->GetMainFrame());
                  QObject::connect(poll, &QTimer::timeout, [&, poll] {
                      if (SaveQuestions() == 0)
                          return;
                      poll->stop();
                      runningAfterCancel = app->GetMainFrame()->isVisible();
                      std::raise(SIGTERM);
                  });
                  poll->start(10);
              }),
              0);
    EXPECT_TRUE(runningAfterCancel);
    EXPECT_EQ(SaveQuestions(), 1u);
}

TEST_F(StopSignalTest, ASecondSignalClosesTheSaveQuestionAndEndsWithoutSaving)
{
    // The question as the program shows it, a real message box.
    InstallPrompt(nullptr);
    int questions = 0;
    ModalScript script;
    script.Then<QMessageBox>([&](QMessageBox&) {
        ++questions;
        std::raise(SIGTERM);
    });
    const int code = RunStopping([] { std::raise(SIGTERM); });
    InstallPrompt(&prompt);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(questions, 1);
}

}  // namespace
