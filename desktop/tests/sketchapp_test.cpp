// The application object: the acknowledgements that greet the handheld, what closing sends, the
// command line and the annotate start with plugins present, missing or missing an entry point,
// the starts for a container, the revert question and the connection details.
#include "app_fixture.h"

#include "app/sketchcmdline.h"
#include "app/threadmessages.h"
#include "dialogs/connectiondlg.h"
#include "dialogs/revertdlg.h"
#include "document/sketchreply.h"
#include "frames/mainframe.h"
#include "frames/splashwnd.h"

#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>

#include <QTimer>

#include <dlfcn.h>

namespace {

// Both closing tests compare against these three bytes. One expects them as the whole output after
// a drain, the other as the last bytes of a full run.
const PtyPair::Bytes kClosing = {CLIP_SET_LAYER, LAYER_ALL, CLIP_DISCONNECT};

// The handheld starts a session: CLIP_CONNECT with its identification.
void HandheldConnects(PtyPair& pty)
{
    // The bytes after the command are the identification text, and the final 0 ends it.
    pty.Write({CLIP_CONNECT, 'P', 'D', 'A', 0});
}

// ---------------------------------------------------------------------------------------------
// Greeting and closing

TEST_F(AppTest, TimingsKeepTheirRealValues)
{
    // A default-constructed AppTimings is checked here, not the running program's, so the result
    // does not depend on the timings the other tests run under.
    const AppTimings real;
    EXPECT_EQ(real.ackPeriod, 500ms);
    EXPECT_EQ(real.connectSettle, 200ms);
    EXPECT_EQ(real.stopRetry, 50ms);
}

TEST_F(AppTest, GreetsOnceThenEveryPeriodUntilASessionStartsAndNeverAgain)
{
    // What the program sent up to a mark sent now, which comes after all of it on the line.
    const auto throughMark = [this] {
        // The mark is a CLIP_NACK sent through the program's own output, so what was sent earlier
        // is read before it. ReadThrough returns the mark as the last byte, and it is dropped so
        // that callers compare only the program's bytes.
        ClipNack();
        PtyPair::Bytes sent = ReadThrough(CLIP_NACK);
        EXPECT_FALSE(sent.empty()) << "the mark did not arrive";
        // pop_back on an empty container is undefined, so a mark that did not arrive is reported
        // above and skipped here.
        if (!sent.empty())
            sent.pop_back();
        return sent;
    };
    // The manual timer has to be in place before Start, because the program begins greeting there.
    // The reference is taken first, so the test can still drive the timer if the pointer is handed
    // on.
    greetingTimer = std::make_unique<ManualTickTimer>();
    ManualTickTimer& ticks = *greetingTimer;
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(app->GetMainFrame()->isVisible());
    // Start-up: the new drawing names all layers, then the one greeting before any tick.
    EXPECT_EQ(throughMark(), (PtyPair::Bytes{CLIP_SET_LAYER, LAYER_ALL, CLIP_ACK}));
    ASSERT_TRUE(ticks.Running());
    EXPECT_EQ(ticks.Period(), kAckPeriod);

    // One greeting every period.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(ticks.Tick());
    // Comparing the whole output, not a count, also shows that a tick sends nothing besides its
    // one acknowledgement.
    EXPECT_EQ(throughMark(), PtyPair::Bytes(5, CLIP_ACK));

    // The first period of a session stops the timer without a greeting.
    HandheldConnects(pty);
    // The connect message arrives asynchronously over the terminal. Ticking before the session is
    // active would send one more greeting and leave the timer running.
    ASSERT_TRUE(SpinUntil([&] { return app->GetLinkClient()->IsSessionActive(); }));
    // The result is dropped on purpose: this drains what was sent up to the session's start, so
    // the count below covers only the next tick.
    throughMark();
    // This tick is still delivered, since connecting does not itself stop the timer. The tick
    // finds the session active, stops the timer and sends nothing.
    EXPECT_TRUE(ticks.Tick());
    EXPECT_FALSE(app->IsAckTimerActive());
    EXPECT_EQ(Count(throughMark(), CLIP_ACK), 0);

    // The session ends; the timer does not come back.
    pty.Write({CLIP_DISCONNECT});
    ASSERT_TRUE(SpinUntil([&] { return !app->GetLinkClient()->IsSessionActive(); }));
    // Four periods pass with the event loop running, which gives a restarted timer the time to
    // show itself.
    Spin(4 * kAckPeriod);
    EXPECT_FALSE(app->IsAckTimerActive());
    EXPECT_FALSE(ticks.Tick());
    EXPECT_EQ(Count(throughMark(), CLIP_ACK), 0);
}

TEST_F(AppTest, ClosingTellsTheHandheldAllLayersThenDisconnects)
{
    ASSERT_TRUE(Start({}));
    // With one layer selected, the LAYER_ALL in the closing bytes has to come from the close
    // itself and not from the state left by the start.
    app->GetActiveDocument()->SetCurrentLayer(LAYER_FOREGROUND);
    // Removes the start-up bytes and those of the layer change, so that the read after closing can
    // be compared as a whole.
    pty.ReadAvailable();
    app->SetConnectionShown();
    app->CloseDocument();
    // Equality over the full half second also shows that no greeting follows the disconnect in
    // that time.
    EXPECT_EQ(pty.ReadFor(500ms), kClosing);
    EXPECT_FALSE(app->GetLinkClient()->IsLinkUp());
}

TEST_F(AppTest, RunEndsWhenTheMainWindowClosesLettingTheLinkGo)
{
    app = std::make_unique<CSketchApp>(AppEnvironment{settingsPath, QStringLiteral("/nonexistent")});
    // Run blocks until the window closes, so the close is queued beforehand and fires inside its
    // event loop. Waiting three periods leaves room for start-up output and greetings, which is
    // why only the tail of the bytes is compared below.
    QTimer::singleShot(kAckPeriod * 3, [this] {
        app->SetConnectionShown();
        app->GetMainFrame()->close();
    });
    EXPECT_EQ(app->Run({}), 0);
    const PtyPair::Bytes sent = pty.ReadFor(300ms);
    // Guards the iterator arithmetic below: with fewer than three bytes, the start of the tail
    // would lie before the buffer.
    ASSERT_GE(sent.size(), kClosing.size());
    EXPECT_TRUE(std::equal(kClosing.begin(), kClosing.end(), sent.end() - static_cast<long>(kClosing.size())));
    // Checked before app is destroyed, so the settings must have been written by the time Run
    // returns.
    EXPECT_TRUE(SettingsText().contains("SlipDebug=FALSE"));
    app.reset();
}

TEST_F(AppTest, ExitWritesEverySettingBack)
{
    // The data bits, stop bits, parity and debug settings are not among those given here, yet they
    // are expected in the file afterwards: the exit writes the program's current values, not just
    // the ones it was given.
    WriteSettings({{"SlipPort", QString::fromStdString(pty.SlavePath())}, {"BinaryPrefs", "64"}, {"SlipBaudrate", ""}});
    ASSERT_TRUE(Start({}));
    Stop();
    const QByteArray text = SettingsText();
    for (const char* expected :
         {"SlipDebug=FALSE", "SlipBaudrate=2", "SlipDatabits=0", "SlipStopbits=0", "SlipParity=0", "BinaryPrefs=64"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.constData();
}

// ---------------------------------------------------------------------------------------------
// The command line

struct CommandLineCase {
    // The rows below are initialised by position, so the member order must match their columns:
    // the input first, then the expected fields.
    QStringList arguments;
    bool annotate;
    QString annotateRef;
    CSketchCommandLineInfo::ShellCommand command;
    QString fileName;
    bool embedded;
    bool automated;
    bool splash;
};

TEST(CommandLine, ParsesTheStandardArgumentsAndTheLowerCaseAnnotateSwitch)
{
    using Info = CSketchCommandLineInfo;
    // The annotate switch is matched by its exact lower-case letter and takes the rest of the
    // argument: "-automation" loses "-a" and leaves "utomation". Standard switches ignore case, as
    // the two embedding rows show, but "-automation" is claimed by the annotate switch first. Only
    // the embedding and automation rows turn the splash off.
    const CommandLineCase cases[] = {
        {{}, false, {}, Info::FileNew, {}, false, false, true},
        {{"-aannotate://doc"}, true, "annotate://doc", Info::FileNew, {}, false, false, true},
        {{"-a"}, true, "", Info::FileNew, {}, false, false, true},
        // Written in lower case, the standard switch is the annotate switch.
        {{"-automation"}, true, "utomation", Info::FileNew, {}, false, false, true},
        {{"-Automation"}, false, {}, Info::FileNew, {}, false, true, false},
        {{"-Aannotate://doc"}, false, {}, Info::FileNew, {}, false, false, true},
        {{"-Embedding"}, false, {}, Info::FileNew, {}, true, false, false},
        {{"-EMBEDDING"}, false, {}, Info::FileNew, {}, true, false, false},
        {{"/tmp/drawing.ldf"}, false, {}, Info::FileOpen, "/tmp/drawing.ldf", false, false, true},
        {{"-p", "x.ldf"}, false, {}, Info::FilePrint, "x.ldf", false, false, true},
        {{"-Unregister"}, false, {}, Info::AppUnregister, {}, false, false, true},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // A new object for each row, so that a switch parsed in one cannot carry over into the
        // next.
        Info info;
        info.ParseCommandLine(c.arguments);
        EXPECT_EQ(info.m_annotate, c.annotate);
        EXPECT_EQ(info.m_annotateRef, c.annotateRef);
        EXPECT_EQ(info.m_nShellCommand, c.command);
        EXPECT_EQ(info.m_strFileName, c.fileName);
        EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
        EXPECT_EQ(info.m_bRunAutomated, c.automated);
        EXPECT_EQ(info.m_bShowSplash, c.splash);
    }
}

TEST(CommandLine, PrintToTakesPrinterDriverAndPortAfterTheFile)
{
    CSketchCommandLineInfo info;
    info.ParseCommandLine({"-pt", "x.ldf", "printer", "driver", "port"});
    EXPECT_EQ(info.m_nShellCommand, CSketchCommandLineInfo::FilePrintTo);
    EXPECT_EQ(info.m_strFileName, "x.ldf");
    EXPECT_EQ(info.m_strPrinterName, "printer");
    EXPECT_EQ(info.m_strDriverName, "driver");
    EXPECT_EQ(info.m_strPortName, "port");
}

// Starts for a container say so and end with a non-zero code, without a window or a greeting.
TEST_F(AppTest, ContainerStartsEndAtOnceWithANonZeroCode)
{
    for (const char* argument : {"-Embedding", "-Automation"}) {
        SCOPED_TRACE(argument);
        // Start reports failure, but app still exists afterwards, so its exit code and its missing
        // window and document can be inspected.
        EXPECT_FALSE(Start({argument}));
        EXPECT_EQ(app->ExitCode(), CSketchApp::kExitNoContainer);
        EXPECT_EQ(app->GetMainFrame(), nullptr);
        EXPECT_EQ(app->GetActiveDocument(), nullptr);
        EXPECT_FALSE(app->IsAckTimerActive());
        // Stopping before the read makes the silence cover the shutdown too: no closing bytes are
        // sent either.
        Stop();
        EXPECT_TRUE(pty.ReadFor(200ms).empty());
    }
}

// ---------------------------------------------------------------------------------------------
// The annotate start and the plugins

#ifdef LUMIVAR_TEST_PLUGIN_DIR
const QString kPlugins = QStringLiteral(LUMIVAR_TEST_PLUGIN_DIR);
#else
#error the plugin tests need LUMIVAR_TEST_PLUGIN_DIR
#endif

// The test's own hold on a plugin, so what the plugin recorded outlives the program's hold.
class PluginProbe {
public:
    // Opening a library that is already loaded yields the same instance with its reference count
    // raised. The probe therefore reads the very counters that the program's calls change.
    explicit PluginProbe(const QString& path)
        : m_handle(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~PluginProbe()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    PluginProbe(const PluginProbe&) = delete;
    PluginProbe& operator=(const PluginProbe&) = delete;

    // R must be the exact return type of the exported function, because the cast from the
    // looked-up symbol is not checked. The functions take no arguments.
    template <typename R>
    R Call(const char* name) const
    {
        auto* fn = reinterpret_cast<R (*)()>(dlsym(m_handle, name));
        EXPECT_NE(fn, nullptr) << name;
        // A missing symbol fails the test above but still yields 0 or a null pointer, so the
        // remaining checks can run.
        return fn ? fn() : R{};
    }

private:
    void* m_handle;
};

class AnnotateTest : public AppTest {
protected:
    // The folders must stay declared before the probes: members are initialised in declaration
    // order, and the probes build their paths from complete.
    const QString complete = kPlugins + QStringLiteral("/complete");
    const QString broken = kPlugins + QStringLiteral("/broken");
    PluginProbe annotate{complete + QStringLiteral("/libannotate.so")};
    PluginProbe hookmera{complete + QStringLiteral("/libhookmera.so")};
};

TEST_F(AnnotateTest, AValidReferenceMakesThePluginTheLinksEnd)
{
    // The counters are read first and compared as differences, so the test does not rely on what
    // earlier starts left in them.
    const int asked = annotate.Call<int>("TestAnnotateGetAppHookCalls");
    const int prefsGiven = annotate.Call<int>("TestAnnotateSetPrefsCalls");
    // The splash is switched on explicitly, so its absence below is the work of the annotate
    // start.
    CSplashWnd::EnableSplashScreen(true);
    ASSERT_TRUE(Start({"-aannotate://sheet-7"}, complete));

    EXPECT_TRUE(app->IsAnnotateMode());
    EXPECT_EQ(annotate.Call<int>("TestAnnotateGetAppHookCalls"), asked + 1);
    EXPECT_STREQ(annotate.Call<const char*>("TestAnnotateLastReference"), "sheet-7");
    EXPECT_EQ(annotate.Call<void*>("TestAnnotateServer"), app->GetLinkClient());
    EXPECT_EQ(annotate.Call<int>("TestAnnotateSetPrefsCalls"), prefsGiven + 1);
    EXPECT_EQ(annotate.Call<uint32_t>("TestAnnotatePrefs"), 64u);
    // Connecting left the plugin's sink in place, and the handheld's events reach it.
    EXPECT_EQ(static_cast<void*>(app->GetLinkClient()->GetSink()), annotate.Call<void*>("TestAnnotateSink"));
    const int sessions = annotate.Call<int>("TestAnnotateSessions");
    HandheldConnects(pty);
    EXPECT_TRUE(SpinUntil([&] { return annotate.Call<int>("TestAnnotateSessions") == sessions + 1; }));

    EXPECT_EQ(CSplashWnd::c_pSplashWnd, nullptr);
    EXPECT_TRUE(app->GetMainFrame()->isMinimized());

    // At the end the hook plugin hears code 18, once.
    const int notified = hookmera.Call<int>("TestHookmeraCalls");
    Stop();
    EXPECT_EQ(hookmera.Call<int>("TestHookmeraCalls"), notified + 1);
    EXPECT_EQ(hookmera.Call<int>("TestHookmeraLastCode"), 18);
}

struct RefusedStart {
    const char* name;
    QString argument;
    // Separates references the program rejects by itself, without calling the plugin, from the one
    // the plugin is asked about and refuses.
    bool pluginAsked;
};

// Every annotate start that fails runs the normal mode, without a splash window.
TEST_F(AnnotateTest, AnInvalidReferenceRunsTheNormalModeWithoutSplash)
{
    // The scheme has 11 characters, so 91 more make 102, the longest reference accepted. The limit
    // counts the scheme: one more x gives 103, which is refused before the plugin is asked.
    const QString longest = QStringLiteral("annotate://") + QString(91, u'x');
    ASSERT_EQ(longest.size(), 102);
    const RefusedStart cases[] = {
        {"no scheme", "-adocument", false},
        {"scheme in capitals", "-aANNOTATE://doc", false},
        {"empty", "-a", false},
        {"one character too long", "-a" + longest + u'x', false},
        {"refused by the plugin", "-aannotate://refuse", true},
    };
    for (const RefusedStart& c : cases) {
        SCOPED_TRACE(c.name);
        const int asked = annotate.Call<int>("TestAnnotateGetAppHookCalls");
        CSplashWnd::EnableSplashScreen(true);
        ASSERT_TRUE(Start({c.argument}, complete));
        EXPECT_FALSE(app->IsAnnotateMode());
        EXPECT_EQ(annotate.Call<int>("TestAnnotateGetAppHookCalls"), asked + (c.pluginAsked ? 1 : 0));
        EXPECT_EQ(app->GetLinkClient()->GetSink(), &CSketchReply::Instance());
        EXPECT_EQ(CSplashWnd::c_pSplashWnd, nullptr);
        // The window state also tells the modes apart: maximized in normal mode, minimized in
        // annotate mode.
        EXPECT_TRUE(app->GetMainFrame()->isMaximized());
        Stop();
    }
    // The longest reference the program takes reaches the plugin whole.
    ASSERT_TRUE(Start({"-a" + longest}, complete));
    EXPECT_TRUE(app->IsAnnotateMode());
    EXPECT_EQ(QString::fromUtf8(annotate.Call<const char*>("TestAnnotateLastReference")), QString(91, u'x'));
}

TEST_F(AnnotateTest, MissingPluginsOrEntryPointsGiveTheNormalModeOrSkipTheCall)
{
    // The null entry stands for the broken folder, whose path is a QString member and cannot be
    // put in this array of literals.
    const char* folders[] = {"/nonexistent", "relative/plugins", nullptr};
    for (const char* folder : folders) {
        const QString pluginFolder = folder ? QString::fromUtf8(folder) : broken;
        SCOPED_TRACE(pluginFolder.toStdString());
        ASSERT_TRUE(Start({"-aannotate://doc"}, pluginFolder));
        EXPECT_FALSE(app->IsAnnotateMode());
        EXPECT_EQ(app->GetLinkClient()->GetSink(), &CSketchReply::Instance());
        Stop();
    }
}

TEST_F(AnnotateTest, AHookPluginWithoutItsEntryPointIsSkippedAtTheEnd)
{
    // The working annotation plugin in a folder whose hook plugin lacks its entry point.
    const QString mixed = m_dir.filePath(QStringLiteral("plugins"));
    ASSERT_TRUE(QDir().mkpath(mixed));
    ASSERT_TRUE(QFile::copy(complete + QStringLiteral("/libannotate.so"), mixed + QStringLiteral("/libannotate.so")));
    ASSERT_TRUE(QFile::copy(broken + QStringLiteral("/libhookmera.so"), mixed + QStringLiteral("/libhookmera.so")));
    ASSERT_TRUE(Start({"-aannotate://doc"}, mixed));
    EXPECT_TRUE(app->IsAnnotateMode());
    Stop();
    EXPECT_TRUE(SettingsText().contains("SlipPort="));
}

// ---------------------------------------------------------------------------------------------
// Opening the open file again, and the connection details

// A drawing file: the header message only.
QString WriteDrawing(const QString& path)
{
    // The callback emits the messages that go into the file. EXPECT is used because a failing
    // ASSERT returns without a value, which does not compile in a function returning a QString.
    EXPECT_EQ(CZovApp::ZovSaveToFile(QFile::encodeName(path).constData(), [] { ClipHeader(); }), LIPRES_FILE_OK);
    return path;
}

TEST_F(AppTest, OpeningTheOpenFileAsksToRevert)
{
    const QString drawing = WriteDrawing(m_dir.filePath(QStringLiteral("open.ldf")));
    ASSERT_TRUE(Start({drawing}));
    CSketchDoc* doc = app->GetActiveDocument();
    // The revert question depends on the document already having this path, so the test stops here
    // if it does not.
    ASSERT_EQ(doc->GetPathName(), drawing);
    pty.ReadAvailable();

    // No: the document stays as it is, changes and all.
    doc->SetModifiedFlag(true);
    ModalScript script;
    // The click is scripted before the call, because the dialog is modal and OpenDocumentFile does
    // not return until it is answered.
    script.Click<CRevertDlg>(CSketchDialog::ControlName(IDNO));
    EXPECT_EQ(app->OpenDocumentFile(drawing), doc);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(doc->IsModified());
    // No session is active, so greetings keep arriving during the read. They are filtered out to
    // leave only drawing traffic.
    EXPECT_TRUE(WithoutAcks(pty.ReadFor(100ms)).empty());

    // Yes: reloaded (the drawing is cleared first: 1A FF) without a question about the changes.
    const size_t asked = prompt.AskedSoFar().size();
    script.Click<CRevertDlg>(CSketchDialog::ControlName(IDYES));
    EXPECT_EQ(app->OpenDocumentFile(drawing), doc);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(prompt.AskedSoFar().size(), asked);
    EXPECT_EQ(WithoutAcks(pty.ReadFor(100ms)), (PtyPair::Bytes{CLIP_SET_LAYER, LAYER_ALL}));

    // Yes, but the file no longer opens: the changes are still there to be saved.
    const struct {
        const char* what;
        std::function<void()> spoil;
    } spoiled[] = {
        {"no longer a drawing",
         [&] {
             // Opening for writing only truncates the file, so just the two bytes written below
             // remain. The QFile closes at the end of the lambda, before the reload reads it.
             QFile file(drawing);
             file.open(QIODevice::WriteOnly);
             file.write("\x08\x09");
         }},
        {"gone", [&] { QFile::remove(drawing); }},
    };
    for (const auto& c : spoiled) {
        SCOPED_TRACE(c.what);
        c.spoil();
        // The successful reload cleared the flag, so it is set again to show that a failed one
        // leaves it alone.
        doc->SetModifiedFlag(true);
        script.Click<CRevertDlg>(CSketchDialog::ControlName(IDYES));
        EXPECT_EQ(app->OpenDocumentFile(drawing), nullptr);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetPathName(), drawing);
    }
}

TEST_F(AppTest, AFileThatCannotBeOpenedFailsTheStart)
{
    EXPECT_FALSE(Start({m_dir.filePath(QStringLiteral("missing.ldf"))}));
    EXPECT_EQ(app->ExitCode(), 1);
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(prompt.AskedSoFar().empty());
    EXPECT_EQ(prompt.AskedSoFar().back().caption, "Open Error");
}

TEST_F(AppTest, ConnectionDetailsShowOnceAndEndWhenTheHandheldConnects)
{
    ASSERT_TRUE(Start({}));
    ModalScript script;
    // The step runs while the dialog is open. The message ends the dialog without a click, which
    // lets ShowConnectionDetails return.
    script.Then<CConnectionDlg>([](CConnectionDlg&) { SendMessageToApp(WM_SKETCH_CONNECTED, 0, 0); });
    app->ShowConnectionDetails();
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(app->ConnectionDialog().IsRunning());
    EXPECT_TRUE(app->IsConnectionShown());
    // Never again in this run.
    app->ShowConnectionDetails();
    EXPECT_FALSE(app->ConnectionDialog().isVisible());
}

TEST_F(AppTest, NoConnectionDetailsAfterAFileWasOpened)
{
    ASSERT_TRUE(Start({WriteDrawing(m_dir.filePath(QStringLiteral("a.ldf")))}));
    // Opening a file at the start sets the same flag that showing the details sets.
    EXPECT_TRUE(app->IsConnectionShown());
}

}  // namespace

TEST_F(AppTest, ReplacingAModifiedDocumentAsksToSaveItFirst)
{
    const QString saved = m_dir.filePath(QStringLiteral("saved.ldf"));
    const QString other = WriteDrawing(m_dir.filePath(QStringLiteral("other.ldf")));
    ASSERT_TRUE(Start({}));
    CSketchDoc* doc = app->GetActiveDocument();
    // Naming the new document gives the question its file name and gives the Yes answer a path to
    // write to.
    doc->SetPathName(saved);

    struct Case {
        // Cancel keeps the document, No replaces it without writing saved.ldf, and Yes writes that
        // file before replacing it.
        int answer;
        bool opened;
        bool savedFile;
    };
    for (const Case c :
         {Case{PROMPT_CANCEL, false, false}, Case{PROMPT_NO, true, false}, Case{PROMPT_YES, true, true}}) {
        SCOPED_TRACE(c.answer);
        // Each pass starts without the file and under the old name, so what is found afterwards
        // comes from this answer alone.
        QFile::remove(saved);
        doc->SetPathName(saved);
        doc->SetModifiedFlag(true);
        prompt.Answer(c.answer);
        // The same document object is returned for all three answers, even Cancel, so only the
        // path check below tells whether the file was opened.
        EXPECT_EQ(app->OpenDocumentFile(other), doc);
        ASSERT_FALSE(prompt.AskedSoFar().empty());
        EXPECT_EQ(prompt.AskedSoFar().back().text, "Save changes to saved.ldf?");
        EXPECT_EQ(doc->GetPathName(), c.opened ? other : saved);
        EXPECT_EQ(QFileInfo::exists(saved), c.savedFile);
    }
    // An unmodified document is replaced without a question.
    const size_t asked = prompt.AskedSoFar().size();
    // The name is changed back because the document already holds the other file, and opening that
    // again would bring the revert question instead.
    doc->SetPathName(saved);
    EXPECT_EQ(app->OpenDocumentFile(other), doc);
    EXPECT_EQ(prompt.AskedSoFar().size(), asked);
}

TEST_F(AppTest, CancellingTheSaveQuestionKeepsTheWindowOpen)
{
    ASSERT_TRUE(Start({}));
    app->GetActiveDocument()->SetModifiedFlag(true);
    prompt.Answer(PROMPT_CANCEL);
    // close() returns false when the window refuses to close. The document stays modified, so the
    // second attempt asks again and the No answer lets it through.
    EXPECT_FALSE(app->GetMainFrame()->close());
    prompt.Answer(PROMPT_NO);
    EXPECT_TRUE(app->GetMainFrame()->close());
}
