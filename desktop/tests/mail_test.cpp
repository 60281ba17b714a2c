// Mail: the copy's name, the private folders, the runs of the mail program with an argument
// vector, and the document's mail command end to end against a stand-in xdg-email first on PATH
// that records its arguments and the attachment's bytes, or fails as a desktop without a mail
// program makes it fail; a failure's message comes through the scripted prompt.
#include "program_on_pty.h"

#include "dialogs/emailformatdlg.h"
#include "document/annotate_reply.h"
#include "document/drawingmail.h"
#include "document/picture_export.h"
#include "frames/commands.h"
#include "platform/mail.h"
#include "platform/settingsstore.h"
#include "stroke_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// Sets an environment variable for the life of the object, then puts the old value back (or
// unsets it again).
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const QByteArray& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironmentVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_saved;
};

// A stand-in for xdg-email that writes its arguments, one a line, and a copy of the file after
// "--attach" into its record folder (@RECORD@), then succeeds.
constexpr char kRecordingMailProgram[] =
    "#!/bin/sh\n"
    "out='@RECORD@'\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out/args.tmp\"\n"
    "/bin/cp \"$2\" \"$out/attachment\"\n"
    "/bin/mv \"$out/args.tmp\" \"$out/args\"\n";

// Puts a stand-in xdg-email with the given script first on PATH for the life of the object; with a
// null script there is no xdg-email on PATH at all.
class FakeMailProgram {
public:
    explicit FakeMailProgram(const char* script = kRecordingMailProgram)
    {
        EXPECT_TRUE(m_bin.isValid() && m_record.isValid());
        if (script != nullptr) {
            QFile file(m_bin.filePath(QStringLiteral("xdg-email")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(script).replace("@RECORD@", QFile::encodeName(m_record.path())));
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QString Program() const { return m_bin.filePath(QStringLiteral("xdg-email")); }

    // The arguments of the run, once it has finished (empty when it did not run in time).
    QStringList WaitForArguments(std::chrono::milliseconds limit = 3s) const
    {
        const QString args = m_record.filePath(QStringLiteral("args"));
        if (!SpinUntil([&args] { return QFileInfo::exists(args); }, limit))
            return {};
        QFile file(args);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    bool Ran(std::chrono::milliseconds wait = 300ms) const { return !WaitForArguments(wait).isEmpty(); }
    // Forgets the last run, so that the next one can be waited for.
    void Forget() const
    {
        QFile::remove(m_record.filePath(QStringLiteral("args")));
        QFile::remove(m_record.filePath(QStringLiteral("attachment")));
    }

    QByteArray Attachment() const
    {
        QFile file(m_record.filePath(QStringLiteral("attachment")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_bin;
    QTemporaryDir m_record;
    // Only the stand-in's folder: a real xdg-email elsewhere on PATH is never found.
    ScopedEnvironmentVariable m_path{"PATH", QFile::encodeName(m_bin.path())};
};

// Stand-ins for xdg-email that fail.
constexpr char kMailProgramWithoutMethod[] =
    "#!/bin/sh\n"
    "echo \"xdg-email: no method available for opening 'mailto:'\" >&2\n"
    "exit 3\n";
constexpr char kMailProgramFailingQuietly[] = "#!/bin/sh\nexit 4\n";
constexpr char kMailProgramThatCannotStart[] = "#!/nonexistent/interpreter\n";

// The mail runs that have been started have ended and have been cleaned up (false when that took
// more than a generous time).
bool MailRunsEnded()
{
    return SpinUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return qApp->findChildren<QProcess*>(Qt::FindDirectChildrenOnly).isEmpty();
        },
        30s);
}

// ---------------------------------------------------------------------------------------------
// The copy's name

TEST(MailCopyName, FollowsTheDocumentsFileName)
{
    struct Case {
        const char* path;
        const char* format;
        const char* name;
    };
    const Case cases[] = {
        {"", "JPG", "Untitled.JPG"},
        {"", "LDF", "Untitled.LDF"},
        {"/home/jo/sketch.ldf", "LDF", "sketch.LDF"},
        {"/home/jo/drawing.ldf", "JPG", "drawing.JPG"},
        {"/home/jo/plan", "JPG", "plan.JPG"},
        {"/home/j.doe/plan", "LDF", "plan.LDF"},        // the folder's dot is not the name's
        {"/home/jo/a.b.ldf", "JPG", "a.b.JPG"},         // only the last dot's part goes
        {"C:\\work\\sketch.ldf", "LDF", "sketch.LDF"},  // either separator
        {"/home/jo/.hidden", "JPG", ".JPG"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailCopyName(QString::fromUtf8(c.path), QString::fromLatin1(c.format)), QString::fromUtf8(c.name))
            << c.path;
}

// ---------------------------------------------------------------------------------------------
// The private folders and the mail program

TEST(MailCopyFolders, EachIsNewPrivateAndGoesWhenRemovedOrWithItsOwner)
{
    QString first;
    QString second;
    {
        MailCopyFolders folders;
        QString reason;
        first = folders.NewFolder(&reason);
        second = folders.NewFolder(&reason);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(second.isEmpty());
        EXPECT_NE(first, second);
        struct stat info {};
        ASSERT_EQ(stat(QFile::encodeName(first).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        for (const QString& folder : {first, second}) {
            QFile copy(QDir(folder).filePath(QStringLiteral("Untitled.JPG")));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        }
        folders.Remove(second);
        EXPECT_FALSE(QFileInfo::exists(second));
        EXPECT_TRUE(QFileInfo::exists(first));
    }
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST(MailCopyFolders, NoneWithoutATemporaryFolderSaysWhy)
{
    QTemporaryDir temporary;
    const ScopedEnvironmentVariable tmpdir("TMPDIR", QFile::encodeName(temporary.filePath(QStringLiteral("missing"))));
    MailCopyFolders folders;
    QString reason;
    EXPECT_TRUE(folders.NewFolder(&reason).isEmpty());
    EXPECT_EQ(reason, QStringLiteral("no temporary folder was found"));
    EXPECT_TRUE(QDir(QStringLiteral("/")).entryList({QStringLiteral("lumivar-mail-*")}, QDir::Dirs).isEmpty());
}

TEST(MailProgram, GetsTheFileAsOneArgumentWhateverItsName)
{
    TestApplication();
    FakeMailProgram fake;
    ASSERT_EQ(MailProgram::Find(), fake.Program());
    QTemporaryDir dir;
    // Quotes, blanks, a command substitution and a leading dash stay one harmless argument.
    const QString file = dir.filePath(QStringLiteral("-my 'sketch' $(touch pwned) `id`;.JPG"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("bytes");
    out.close();
    const QObject receiver;
    std::optional<QString> failure;
    MailProgram::SendAttachment(MailProgram::Find(), file, receiver,
                                [&failure](const QString& reported) { failure = reported; });
    ASSERT_TRUE(MailRunsEnded());
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(fake.WaitForArguments(), QStringList({QStringLiteral("--attach"), file}));
    EXPECT_EQ(fake.Attachment(), QByteArray("bytes"));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    // Its standard error went with it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({QFileInfo(file).fileName()}));
}

TEST(MailProgram, MissingIsFoundAsNothingAndStartsNothing)
{
    TestApplication();
    FakeMailProgram none(nullptr);
    EXPECT_TRUE(MailProgram::Find().isEmpty());
    QTemporaryDir dir;
    const QObject receiver;
    std::optional<QString> failure;
    MailProgram::SendAttachment(MailProgram::Find(), dir.filePath(QStringLiteral("x.JPG")), receiver,
                                [&failure](const QString& reported) { failure = reported; });
    ASSERT_TRUE(MailRunsEnded());
    EXPECT_EQ(failure, QString::fromLatin1(kNoMailProgram));
}

TEST(MailProgram, AReceiverThatHasGoneHearsNothing)
{
    TestApplication();
    FakeMailProgram fake(kMailProgramWithoutMethod);
    QTemporaryDir dir;
    bool reported = false;
    {
        const QObject receiver;
        MailProgram::SendAttachment(MailProgram::Find(), dir.filePath(QStringLiteral("x.JPG")), receiver,
                                    [&reported](const QString&) { reported = true; });
    }
    ASSERT_TRUE(MailRunsEnded());
    EXPECT_FALSE(reported);
}

// ---------------------------------------------------------------------------------------------
// The document's mail command

class MailDrawing : public ProgramOnPty {
protected:
    // A black stroke from (0, 0) to (400, 0).
    void DrawStroke() { AddStroke(*doc->GetImage(), {Point_t(0, 0), Point_t(400, 0)}, 4, RGB(0, 0, 0)); }

    // The copy is written by the document's own save, as the program's mail command does.
    CDrawingMail Mailer(CDrawingMail::CopyWriter writer = {})
    {
        if (!writer)
            writer = [this](const QString& path, QString* reason) { return doc->WriteDocument(path, reason); };
        return CDrawingMail(
            *doc,
            [this, writer](const QString& path, QString* reason) {
                written.push_back(path);
                return writer(path, reason);
            },
            *folders);
    }

    std::vector<uint8_t> DrawingFileBytes()
    {
        CMemFile file;
        doc->Serialize(file, true);
        return file.Bytes();
    }

    std::vector<QString> written;
    std::unique_ptr<MailCopyFolders> folders = std::make_unique<MailCopyFolders>();
};

TEST_F(MailDrawing, UntitledWithTheJpegBitMailsUntitledJpgFromAPrivateFolder)
{
    FakeMailProgram fake;
    DrawStroke();
    doc->SetModifiedFlag(true);
    Mailer().MailDrawing(PREF_MAIL_JPEG);

    const QStringList args = fake.WaitForArguments();
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], QStringLiteral("--attach"));
    const QFileInfo copy(args[1]);
    EXPECT_EQ(copy.fileName(), QStringLiteral("Untitled.JPG"));
    EXPECT_EQ(copy.absolutePath().left(QDir::tempPath().size()), QDir::tempPath());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().isEmpty());

    // The attachment is the drawing as a JPEG picture: a dark line on white.
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(fake.Attachment(), "JPEG"));
    Rect_t bounds;
    doc->GetImage()->GetBounds(&bounds);
    EXPECT_EQ(picture.width(), (bounds.Width() + 3) / 4);
    int darkest = 255;
    for (int y = 0; y < picture.height(); ++y)
        darkest = std::min(darkest, qGray(picture.pixel(picture.width() / 2, y)));
    EXPECT_LT(darkest, 100);
    EXPECT_GT(qGray(picture.pixel(0, 0)) + qGray(picture.pixel(picture.width() - 1, picture.height() - 1)), 400);

    // The copy's folder goes with the program's folders.
    const QString folder = copy.absolutePath();
    folders.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(MailDrawing, DrawingFileCopyIsNamedAfterTheDocumentAndLeavesItsFileAndFlagAlone)
{
    FakeMailProgram fake;
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("sketch.ldf"));
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's drawing");
    }
    doc->SetPathName(own);
    for (bool modified : {true, false}) {
        doc->SetModifiedFlag(modified);
        Mailer().MailDrawing(PREF_MAIL_LDF);
        const QStringList args = fake.WaitForArguments();
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(QFileInfo(args[1]).fileName(), QStringLiteral("sketch.LDF"));
        EXPECT_NE(QFileInfo(args[1]).absolutePath(), dir.path());
        const QByteArray attachment = fake.Attachment();
        EXPECT_EQ(std::vector<uint8_t>(attachment.begin(), attachment.end()), DrawingFileBytes());
        EXPECT_EQ(doc->IsModified(), modified);
        EXPECT_EQ(doc->GetPathName(), own);
        fake.Forget();
    }
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's drawing"));
}

TEST_F(MailDrawing, FormatByThePreferenceBitsAndTheDialog)
{
    // Without the prompt bit: JPEG when bit 1 is set, else the drawing file (bit 2 or no bit).
    EXPECT_STREQ(CDrawingMail::ChooseFormat(PREF_MAIL_JPEG), "JPG");
    EXPECT_STREQ(CDrawingMail::ChooseFormat(PREF_MAIL_LDF), "LDF");
    EXPECT_STREQ(CDrawingMail::ChooseFormat(0), "LDF");
    {
        ModalScript script;
        // The dialog's choice wins over the other bits.
        script.Then<CEmailFormatDlg>([](CEmailFormatDlg& dlg) {
            dlg.Control<QComboBox>(CEmailFormatDlg::kFormatList)->setCurrentIndex(1);
            dlg.OnOK();
        });
        EXPECT_STREQ(CDrawingMail::ChooseFormat(PREF_MAIL_PROMPT | PREF_MAIL_JPEG), "LDF");
        EXPECT_TRUE(script.Done());
    }
}

TEST_F(MailDrawing, NothingIsWrittenOrMailedOnCancelWithoutAMailProgramOrACopy)
{
    {
        FakeMailProgram fake;
        ModalScript script;
        script.Click<CEmailFormatDlg>(CSketchDialog::ControlName(IDCANCEL));
        Mailer().MailDrawing(PREF_MAIL_PROMPT | PREF_MAIL_JPEG);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(written.empty());
        EXPECT_FALSE(fake.Ran());
    }
    {
        FakeMailProgram none(nullptr);
        Mailer().MailDrawing(PREF_MAIL_JPEG);
        EXPECT_TRUE(written.empty());
    }
    {
        // A copy that could not be written is not mailed; the flag is still put back.
        FakeMailProgram fake;
        doc->SetModifiedFlag(true);
        Mailer([this](const QString&, QString* reason) {
            doc->SetModifiedFlag(false);
            *reason = QStringLiteral("disk full");
            return false;
        }).MailDrawing(PREF_MAIL_LDF);
        EXPECT_EQ(written.size(), 1u);
        EXPECT_FALSE(fake.Ran());
        EXPECT_TRUE(doc->IsModified());
    }
}

// ---------------------------------------------------------------------------------------------
// The mail command of the program, from the menu and from the handheld

TEST_F(MailDrawing, SendEmailMailsADrawingFileCopyAndLeavesTheDocumentsFileAlone)
{
    FakeMailProgram fake;
    app->Settings().m_binaryPrefs = PREF_MAIL_LDF;
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("sketch.ldf"));
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's drawing");
    }
    doc->SetPathName(own);
    AddStroke(*doc->GetImage(), {Point_t(100, 200), Point_t(104, 208)}, 8, RGB(255, 0, 0));
    doc->SetModifiedFlag(true);

    app->GetMainFrame()->Action(ID_FILE_SEND_MAIL)->trigger();
    const QStringList args = fake.WaitForArguments();
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(QFileInfo(args[1]).fileName(), QStringLiteral("sketch.LDF"));
    const QByteArray attachment = fake.Attachment();
    const std::vector<uint8_t> expected = DrawingFileBytes();
    EXPECT_EQ(std::vector<uint8_t>(attachment.begin(), attachment.end()), expected);
    EXPECT_GT(expected.size(), 4u);  // the header and the stroke

    // The document keeps its file, its name and its unsaved state.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), own);
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's drawing"));
}

TEST_F(MailDrawing, TheHandheldsRequestMailsThePicture)
{
    FakeMailProgram fake;
    app->Settings().m_binaryPrefs = PREF_MAIL_JPEG;
    StartSession();
    AddStroke(*doc->GetImage(), {Point_t(100, 200), Point_t(500, 200)}, 8, RGB(0, 0, 0));
    Handheld(handheld::Command(HHCMD_SEND_MAIL));
    const QStringList args = fake.WaitForArguments();
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(QFileInfo(args[1]).fileName(), QStringLiteral("Untitled.JPG"));
    QImage picture;
    EXPECT_TRUE(picture.loadFromData(fake.Attachment(), "JPEG"));
}

// ---------------------------------------------------------------------------------------------
// A mail that cannot be sent says why

TEST_F(MailDrawing, SendEmailThatFailsSaysWhyRemovesTheFolderAndLeavesTheDocumentAlone)
{
    // A file name as long as a name may be: the copy's name, with ".LDF" added, is too long.
    const QString longestName(255, u'a');
    struct Case {
        const char* what;
        const char* program;        // the stand-in xdg-email; null: none on PATH
        QString documentName;       // the document's file, in a folder of its own
        bool temporaryFolderThere;  // false: TMPDIR names a folder that does not exist
        QString failure;            // how the message ends; null: no message
    };
    const Case cases[] = {
        {"xdg-email exits 3 with a message", kMailProgramWithoutMethod, QStringLiteral("sketch.ldf"), true,
         QStringLiteral("xdg-email: no method available for opening 'mailto:'")},
        {"xdg-email exits 4 without one", kMailProgramFailingQuietly, QStringLiteral("sketch.ldf"), true,
         QStringLiteral("xdg-email exited with status 4")},
        {"xdg-email cannot be started", kMailProgramThatCannotStart, QStringLiteral("sketch.ldf"), true,
         QStringLiteral("no mail program was found")},
        {"no xdg-email on PATH", nullptr, QStringLiteral("sketch.ldf"), true,
         QStringLiteral("no mail program was found")},
        {"the copy cannot be written", kRecordingMailProgram, longestName, true,
         QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))},
        {"no temporary folder", kRecordingMailProgram, QStringLiteral("sketch.ldf"), false,
         QStringLiteral("no temporary folder was found")},
        {"xdg-email succeeds", kRecordingMailProgram, QStringLiteral("sketch.ldf"), true, QString()},
    };
    app->Settings().m_binaryPrefs = PREF_MAIL_LDF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made before TMPDIR changes, which would take the folders with it.
        const FakeMailProgram fake(c.program);
        QTemporaryDir dir;
        QTemporaryDir temporary;
        const ScopedEnvironmentVariable tmpdir(
            "TMPDIR", QFile::encodeName(c.temporaryFolderThere ? temporary.path()
                                                               : temporary.filePath(QStringLiteral("missing"))));
        const QString own = dir.filePath(c.documentName);
        {
            QFile file(own);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the user's drawing");
        }
        doc->SetPathName(own);
        doc->SetModifiedFlag(true);
        const std::size_t askedBefore = prompt.AskedSoFar().size();

        app->GetMainFrame()->Action(ID_FILE_SEND_MAIL)->trigger();
        ASSERT_TRUE(MailRunsEnded());

        const std::vector<ScriptedPrompt::Asked> asked(prompt.AskedSoFar().begin() + askedBefore,
                                                       prompt.AskedSoFar().end());
        const QStringList folders =
            QDir(temporary.path()).entryList({QStringLiteral("lumivar-mail-*")}, QDir::Dirs | QDir::Hidden);
        if (c.failure.isNull()) {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(fake.WaitForArguments().value(1).section(u'/', -1), QStringLiteral("sketch.LDF"));
            // The copy stays for the mail program to read.
            EXPECT_EQ(folders.size(), 1);
            EXPECT_TRUE(QFileInfo::exists(temporary.filePath(folders.value(0) + QStringLiteral("/sketch.LDF"))));
        } else {
            EXPECT_EQ(asked.size(), 1u);
            const QString text = asked.empty() ? QString() : asked[0].text;
            EXPECT_TRUE(text.startsWith(QStringLiteral("The drawing could not be mailed: ")) &&
                        text.endsWith(c.failure))
                << text.toStdString();
            EXPECT_TRUE(!asked.empty() && asked[0].caption == QStringLiteral("Error") &&
                        asked[0].icon == PromptIcon::Error);
            EXPECT_TRUE(folders.isEmpty()) << folders.join(u' ').toStdString();
        }
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetPathName(), own);
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("the user's drawing"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 1);
    }
}

}  // namespace
