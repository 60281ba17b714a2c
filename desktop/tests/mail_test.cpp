// Mail: the copy's name, the private folders, the start of the mail program with an argument
// vector, and the document's mail command end to end against a fake xdg-email first on PATH that
// records its arguments and the attachment's bytes.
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
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Puts a fake xdg-email first on PATH for the life of the object. The fake writes its arguments,
// one a line, and a copy of the file after "--attach" into its record folder.
class FakeMailProgram {
public:
    explicit FakeMailProgram(bool installed = true) : m_savedPath(qgetenv("PATH"))
    {
        EXPECT_TRUE(m_bin.isValid() && m_record.isValid());
        if (installed) {
            QFile script(m_bin.filePath(QStringLiteral("xdg-email")));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            const QByteArray record = QFile::encodeName(m_record.path());
            script.write(
                "#!/bin/sh\n"
                "out='" +
                record +
                "'\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out/args.tmp\"\n"
                "/bin/cp \"$2\" \"$out/attachment\"\n"
                "/bin/mv \"$out/args.tmp\" \"$out/args\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only the fake's folder: a real xdg-email elsewhere on PATH is never found.
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    ~FakeMailProgram() { qputenv("PATH", m_savedPath); }

    QString Program() const { return m_bin.filePath(QStringLiteral("xdg-email")); }

    // The arguments of the run, once it has finished (empty when it did not run in time).
    QStringList WaitForArguments(std::chrono::milliseconds limit = 3s) const
    {
        const QString args = m_record.filePath(QStringLiteral("args"));
        QElapsedTimer elapsed;
        elapsed.start();
        while (!QFileInfo::exists(args)) {
            if (elapsed.elapsed() > limit.count())
                return {};
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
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
    QByteArray m_savedPath;
    QTemporaryDir m_bin;
    QTemporaryDir m_record;
};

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

TEST(MailCopyFolders, EachIsNewPrivateAndGoesWithItsOwner)
{
    QString first;
    QString second;
    {
        MailCopyFolders folders;
        first = folders.NewFolder();
        second = folders.NewFolder();
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(second.isEmpty());
        EXPECT_NE(first, second);
        struct stat info {};
        ASSERT_EQ(stat(QFile::encodeName(first).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        QFile copy(QDir(first).filePath(QStringLiteral("Untitled.JPG")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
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
    ASSERT_TRUE(MailProgram::SendAttachment(MailProgram::Find(), file));
    EXPECT_EQ(fake.WaitForArguments(), QStringList({QStringLiteral("--attach"), file}));
    EXPECT_EQ(fake.Attachment(), QByteArray("bytes"));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST(MailProgram, MissingIsFoundAsNothingAndStartsNothing)
{
    FakeMailProgram none(false);
    EXPECT_TRUE(MailProgram::Find().isEmpty());
    EXPECT_FALSE(MailProgram::SendAttachment(MailProgram::Find(), QStringLiteral("/tmp/x.JPG")));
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
            writer = [this](const QString& path) { return doc->DoSave(path, false); };
        return CDrawingMail(
            *doc,
            [this, writer](const QString& path) {
                written.push_back(path);
                return writer(path);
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
        FakeMailProgram none(false);
        Mailer().MailDrawing(PREF_MAIL_JPEG);
        EXPECT_TRUE(written.empty());
    }
    {
        // A copy that could not be written is not mailed; the flag is still put back.
        FakeMailProgram fake;
        doc->SetModifiedFlag(true);
        Mailer([this](const QString&) {
            doc->SetModifiedFlag(false);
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

}  // namespace
