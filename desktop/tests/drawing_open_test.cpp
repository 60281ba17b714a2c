// Opening into the document: drawing files replayed (with their warnings), pictures of every
// type imported as one object and placed in the view, and opens that fail leaving the document
// exactly as it was.
#include "drawing_files_support.h"

#include "dialogs/commwarningdlg.h"
#include "tiff_writer.h"

#include <QImageWriter>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Adds to the running document of the base fixture what the open tests share: a sample drawing to
// save, the prompts raised so far, and a snapshot of the document to compare before and after an
// open.
class DrawingOpenTest : public DocumentTest {
protected:
    // The texts of the boxes with that caption.
    std::vector<QString> Asked(const char* caption) const
    {
        // The prompts pile up over the whole test and are never cleared here, so a caller that
        // wants those of one open compares the count before and after it. Captions must match
        // exactly, and the texts keep the order in which they were asked.
        std::vector<QString> texts;
        for (const ScriptedPrompt::Asked& asked : prompt.AskedSoFar())
            if (asked.caption == QLatin1String(caption))
                texts.push_back(asked.text);
        return texts;
    }

    // A drawing with a stroke in each colour channel and a picture, saved at path.
    Bytes SaveSample(const QString& path)
    {
        AddPicture(16, 8, {3000, 2000}, {64, 32});
        AddStroke({{100, 200}, {104, 208}, {300, 250}}, 8, RGB(255, 0, 0));
        AddStroke({{5000, 6000}, {5100, 6100}}, 2, RGB(0, 128, 255));
        // The recording is taken before the save, so it shows the drawing as built and not as the
        // save may have left it.
        const Bytes recording = Recording();
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so
        // do not compile in a function that returns the recording.
        EXPECT_TRUE(doc->OnSaveDocument(path));
        return recording;
    }

    // The document's state that a failed open must leave alone.
    struct State {
        Bytes recording;
        QString path;
        bool modified;
        uint8_t layer;
        // The defaulted comparison goes through the members in order, so a field added to State is
        // checked by each test that compares snapshots, provided Current fills it in.
        bool operator==(const State&) const = default;
    };
    // The values must stay in the order of State's fields. The drawing is compared through its
    // recording, so a change to an object counts as well as one added or removed.
    State Current() { return {Recording(), doc->GetPathName(), doc->IsModified(), doc->GetCurrentLayer()}; }
};

TEST_F(DrawingOpenTest, OpenSaveAndOpenAgainGiveTheSameDrawing)
{
    const QString path = Path(QStringLiteral("round.ldf"));
    const Bytes recording = SaveSample(path);
    ASSERT_TRUE(doc->OnNewDocument());
    // A new document records nothing but the header. This proves that the drawing compared below
    // comes from the file and is not left over from SaveSample.
    ASSERT_EQ(Recording(), kHeader);

    // Opened into a scrolled view, the drawing stays where it was drawn.
    view->SetViewOffset(Point_t(2000, 1000));
    // Were the scroll offset of (2000, 1000) added on opening, the stroke's first point (100, 200)
    // would land at (2100, 1200) and the recordings would differ.
    ASSERT_TRUE(doc->OnOpenDocument(path));
    EXPECT_EQ(Recording(), recording);
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_FALSE(doc->IsModified());

    // Saved again, the file is the same byte for byte.
    const QString again = Path(QStringLiteral("again.ldf"));
    // Saving goes to a second name so that both files exist to be compared; saving over the first
    // would compare it with itself.
    ASSERT_TRUE(doc->OnSaveDocument(again));
    EXPECT_EQ(ReadFile(again), ReadFile(path));
}

TEST_F(DrawingOpenTest, WithoutAWorkingPortADrawingOpensWholeAndSavesByteForByte)
{
    const QString path = Path(QStringLiteral("mine.ldf"));
    SaveSample(path);
    const Bytes original = ReadFile(path);
    // The local name hides the fixture's pty from here on, which is why the member is reached
    // through this.
    const QString pty = QString::fromStdString(this->pty.SlavePath());
    const struct {
        const char* what;
        std::vector<std::pair<const char*, QString>> settings;
    } cases[] = {
        {"port missing, Continue", {{"SlipPort", Path(QStringLiteral("no-such-port"))}}},
        {"configuration refused", {{"SlipPort", pty}, {"SlipBaudrate", QStringLiteral("11")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stopping has to come before WriteSettings: in the other order the settings written back
        // would replace the ones of this case.
        Stop();  // which writes the settings back
        std::vector<std::pair<const char*, QString>> settings = c.settings;
        settings.emplace_back("BinaryPrefs", QStringLiteral("64"));  // pictures recorded as they are
        WriteSettings(settings);
        // The file is put back for each case, because the save at the end of the loop writes to
        // the same path and a bad result of one case would otherwise be the input of the next.
        WriteFile(path, original);
        ModalScript script;
        // Only the missing port has a single setting, so the size tells the cases apart: that one
        // scripts a click on the communication warning, the refused configuration scripts none. A
        // new case with one setting would expect the dialog too. The click must be scripted before
        // Start, since the dialog is answered while Start runs.
        if (c.settings.size() == 1)
            script.Click<CCommWarningDlg>(CSketchDialog::ControlName(IDCANCEL));
        ASSERT_TRUE(Start({}));
        EXPECT_TRUE(script.Done());
        // The restart made a new document, so the pointer set by SetUp must be fetched again
        // before it is used.
        doc = app->GetActiveDocument();
        ASSERT_TRUE(doc->OnOpenDocument(path));
        ASSERT_TRUE(doc->DoSave(doc->GetPathName(), true));
        EXPECT_EQ(ReadFile(path), original);
    }
}

TEST_F(DrawingOpenTest, AnEmbeddingsStorageHoldsTheRecordingAndLoadsItBack)
{
    const Bytes recording = SaveSample(Path(QStringLiteral("sample.ldf")));
    CMemFile storage;
    doc->Serialize(storage, true);
    EXPECT_EQ(storage.Bytes(), recording);
    ASSERT_TRUE(doc->OnNewDocument());
    // Writing leaves the position at the end of the memory file; without going back to the start
    // the load would find nothing to read.
    storage.SeekToBegin();
    doc->Serialize(storage, false);
    // The document was emptied in between, so an equal recording can only come from the storage.
    EXPECT_EQ(Recording(), recording);
}

TEST_F(DrawingOpenTest, DrawingFilesAreToldByTheFilesOwnName)
{
    const Bytes recording = SaveSample(Path(QStringLiteral("sample.ldf")));
    const Bytes file = ReadFile(Path(QStringLiteral("sample.ldf")));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("j.doe"))));
    // The names cover an extension in capitals, one in small letters, none at all, and none below
    // a folder whose own name has a dot. In the last, a search for the dot over the whole path
    // would take "doe/drawing" for the extension.
    for (const char* name : {"a.LDF", "b.ldf", "drawing", "j.doe/drawing"}) {
        SCOPED_TRACE(name);
        const QString path = Path(QString::fromLatin1(name));
        WriteFile(path, file);
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->OnOpenDocument(path));
        EXPECT_EQ(Recording(), recording);
    }
    // One check after the loop serves all four names, since the prompts are kept for the whole
    // test.
    EXPECT_TRUE(Asked("Warning").empty());
}

TEST_F(DrawingOpenTest, FilesWithAnotherVersionOrErrorsOpenWithTheirWarning)
{
    // clang-format off
    const Bytes stroke = {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x08,
                          CLIP_COORD_POINT, 0x00, 0x64, 0x00, 0xC8, 0xFF, 0x00, 0x00,
                          CLIP_COORD_POINT, 0x00, 0x68, 0x00, 0xD0, 0xFF, 0x00, 0x00, CLIP_END_FRAGMENT_TRACE};
    // clang-format on
    const char* const kErrors = "This document contains errors and may be corrupted.";
    // Each file is made of header, stroke and end, so one part at a time can be wrong. In the
    // cut-off case the last point has three bytes after its marker, where the whole points of the
    // stroke have seven.
    const struct {
        const char* what;
        Bytes header;
        Bytes end;
        const char* warning;
    } cases[] = {
        {"another version",
         Bytes{CLIP_HEADER, 0x01, 0x0B, 0x21},
         {},
         "This document was created with a different version of lumivar, and may be not be drawn correctly."},
        {"a message of no type", Bytes{CLIP_HEADER, 0x01, 0x0C, 0x21}, {CLIP_FIRST_INVALID}, kErrors},
        // A copy that stopped short: the last message lacks its end.
        {"a message cut off",
         Bytes{CLIP_HEADER, 0x01, 0x0C, 0x21},
         {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x08, CLIP_COORD_POINT, 0x00, 0x64, 0x00},
         kErrors},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Concat({c.header, stroke, c.end});
        const QString path = Path(QStringLiteral("warned.ldf"));
        WriteFile(path, file);
        // The count grows from case to case, so it is taken anew before each open. Exactly one
        // more warning is expected, even where the damage could be noticed more than once.
        const std::size_t before = Asked("Warning").size();
        ASSERT_TRUE(doc->OnOpenDocument(path));
        ASSERT_EQ(Asked("Warning").size(), before + 1);
        EXPECT_EQ(Asked("Warning").back(), QString::fromLatin1(c.warning));
        // All three cases end in the same recording: the application's own header, even for the
        // file of another version, then the one good stroke. The invalid message and the
        // unfinished trace leave nothing behind, and neither does the drawing of the case before.
        Bytes expected = kHeader;
        expected.insert(expected.end(), stroke.begin(), stroke.end());
        EXPECT_EQ(Recording(), expected);
    }
}

TEST_F(DrawingOpenTest, AFailedOpenLeavesTheDocumentAsItWas)
{
    SaveSample(Path(QStringLiteral("mine.ldf")));
    // Path, layer and modified flag are given values that an open or a new document would be
    // likely to change, so that a reset on the way to a failure shows up in the comparison.
    doc->SetPathName(Path(QStringLiteral("mine.ldf")));
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    doc->SetModifiedFlag(true);
    const State before = Current();

    // A trace without the header before it: the file is readable and has the right extension, yet
    // is refused with a warning instead of the open error.
    WriteFile(Path(QStringLiteral("foreign.ldf")),
              {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x08, CLIP_END_FRAGMENT_TRACE});
    // The bytes begin as a JPEG does and then stop, so the type is recognised but no picture can
    // be decoded.
    WriteFile(Path(QStringLiteral("broken.jpg")), {0xFF, 0xD8, 0xFF, 0x00, 0x13});
    WriteFile(Path(QStringLiteral("picture.png")), {0x89, 0x50, 0x4E, 0x47});
    // A TIFF that libtiff's reader does not take: four inks of 16 bits.
    TiffLayout inks;
    inks.photometric = PHOTOMETRIC_SEPARATED;
    inks.samplesPerPixel = 4;
    inks.bitsPerSample = 16;
    // The samples stay within 16 bits: the last of the eight columns gives 7 * 8000 = 56000, below
    // 65535.
    WriteFile(Path(QStringLiteral("inks.tif")), WriteTiff(8, 8, inks, [](int x, int, int) { return x * 8000u; }));
    // A folder with a drawing's extension gets past any check of the name and has to fail when it
    // is opened or read.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("folder.ldf"))));
    const struct {
        const char* name;
        const char* caption;
        const char* text;
    } cases[] = {
        {"foreign.ldf", "Warning", "This document was not created with lumivar, and may be not be drawn correctly."},
        {"missing.ldf", "Open Error", "Couldn't open the document !"},
        {"folder.ldf", "Open Error", "Couldn't open the document !"},
        {"broken.jpg", "Open Error", "Couldn't open the document !"},
        {"inks.tif", "Open Error", "Couldn't open the document !"},
        {"picture.png", "Open As", "Extension \".png\" is an unrecognised file extension."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t asked = prompt.AskedSoFar().size();
        EXPECT_FALSE(doc->OnOpenDocument(Path(QString::fromLatin1(c.name))));
        // This must stop the test when it fails, as the next lines read the last prompt and would
        // judge one left from an earlier case.
        ASSERT_EQ(prompt.AskedSoFar().size(), asked + 1);
        EXPECT_EQ(prompt.AskedSoFar().back().caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(prompt.AskedSoFar().back().text, QString::fromLatin1(c.text));
        EXPECT_TRUE(Current() == before);
    }
    // Nothing asks to reopen what is still open.
    Spin(50ms);
    EXPECT_TRUE(Current() == before);
}

// In a child process that a timer ends if an open hangs; it ends with the number of opens that
// went wrong.
TEST_F(DrawingOpenTest, OnlyRegularFilesAreOpened)
{
    // In this style the child runs the test again from its start instead of going on from a fork,
    // which suits a process with threads. The lines before EXPECT_EXIT therefore run in the child
    // too, and make its pipe there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString fifo = Path(QStringLiteral("fifo.ldf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EXIT(
        {
            alarm(60);
            SaveSample(Path(QStringLiteral("mine.ldf")));
            const State before = Current();
            int wrong = 0;
            for (const QString& path : {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
                const std::size_t asked = prompt.AskedSoFar().size();
                // The order of the checks matters: the last prompt is read only once the count has
                // shown that this open added one.
                if (doc->OnOpenDocument(path) || prompt.AskedSoFar().size() != asked + 1 ||
                    prompt.AskedSoFar().back().text != QLatin1String("Couldn't open the document !") ||
                    !(Current() == before)) {
                    std::fprintf(stderr, "%s opened wrong\n", qPrintable(path));
                    // Failures are counted by hand because a failed expectation in the child does
                    // not reach the parent; the exit code and stderr do.
                    ++wrong;
                }
            }
            std::fflush(stderr);
            std::_Exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}

// A warning that stays up while the handheld draws, as a message box's own loop lets it.
class HandheldDrawsDuringWarnings final : public Prompt {
public:
    // The callback is kept by value, but whatever it captures by reference must outlive this
    // prompt.
    explicit HandheldDrawsDuringWarnings(std::function<void()> draw) : m_draw(std::move(draw)) {}
    int Show(QWidget*, const QString& text, const QString& caption, PromptButtons, PromptIcon) override
    {
        // Drawing happens inside Show, so the open that asked is still waiting for the answer and
        // continues only afterwards. Prompts with other captions are answered and noted without
        // drawing.
        if (caption == QLatin1String("Warning"))
            m_draw();
        asked.push_back(text);
        return PROMPT_OK;
    }
    std::vector<QString> asked;

private:
    std::function<void()> m_draw;
};

TEST_F(DrawingOpenTest, WhatTheHandheldDrawsWhileAnOpensWarningIsUpStaysInTheDrawing)
{
    SaveSample(Path(QStringLiteral("mine.ldf")));
    // A header from the handheld starts the session; the strokes sent later, while a warning is
    // up, count on it being active.
    pty.Write({CLIP_HEADER, 0x01, 0x0C, 0x21});
    ASSERT_TRUE(SpinUntil([&] { return doc->IsSessionActive(); }));
    // clang-format off
    const Bytes stroke = {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x01,
                          CLIP_COORD_POINT, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x00, 0xFF,
                          CLIP_COORD_POINT, 0x00, 0x14, 0x00, 0x14, 0x00, 0x00, 0xFF, CLIP_END_FRAGMENT_TRACE};
    // clang-format on
    HandheldDrawsDuringWarnings warnings([&] {
        // The recording may change as soon as the first part of the stroke arrives, so after the
        // wait for a change the loop spins 50 ms more to let the rest come in.
        const Bytes shown = Recording();
        pty.Write(stroke);
        EXPECT_TRUE(SpinUntil([&] { return Recording() != shown; }));
        Spin(50ms);
    });
    // Installed only now, after the sample is saved. From here on prompts go to this object and
    // not to the fixture's, so the counts below come from its own list.
    const ScopedPrompt scoped(warnings);

    // clang-format off
    const Bytes fileStroke = {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x08,
                              CLIP_COORD_POINT, 0x00, 0x64, 0x00, 0xC8, 0xFF, 0x00, 0x00,
                              CLIP_COORD_POINT, 0x00, 0x68, 0x00, 0xD0, 0xFF, 0x00, 0x00, CLIP_END_FRAGMENT_TRACE};
    // clang-format on
    const struct {
        const char* what;
        Bytes file;
        bool opens;
    } cases[] = {
        {"no header: the open fails", fileStroke, false},
        {"another version: the open succeeds", Concat({{CLIP_HEADER, 0x01, 0x0B, 0x21}, fileStroke}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(QStringLiteral("warned.ldf"));
        WriteFile(path, c.file);
        // The flag is cleared so that the last check of the loop shows the handheld's stroke
        // setting it again, also after an open that succeeds.
        doc->SetModifiedFlag(false);
        // What must come first in the result depends on the case. A failed open keeps the current
        // drawing; a successful one replaces it by the file's stroke under the application's own
        // header, not the file's older one.
        const Bytes before = c.opens ? Concat({kHeader, fileStroke}) : Recording();
        const std::size_t asked = warnings.asked.size();
        EXPECT_EQ(doc->OnOpenDocument(path), c.opens);
        ASSERT_EQ(warnings.asked.size(), asked + 1);
        // The drawing the document keeps holds the handheld's stroke after what it held.
        const Bytes after = Recording();
        EXPECT_GT(after.size(), before.size());
        // The size is tested again here because the expectation above does not stop the test, and
        // std::equal would read past the end of a shorter recording.
        EXPECT_TRUE(after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin()));
        EXPECT_TRUE(doc->IsModified());
    }
}

// Picture files as other programs write them.
class PictureImportTest : public DrawingOpenTest {
protected:
    // The three channels differ, so a picture with its channels in the wrong order has another
    // colour.
    static constexpr QRgb kColour = qRgb(10, 200, 30);

    QString WriteWithQt(const char* name, const char* format, QSize size = {160, 160})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(kColour);
        const QString path = Path(QString::fromLatin1(name));
        // The format is given explicitly and not taken from the name, which lets a test write a
        // bitmap under the extension .dib.
        QImageWriter writer(path, format);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }

    // A 24-bit PCX file of one colour: three run-length encoded planes per row.
    QString WritePCX(const char* name, int width, int height)
    {
        Bytes bytes(128, 0);
        bytes[0] = 10;
        bytes[1] = 5;
        bytes[2] = 1;
        bytes[3] = 8;
        // The header holds the last column and row, counted from zero and with the low byte first:
        // a width of 160 is stored as 159, which is 0x9F and then 0.
        bytes[8] = static_cast<uint8_t>(width - 1);
        bytes[9] = static_cast<uint8_t>((width - 1) >> 8);
        bytes[10] = static_cast<uint8_t>(height - 1);
        bytes[11] = static_cast<uint8_t>((height - 1) >> 8);
        bytes[65] = 3;
        bytes[66] = static_cast<uint8_t>(width);
        bytes[67] = static_cast<uint8_t>(width >> 8);
        bytes[68] = 1;
        for (int y = 0; y < height; ++y)
            for (const uint8_t value : {uint8_t(qRed(kColour)), uint8_t(qGreen(kColour)), uint8_t(qBlue(kColour))})
                for (int left = width; left > 0; left -= 63) {
                    bytes.push_back(static_cast<uint8_t>(0xC0 | std::min(left, 63)));
                    bytes.push_back(value);
                }
        const QString path = Path(QString::fromLatin1(name));
        WriteFile(path, bytes);
        return path;
    }

    // The document's view is one of width x height pixels, unscrolled, in a window of its own.
    void ShowClientArea(int width, int height)
    {
        // The fixture's view is taken out first so that the new one becomes the front view. It is
        // not destroyed, and TearDown adds it back.
        doc->RemoveView(view);
        m_alone = std::make_unique<CSketchView>(doc);
        // Adds the view only if its construction has not already put it in the document's list, so
        // it is not listed twice.
        if (doc->Views().empty())
            doc->AddView(m_alone.get());
        ASSERT_EQ(doc->Views().front(), m_alone.get());
        m_alone->show();
        m_alone->resize(width, height);
        // The first resize must take effect before the viewport is measured in the next line.
        QCoreApplication::processEvents();
        // Corrects for the frame around the viewport. If a widget 1000 wide leaves a viewport of
        // 996, it is resized to 2000 - 996 = 1004, which leaves the 1000 asked for.
        m_alone->resize(2 * width - m_alone->viewport()->width(), 2 * height - m_alone->viewport()->height());
        QCoreApplication::processEvents();
        ASSERT_EQ(m_alone->viewport()->size(), QSize(width, height));
    }

    void TearDown() override
    {
        if (m_alone) {
            // The extra view is destroyed here and not with the fixture's members, which would be
            // after the base class has torn down the application.
            m_alone.reset();
            doc->AddView(view);
        }
        DrawingOpenTest::TearDown();
    }

private:
    std::unique_ptr<CSketchView> m_alone;
};

TEST_F(PictureImportTest, EveryPictureTypeImportsAsOneObjectCentredInTheView)
{
    ShowClientArea(1000, 800);
    const QString paths[] = {
        WriteWithQt("a.jpg", "jpeg"), WriteWithQt("b.Jpeg", "jpeg"), WriteWithQt("c.tif", "tiff"),
        WriteWithQt("d.bmp", "bmp"),  WriteWithQt("e.dib", "bmp"),   WritePCX("f.pcx", 160, 160),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Something to replace: the stroke and the modified flag must both be gone after the
        // import, in the first round as in those that open over the previous picture.
        AddStroke({{10, 10}, {20, 20}}, 1, 0);
        doc->SetModifiedFlag(true);
        ASSERT_TRUE(doc->OnOpenDocument(path));
        const std::vector<CSketchDIB*> pictures = Pictures();
        ASSERT_EQ(pictures.size(), 1u);
        Rect_t bounds;
        pictures[0]->GetBoundingRect(&bounds);
        // The picture's 160 pixels take 640 units, four to a pixel, so the view of 1000 x 800
        // pixels spans 4000 x 3200. Centred, the left edge is (4000 - 640) / 2 = 1680 and the top
        // (3200 - 640) / 2 = 1280.
        EXPECT_EQ(bounds.left, 1680);
        EXPECT_EQ(bounds.top, 1280);
        EXPECT_EQ(bounds.Width(), 640);
        EXPECT_EQ(bounds.Height(), 640);
        EXPECT_EQ(pictures[0]->GetPixelWidth(), 160);
        // The whole drawing is the picture now; a later Save exports to the picture's own file.
        doc->GetBounds(&bounds);
        // Had the stroke survived, the drawing's bounds would reach left to about 10.
        EXPECT_EQ(bounds.left, 1680);
        EXPECT_EQ(doc->GetPathName(), path);
        EXPECT_FALSE(doc->IsModified());
        const QImage shown = DIBToImage(pictures[0]->GetBitmap());
        // JPEG is lossy, so the green may be off by a little; the other types share the same
        // margin.
        EXPECT_NEAR(qGreen(shown.pixel(80, 80)), qGreen(kColour), 3);
    }
}

TEST_F(PictureImportTest, ATopDownBitmapAndATwoColourPCXShowAsTheyAre)
{
    // 2 x 2, 24 bits, stored top row first (height -2): red, green above blue, white.
    // clang-format off
    const Bytes topDown = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                           40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0};
    // clang-format on
    // 8 x 1, 1 bit, the header's first two colours grey 153 and grey 102: 11110000.
    Bytes twoColour(128 + 2, 0);
    twoColour[0] = 10, twoColour[1] = 5, twoColour[2] = 1, twoColour[3] = 1, twoColour[8] = 7;
    // The two colours are chosen as greys other than black and white, so a reader that ignores the
    // header's palette gives visibly wrong pixels.
    std::fill_n(twoColour.begin() + 16, 3, 153);
    std::fill_n(twoColour.begin() + 19, 3, 102);
    twoColour[65] = 1, twoColour[66] = 1;
    // A byte with its two top bits set is read as a count, so 0xF0 cannot stand alone and is
    // written as a run of one. Set bits take the second colour: pixel 0 is grey 102 and pixel 7, a
    // clear bit, grey 153.
    twoColour[128] = 0xC1, twoColour[129] = 0xF0;
    const struct {
        const char* name;
        const Bytes& bytes;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    } cases[] = {
        // clang-format off
        {"top-down.bmp", topDown,
         {{{0, 0}, qRgb(255, 0, 0)}, {{1, 0}, qRgb(0, 255, 0)}, {{0, 1}, qRgb(0, 0, 255)}, {{1, 1}, qRgb(255, 255, 255)}}},
        // clang-format on
        {"grey.pcx", twoColour, {{{0, 0}, qRgb(102, 102, 102)}, {{7, 0}, qRgb(153, 153, 153)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString::fromLatin1(c.name));
        WriteFile(path, c.bytes);
        // Expectations that do not stop the test let the second file be tried even if the first is
        // refused.
        EXPECT_TRUE(doc->OnOpenDocument(path));
        const std::vector<CSketchDIB*> pictures = Pictures();
        // Without exactly one picture there may be nothing at index 0, so the pixel checks are
        // skipped.
        if (pictures.size() != 1u)
            continue;
        const QImage shown = DIBToImage(pictures[0]->GetBitmap());
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(shown.pixel(at), colour) << at.x() << "," << at.y();
    }
}

TEST_F(PictureImportTest, APictureLargerThanTheViewGoesToTheCorner)
{
    ShowClientArea(1000, 800);
    // Each size equals the view in one direction and is far smaller in the other, so filling the
    // width or the height alone is enough to count as too large. Centring the first would give a
    // left edge of 0, not 200.
    for (const QSize size : {QSize(1000, 10), QSize(10, 800)}) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(doc->OnOpenDocument(WriteWithQt("wide.bmp", "bmp", size)));
        const std::vector<CSketchDIB*> pictures = Pictures();
        ASSERT_EQ(pictures.size(), 1u);
        // At four units to a pixel the corner position lies 50 pixels in from the view's top left.
        EXPECT_EQ(pictures[0]->GetPosition(), Point_t(200, 200));
    }
}

}  // namespace
