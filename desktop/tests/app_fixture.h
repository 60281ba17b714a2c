// A fixture that runs the whole application object against a pseudo-terminal that plays the
// handheld: a settings file in a temporary folder names the pty's slave side as the port, the
// timings are shrunk, message boxes are scripted, and the event loop is spun by the test.
#pragma once

#include "app/prompt.h"
#include "app/sketchapp.h"
#include "app/sketchtimings.h"
#include "app/ticktimer.h"
#include "document/sketchdoc.h"
#include "pty_pair.h"
#include "widget_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

// Runs the event loop until done() holds; false when limit passed first.
inline bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class AppTest : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kAckPeriod{100};

    void SetUp() override
    {
        TestApplication();
        ASSERT_TRUE(m_dir.isValid());
        ZovTimings timings;
        timings.closeSettleMs = 0;
        timings.disconnectPauseMs = 0;
        timings.outputDrainMs = 200;
        ZovSetTimings(timings);
        ApplicationTimings().ackPeriod = kAckPeriod;
        ApplicationTimings().connectSettle = 0ms;
        // The splash window's own timer would put up the connection details in the middle of a test.
        ProgramTimings().splashLife = std::chrono::hours(1);
        // A paint renders all of the view, however slowly a loaded machine runs; a test of its own
        // spreads one over turns of the loop.
        ProgramTimings().paintBudget = std::chrono::hours(1);
        m_savedVersions = DocumentLibraryVersions();
        settingsPath = m_dir.filePath(QStringLiteral("lumivar.ini"));
        WriteSettings({{"SlipPort", QString::fromStdString(pty.SlavePath())}, {"BinaryPrefs", "64"}});
    }

    void TearDown() override
    {
        Stop();
        DocumentLibraryVersions() = m_savedVersions;
        ApplicationTimings() = AppTimings{};
        ProgramTimings() = SketchTimings{};
        ZovSetTimings(ZovTimings{});
    }

    void WriteSettings(const std::vector<std::pair<const char*, QString>>& values)
    {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text = "[Settings]\n";
        for (const auto& [name, value] : values)
            text += QByteArray(name) + '=' + value.toUtf8() + '\n';
        file.write(text);
    }

    QByteArray SettingsText() const
    {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Makes the application object and brings it up with the arguments.
    bool Start(const QStringList& arguments, const QString& pluginFolder = QStringLiteral("/nonexistent"))
    {
        Stop();
        app = std::make_unique<CSketchApp>(AppEnvironment{settingsPath, pluginFolder, greetingTimer.get()});
        return app->InitInstance(arguments);
    }

    // Ends the program as closing the main window does: the document goes, then the exit.
    void Stop()
    {
        if (!app)
            return;
        // No connection details on the way out.
        app->SetConnectionShown();
        app->CloseDocument();
        app->ExitInstance();
        app.reset();
    }

    static void Spin(std::chrono::milliseconds duration)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < duration.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // What the program sent, read until a byte equal to last has come (or a generous time has
    // passed); last included.
    PtyPair::Bytes ReadThrough(uint8_t last)
    {
        PtyPair::Bytes sent;
        QElapsedTimer waited;
        waited.start();
        while (std::find(sent.begin(), sent.end(), last) == sent.end() && waited.elapsed() < 10000) {
            const PtyPair::Bytes more = pty.ReadFor(200ms, 200ms);
            sent.insert(sent.end(), more.begin(), more.end());
        }
        return sent;
    }

    // The bytes without the greetings, which the acknowledgement timer may interleave.
    static PtyPair::Bytes WithoutAcks(PtyPair::Bytes bytes)
    {
        std::erase(bytes, CLIP_ACK);
        return bytes;
    }

    static long Count(const PtyPair::Bytes& bytes, uint8_t value)
    {
        return std::count(bytes.begin(), bytes.end(), value);
    }

    QTemporaryDir m_dir;
    QString settingsPath;
    PtyPair pty;
    ScriptedPrompt prompt;
    ScopedPrompt scopedPrompt{prompt};
    // Set before Start: the greetings' timer ticks only when the test says so.
    std::unique_ptr<ManualTickTimer> greetingTimer;
    std::unique_ptr<CSketchApp> app;

private:
    LibraryVersions m_savedVersions{};
};
