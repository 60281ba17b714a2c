// Saving the drawing: the exact bytes of drawing files and of the clipboard's recording, picture
// exports, and saves that fail (a read-only folder, a full disk, a picture that cannot be
// converted) leaving the old file byte for byte and the document modified.
#include "drawing_files_support.h"

#include "document/picture_export.h"
#include "platform/settingsstore.h"

#include <raziri/image_toolkit.h>
#include <raziri/raziri_app.h>

#include <QFileInfo>

#include <gmock/gmock.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using ::testing::ElementsAreArray;

namespace {

// Runs a scope with a file-size limit: writes beyond it fail (as on a full disk) instead of
// raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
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

}  // namespace
