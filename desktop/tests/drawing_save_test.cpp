// Saving the drawing: the exact bytes of drawing files and of the clipboard's recording, picture
// exports, and saves that fail (a read-only folder, a full disk, a picture that cannot be
// converted) leaving the old file byte for byte and the document modified; what a save keeps of
// the file it replaces (owner, group, mode, other names) and the names it refuses (a file the
// user may not write, a pipe or a device).
#include "drawing_files_support.h"

#include "document/picture_export.h"
#include "platform/settingsstore.h"

#include <raziri/image_toolkit.h>
#include <raziri/raziri_app.h>

#include <QFileInfo>

#include <gmock/gmock.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using ::testing::ElementsAreArray;

namespace {

// Runs a scope with a file-size limit: writes beyond it fail (as on a full disk), since the
// program's start-up ignores SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

private:
    rlimit m_previous{};
};

// A folder nobody may write into, also when the test runs as root: then the test acts as nobody
// for the scope.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : m_folder(QFile::encodeName(folder))
    {
        chmod(m_folder.constData(), 0555);
        if (geteuid() == 0)
            m_wasRoot = seteuid(65534) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_wasRoot)
            (void)!seteuid(0);
        chmod(m_folder.constData(), 0755);
    }

private:
    QByteArray m_folder;
    bool m_wasRoot = false;
};

class DrawingSaveTest : public DocumentTest {
protected:
    // The bytes of the drawing saved as a drawing file.
    Bytes Saved()
    {
        const QString path = Path(QStringLiteral("saved.ldf"));
        EXPECT_TRUE(doc->OnSaveDocument(path));
        return ReadFile(path);
    }

    std::vector<QString> Errors() const
    {
        std::vector<QString> texts;
        for (const ScriptedPrompt::Asked& asked : prompt.AskedSoFar())
            if (asked.caption == QLatin1String("Error"))
                texts.push_back(asked.text);
        return texts;
    }
};

TEST_F(DrawingSaveTest, AnEmptyDrawingIsTheHeaderAlone)
{
    EXPECT_EQ(Saved(), kHeader);
}

TEST_F(DrawingSaveTest, AStrokeIsRecordedInDrawingUnitsAndFullColour)
{
    AddStroke({{100, 200}, {104, 208}}, 8, RGB(255, 0, 0));
    // clang-format off
    const Bytes expected = Concat({kHeader,
                                   {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x08,
                                    CLIP_COORD_POINT, 0x00, 0x64, 0x00, 0xC8, 0xFF, 0x00, 0x00,
                                    CLIP_COORD_POINT, 0x00, 0x68, 0x00, 0xD0, 0xFF, 0x00, 0x00,
                                    CLIP_END_FRAGMENT_TRACE}});
    // clang-format on
    EXPECT_EQ(Saved(), expected);
    EXPECT_FALSE(doc->IsModified());
}

// Strokes whose recording is many times the file's buffer, in messages of 1, 2 and 8 bytes that
// straddle each block, come out whole and in order.
TEST_F(DrawingSaveTest, ARecordingLargerThanTheFilesBufferIsWrittenWhole)
{
    Bytes expected = kHeader;
    for (int stroke = 0; stroke < 400; ++stroke) {
        std::vector<Point_t> points;
        const Bytes start = {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 3};
        expected.insert(expected.end(), start.begin(), start.end());
        for (int i = 0; i < 700; ++i) {
            const Point_t p(stroke % 50 * 200 + i % 100, stroke % 50 * 150 + i / 100);
            points.push_back(p);
            const Bytes point = {CLIP_COORD_POINT,
                                 static_cast<uint8_t>(p.x >> 8),
                                 static_cast<uint8_t>(p.x),
                                 static_cast<uint8_t>(p.y >> 8),
                                 static_cast<uint8_t>(p.y),
                                 0x12,
                                 0x34,
                                 0x56};
            expected.insert(expected.end(), point.begin(), point.end());
        }
        expected.push_back(CLIP_END_FRAGMENT_TRACE);
        AddStroke(points, 3, RGB(0x12, 0x34, 0x56));
    }
    // Larger than the file's buffer, and than the steps in which it hands its bytes to the disk.
    ASSERT_GT(expected.size(), 2u * 1024 * 1024);
    EXPECT_EQ(Saved(), expected);
}

TEST_F(DrawingSaveTest, APictureIsRecordedAsItsDIBUnlessJpegIsPreferred)
{
    CSketchDIB* picture = AddPicture(160, 160, {1000, 1000}, {640, 640});
    const Bytes dib(DIBBytes(picture->GetBitmap()), DIBBytes(picture->GetBitmap()) + 76840);
    const Bytes expected = Concat(
        // clang-format off
        {kHeader,
         {CLIP_START_FRAGMENT_TRACE, CLIP_VARIABLE_DATA, 0x00, 0x01, 0x2C, 0x31, LDFKIND_DIB, 0x03, 0xE8, 0x03, 0xE8,
          0x02, 0x80, 0x02, 0x80},
         dib});
    // clang-format on
    EXPECT_EQ(Saved(), expected);

    app->Settings().m_binaryPrefs |= PREF_IMAGES_AS_JPEG;
    const Bytes jpeg = Saved();
    ASSERT_GT(jpeg.size(), 19u);
    EXPECT_EQ(jpeg[5], CLIP_VARIABLE_DATA);
    EXPECT_EQ(jpeg[10], LDFKIND_JPEG);
    // The picture bytes are a JPEG file image of the picture.
    EXPECT_EQ(DecodeImageFile(jpeg.data() + 19, jpeg.size() - 19, ImageFileType::JPEG).size(), QSize(160, 160));
}

TEST_F(DrawingSaveTest, APictureWithNothingToShowIsLeftOut)
{
    AddPicture(4, 4, {1200, 2100}, {0, 0});
    EXPECT_EQ(Saved(), kHeader);
}

TEST_F(DrawingSaveTest, ARecordingNeedsNoView)
{
    AddStroke({{100, 200}, {104, 208}}, 8, RGB(255, 0, 0));
    const Bytes withView = Saved();
    doc->RemoveView(view);
    EXPECT_EQ(Saved(), withView);
    doc->AddView(view);
}

TEST_F(DrawingSaveTest, ASelectionRecordsTheCurrentLayerRelativeToItsContent)
{
    AddStroke({{1000, 2000}, {1500, 2600}}, 1, RGB(0, 0, 0));
    AddPicture(4, 4, {1200, 2100}, {40, 40});
    doc->SetCurrentLayer(LAYER_FOREGROUND);

    CMemFile clip;
    doc->CopySelection(clip, Rect_t(500, 1500, 3000, 3000));
    // The stroke's segment starts the content: its points come relative to the content's corner.
    // clang-format off
    const Bytes expected = Concat({kHeader,
                                   {CLIP_SET_LAYER, LAYER_FOREGROUND, CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH,
                                    0x01, CLIP_COORD_POINT, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
                                    CLIP_COORD_POINT, 0x01, 0xF5, 0x02, 0x59, 0x00, 0x00, 0x00,
                                    CLIP_END_FRAGMENT_TRACE}});
    // clang-format on
    EXPECT_EQ(clip.Bytes(), expected);

    CMemFile nothing;
    doc->CopySelection(nothing, Rect_t(5000, 5000, 6000, 6000));
    EXPECT_EQ(nothing.Bytes(), Concat({kHeader, {CLIP_SET_LAYER, LAYER_FOREGROUND}}));
}

TEST_F(DrawingSaveTest, TheClipboardRecordingCarriesDIBsWhateverThePreference)
{
    AddPicture(4, 4, {1200, 2100}, {40, 40});
    app->Settings().m_binaryPrefs |= PREF_IMAGES_AS_JPEG;
    doc->SetCurrentLayer(LAYER_BACKGROUND);
    CMemFile clip;
    doc->CopySelection(clip, Rect_t(1000, 2000, 2000, 3000));
    ASSERT_GT(clip.Bytes().size(), 12u);
    EXPECT_EQ(clip.Bytes()[7], CLIP_VARIABLE_DATA);
    EXPECT_EQ(clip.Bytes()[12], LDFKIND_DIB);
}

TEST_F(DrawingSaveTest, AFailedSaveKeepsTheOldFileAndTheDocumentModified)
{
    const Bytes old = {CLIP_HEADER, 0x01, 0x0C, 0x21, CLIP_START_FRAGMENT_TRACE, CLIP_END_FRAGMENT_TRACE};
    const QString folder = Path(QStringLiteral("place"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString drawing = folder + QStringLiteral("/old.ldf");
    const QString picture = folder + QStringLiteral("/old.bmp");
    WriteFile(drawing, old);
    WriteFile(picture, old);
    AddPicture(160, 160, {1000, 1000}, {640, 640});

    // Each case makes the place unfit for the life of what it returns.
    const struct {
        const char* what;
        std::function<std::shared_ptr<void>()> arrange;
    } cases[] = {
        {"read-only folder", [&] { return std::shared_ptr<void>(std::make_shared<ReadOnlyFolder>(folder)); }},
        {"full disk", [] { return std::shared_ptr<void>(std::make_shared<FileSizeLimit>(1000)); }},
    };
    for (const auto& c : cases) {
        for (const QString& path : {drawing, picture}) {
            SCOPED_TRACE(std::string(c.what) + " " + path.toStdString());
            doc->SetModifiedFlag(true);
            const std::size_t errorsBefore = Errors().size();
            bool saved = true;
            {
                const auto arranged = c.arrange();
                saved = doc->OnSaveDocument(path);
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(ReadFile(path), old);
            EXPECT_TRUE(doc->IsModified());
            EXPECT_EQ(Errors().size(), errorsBefore + 1);
        }
    }
    // Nothing was left beside the files.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

// Saves whose bytes all fit the file's buffers fail only when those are written out at the end.
// Run in a child process, whose file-size limit touches nothing else; it ends with the number of
// saves that went wrong.
TEST_F(DrawingSaveTest, ASaveThatFailsOnlyWhenItsBuffersAreWrittenKeepsTheOldFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes old = {CLIP_HEADER, 0x01, 0x0C, 0x21, CLIP_START_FRAGMENT_TRACE, CLIP_END_FRAGMENT_TRACE};
    // Twenty short strokes: a recording of some 400 bytes, a picture of 25 x 25 pixels.
    for (int i = 0; i < 20; ++i)
        AddStroke({{100 + 5 * i, 100}, {100 + 5 * i, 200}}, 1, RGB(0, 0, 255));
    EXPECT_EXIT(
        {
            int wrong = 0;
            for (const char* name : {"old.ldf", "old.bmp", "old.pcx", "old.tif"}) {
                const QString path = Path(QString::fromLatin1(name));
                WriteFile(path, old);
                const std::size_t errorsBefore = Errors().size();
                bool saved = true;
                {
                    const FileSizeLimit limit(100);
                    saved = doc->OnSaveDocument(path);
                }
                if (saved || ReadFile(path) != old || Errors().size() != errorsBefore + 1) {
                    std::fprintf(stderr, "%s: saved %d, %zu bytes now\n", name, saved, ReadFile(path).size());
                    ++wrong;
                }
            }
            if (QDir(Path(QString())).entryList(QDir::Files).size() != 5) {
                std::fprintf(stderr, "something was left beside the files\n");
                ++wrong;
            }
            std::fflush(stderr);
            std::_Exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DrawingSaveTest, APictureThatCannotBeConvertedFailsTheSave)
{
    const QString path = Path(QStringLiteral("old.ldf"));
    WriteFile(path, kHeader);
    AddPicture(160, 160, {1000, 1000}, {640, 640});
    app->Settings().m_binaryPrefs |= PREF_IMAGES_AS_JPEG;
    // Without the toolkit's window no picture can be encoded.
    CRaziriApp::InitialiseRaziri(nullptr);
    const bool saved = doc->OnSaveDocument(path);
    CRaziriApp::InitialiseRaziri(app->GetMainFrame());
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), kHeader);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(DrawingSaveTest, ASaveKeepsTheOldFilesMode)
{
    const QString path = Path(QStringLiteral("kept.ldf"));
    WriteFile(path, {0x00});
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(path), kHeader);

    // A new file gets what the umask allows.
    const mode_t mask = umask(027);
    const QString fresh = Path(QStringLiteral("fresh.ldf"));
    const bool saved = doc->OnSaveDocument(fresh);
    umask(mask);
    ASSERT_TRUE(saved);
    ASSERT_EQ(stat(QFile::encodeName(fresh).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(DrawingSaveTest, ASaveThroughALinkWritesTheLinkedFileAndKeepsTheLink)
{
    const QString target = Path(QStringLiteral("target.ldf"));
    const QString link = Path(QStringLiteral("link.ldf"));
    WriteFile(target, {0x00});
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(doc->OnSaveDocument(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(target), kHeader);
}

TEST_F(DrawingSaveTest, PicturesAreExportedByTheirExtensionAndLeaveTheDocumentModified)
{
    AddPicture(160, 160, {1000, 1000}, {640, 640});
    AddStroke({{1100, 1100}, {1400, 1100}}, 8, RGB(255, 0, 0));
    const struct {
        const char* name;
        ImageFileType type;
    } cases[] = {
        {"x.bmp", ImageFileType::BMP},   {"x.DIB", ImageFileType::BMP},  {"x.jpg", ImageFileType::JPEG},
        {"x.jpeg", ImageFileType::JPEG}, {"x.tif", ImageFileType::TIFF}, {"x.pcx", ImageFileType::PCX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc->SetModifiedFlag(true);
        const QString path = Path(QString::fromLatin1(c.name));
        ASSERT_TRUE(doc->OnSaveDocument(path));
        EXPECT_TRUE(doc->IsModified());
        const Bytes bytes = ReadFile(path);
        const QImage written = DecodeImageFile(bytes.data(), bytes.size(), c.type);
        // The drawing's bounds at four drawing units per pixel.
        ASSERT_EQ(written.size(), QSize(160, 160));
        if (c.type != ImageFileType::JPEG) {
            EXPECT_EQ(written.pixel(5, 7), qRgb(5, 7, 12));
            EXPECT_EQ(written.pixel(50, 25), qRgb(255, 0, 0));  // the stroke over the picture
        }
    }
}

// ---------------------------------------------------------------------------------------------
// What a save keeps of the file it replaces, and the names it refuses

// The user other than root that the tests act as.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

const Bytes kOldDrawing = {CLIP_HEADER, 0x01, 0x0C, 0x21, CLIP_START_FRAGMENT_TRACE, CLIP_END_FRAGMENT_TRACE};

struct stat StatusOf(const QString& path, bool followLinks = true)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLinks ? stat(name.constData(), &status) : lstat(name.constData(), &status)) != 0)
        status.st_mode = 0;
    return status;
}

// What a child process found wrong, on its error output; their count is its exit code.
class ChildChecks {
public:
    void Expect(bool ok, const std::string& what)
    {
        if (ok)
            return;
        std::fprintf(stderr, "%s\n", what.c_str());
        ++m_wrong;
    }
    // Ends the child; its folder goes with it, since no destructor runs.
    [[noreturn]] void Exit(QTemporaryDir& dir)
    {
        dir.remove();
        std::fflush(stderr);
        std::_Exit(m_wrong);
    }

private:
    int m_wrong = 0;
};

class SafeSaveTest : public DrawingSaveTest {
protected:
    void SetUp() override
    {
        DrawingSaveTest::SetUp();
        // A recording of some 77000 bytes, a picture of 160 x 160 pixels.
        AddPicture(160, 160, {1000, 1000}, {640, 640});
        folder = Path(QStringLiteral("place"));
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    QString At(const QString& name) const { return folder + u'/' + name; }

    // Everything in the folder: hidden files, pipes, sockets and links too.
    QStringList Entries() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    // Whether path holds the drawing as a save writes it: its recording, or its picture.
    bool HoldsTheDrawing(const QString& path)
    {
        const Bytes bytes = ReadFile(path);
        if (path.endsWith(QLatin1String(".ldf")))
            return bytes == Recording();
        return DecodeImageFile(bytes.data(), bytes.size(), ImageFileType::BMP).size() == QSize(160, 160);
    }

    // Saves the modified drawing to path; what went otherwise than a refusal that shows reason
    // and leaves the document modified and the folder's entries as they were (empty when none).
    std::string Refusal(const QString& path, const QString& reason)
    {
        doc->SetModifiedFlag(true);
        const QStringList before = Entries();
        const std::size_t errorsBefore = Errors().size();
        std::string wrong;
        if (doc->OnSaveDocument(path))
            wrong += "saved; ";
        if (!doc->IsModified())
            wrong += "no longer modified; ";
        if (Errors().size() != errorsBefore + 1)
            wrong += "no error shown; ";
        else if (!Errors().back().contains(reason))
            wrong += "the error says " + Errors().back().toStdString() + "; ";
        if (Entries() != before)
            wrong += "the folder holds " + Entries().join(u' ').toStdString() + "; ";
        return wrong;
    }

    // The parts of the tests that run in a child process; each ends it.
    [[noreturn]] void SaveUnderASizeLimit();
    [[noreturn]] void SaveAsAnotherUser();

    QString folder;
};

// The child's part: saves with a default SIGXFSZ under a limit of 1000 bytes.
void SafeSaveTest::SaveUnderASizeLimit()
{
    ChildChecks checks;
    std::signal(SIGXFSZ, SIG_DFL);
    Start({});
    doc = app->GetActiveDocument();
    AddPicture(160, 160, {1000, 1000}, {640, 640});
    const Bytes large(3000, CLIP_END_FRAGMENT_TRACE);
    const struct {
        const char* name;
        Bytes old;
        const char* secondName;  // a file of two names is written in place
    } cases[] = {
        {"old.ldf", kOldDrawing, nullptr},
        {"old.bmp", kOldDrawing, nullptr},
        {"new.ldf", {}, nullptr},
        {"linked.ldf", kOldDrawing, "second.ldf"},
        // Its old content cannot be copied under the limit: nothing is written.
        {"large.ldf", large, "second-large.ldf"},
    };
    for (const auto& c : cases) {
        if (c.old.empty())
            continue;
        WriteFile(At(QString::fromLatin1(c.name)), c.old);
        if (c.secondName != nullptr)
            checks.Expect(link(QFile::encodeName(At(QString::fromLatin1(c.name))).constData(),
                               QFile::encodeName(At(QString::fromLatin1(c.secondName))).constData()) == 0,
                          "no second name");
    }
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    for (const auto& c : cases) {
        const std::string wrong = Refusal(At(QString::fromLatin1(c.name)), QStringLiteral("File too large"));
        checks.Expect(wrong.empty(), std::string(c.name) + ": " + wrong);
        for (const char* name : {c.name, c.secondName})
            if (name != nullptr && !c.old.empty())
                checks.Expect(ReadFile(At(QString::fromLatin1(name))) == c.old,
                              std::string(name) + " is not what it was");
    }
    checks.Exit(m_dir);
}

// The child's part: root makes the files, the child becomes a normal user and saves them.
void SafeSaveTest::SaveAsAnotherUser()
{
    ChildChecks checks;
    // A group the user shares with others.
    constexpr gid_t kSharedGroup = 4242;
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool writable;
    } cases[] = {
        {"readonly.ldf", kOtherUser, kOtherGroup, 0444, false},
        {"readonly.bmp", kOtherUser, kOtherGroup, 0444, false},
        // Root's, written in place: the user cannot give a new file root as its owner.
        {"roots.ldf", 0, 0, 0666, true},
        {"roots.bmp", 0, 0, 0666, true},
        {"shared.ldf", kOtherUser, kSharedGroup, 0664, true},
    };
    // The test's folder becomes the user's, so that the user can also remove it at the end.
    for (const QString& own : {m_dir.path(), folder})
        checks.Expect(chown(QFile::encodeName(own).constData(), kOtherUser, kOtherGroup) == 0, "chown");
    for (const auto& c : cases) {
        const QString path = At(QString::fromLatin1(c.name));
        WriteFile(path, kOldDrawing);
        const QByteArray encoded = QFile::encodeName(path);
        checks.Expect(chown(encoded.constData(), c.owner, c.group) == 0 && chmod(encoded.constData(), c.mode) == 0,
                      std::string(c.name) + " not made");
    }
    checks.Expect(setgroups(1, &kSharedGroup) == 0 && setgid(kOtherGroup) == 0 && setuid(kOtherUser) == 0,
                  "still root");

    for (const auto& c : cases) {
        const QString path = At(QString::fromLatin1(c.name));
        if (!c.writable) {
            const std::string wrong = Refusal(path, QStringLiteral("Permission denied"));
            checks.Expect(wrong.empty(), std::string(c.name) + ": " + wrong);
            checks.Expect(ReadFile(path) == kOldDrawing, std::string(c.name) + " is not what it was");
            continue;
        }
        checks.Expect(doc->OnSaveDocument(path), std::string(c.name) + " not saved");
        checks.Expect(HoldsTheDrawing(path), std::string(c.name) + " does not hold the drawing");
        const struct stat status = StatusOf(path);
        checks.Expect(status.st_uid == c.owner && status.st_gid == c.group && (status.st_mode & 07777) == c.mode,
                      std::string(c.name) + " lost its owner, group or mode");
    }
    checks.Expect(static_cast<std::size_t>(Entries().size()) == std::size(cases),
                  "left beside the files: " + Entries().join(u' ').toStdString());
    checks.Exit(m_dir);
}

// A size limit (ulimit -f) with SIGXFSZ as a shell leaves it, whose default ends the process at
// the first write past the limit: the program's start-up makes that write fail instead, and the
// save reports it. In a child process, whose limit touches nothing else.
TEST_F(SafeSaveTest, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SaveUnderASizeLimit(), ::testing::ExitedWithCode(0), "");
}

// A normal user may not replace a file it may not write; one it may write keeps its owner, group
// and mode. In a child process that acts as another user (it needs root to become one).
TEST_F(SafeSaveTest, ANormalUserSavesOnlyWhatItMayWriteAndKeepsItsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SaveAsAnotherUser(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SafeSaveTest, RootsSaveOfAUsersFileKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "saving a file of another owner as its owner cannot be done without root";
    for (const char* name : {"users.ldf", "users.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = At(QString::fromLatin1(name));
        WriteFile(path, kOldDrawing);
        const QByteArray encoded = QFile::encodeName(path);
        ASSERT_EQ(chown(encoded.constData(), kOtherUser, kOtherGroup), 0);
        ASSERT_EQ(chmod(encoded.constData(), 0640), 0);
        ASSERT_TRUE(doc->OnSaveDocument(path));
        EXPECT_TRUE(HoldsTheDrawing(path));
        const struct stat status = StatusOf(path);
        EXPECT_EQ(status.st_uid, kOtherUser);
        EXPECT_EQ(status.st_gid, kOtherGroup);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(Entries().size(), 2);
}

TEST_F(SafeSaveTest, EveryNameOfAFileWithSeveralHoldsTheSavedDrawing)
{
    for (const char* name : {"linked.ldf", "linked.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = At(QString::fromLatin1(name));
        const QString second = At(QStringLiteral("second-") + QString::fromLatin1(name));
        WriteFile(path, kOldDrawing);
        ASSERT_EQ(link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
        ASSERT_TRUE(doc->OnSaveDocument(path));
        EXPECT_TRUE(HoldsTheDrawing(path));
        EXPECT_TRUE(HoldsTheDrawing(second));
        EXPECT_EQ(StatusOf(path).st_ino, StatusOf(second).st_ino);
    }
    EXPECT_EQ(Entries().size(), 4);
}

TEST_F(SafeSaveTest, ANameAsLongAsTheFolderAllowsSavesBackToItself)
{
    const long longest = pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    ASSERT_GE(longest, 255);
    for (const qsizetype length : {251, 255}) {
        for (const char* extension : {".ldf", ".bmp"}) {
            const QString name = QString(length - 4, u'n') + QString::fromLatin1(extension);
            SCOPED_TRACE(std::to_string(length) + extension);
            const QString path = At(name);
            WriteFile(path, kOldDrawing);
            ASSERT_TRUE(QFileInfo::exists(path));
            EXPECT_TRUE(doc->OnSaveDocument(path));
            EXPECT_TRUE(HoldsTheDrawing(path));
            ASSERT_TRUE(QFile::remove(path));
            EXPECT_TRUE(Entries().isEmpty()) << Entries().join(u' ').toStdString();
        }
    }
}

// A pipe, a socket or a device at the name, or at the end of a link there, stays what it is:
// nothing is written into it and no file takes its place.
TEST_F(SafeSaveTest, ANameThatLeadsToSomethingOtherThanAFileIsRefused)
{
    const QString pipe = At(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString socketPath = At(QStringLiteral("socket.ldf"));
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encodedSocket = QFile::encodeName(socketPath);
    ASSERT_LT(static_cast<std::size_t>(encodedSocket.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encodedSocket.constData(), static_cast<std::size_t>(encodedSocket.size()));
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const char* name : {"pipe.ldf", "pipe.bmp"})
        ASSERT_TRUE(QFile::link(pipe, At(QString::fromLatin1(name))));
    QStringList names = {QStringLiteral("pipe"), QStringLiteral("pipe.ldf"), QStringLiteral("pipe.bmp"),
                         QStringLiteral("socket.ldf")};
    // A device of its own, the null device's twin, where the system lets root make one.
    const QString device = At(QStringLiteral("device.ldf"));
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        names << QStringLiteral("device.ldf");

    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = At(name);
        const struct stat before = StatusOf(path, false);
        EXPECT_EQ(Refusal(path, path + QStringLiteral(" is not a regular file.")), "");
        const struct stat after = StatusOf(path, false);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_TRUE(S_ISFIFO(StatusOf(pipe).st_mode));
    close(listener);
}

// The rename is the last step: when it fails the save fails, and what is at the name stays. Here
// a folder takes the drawing's place while the save waits for the drawing, which is held.
TEST_F(SafeSaveTest, ARenameThatFailsFailsTheSave)
{
    const QString path = At(QStringLiteral("moved.ldf"));
    WriteFile(path, kOldDrawing);
    std::promise<void> held;
    std::thread replacer([&] {
        const std::lock_guard hold(*doc->GetImage());
        held.set_value();
        // The temporary file beside the drawing says that the save has begun.
        for (int wait = 0; Entries().size() < 2 && wait < 60000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QFile::remove(path);
        QDir().mkpath(path);
        WriteFile(path + QStringLiteral("/inside"), kOldDrawing);
    });
    held.get_future().wait();
    const std::string wrong = Refusal(path, QStringLiteral("rename"));
    replacer.join();
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(Entries().join(u' ').toStdString(), "moved.ldf");
    EXPECT_EQ(ReadFile(path + QStringLiteral("/inside")), kOldDrawing);
}

}  // namespace
