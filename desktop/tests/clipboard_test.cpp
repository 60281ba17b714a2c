// The clipboard's building blocks: the memory file of the drawing recording, the cut of a
// rectangle out of the selected layers, and the clipboard formats on the offscreen platform's
// real clipboard (copy then paste round trips, malformed payloads).
#include "clipboard/clipboarddata.h"
#include "clipboard/clipmemfile.h"
#include "clipboard/cuttorectfunction.h"
#include "widget_test_support.h"

#include <raziri/applier.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>
#include <raziri/sketch_object.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace {

// The recording that the copy and paste test puts on the clipboard. That test assigns it whole
// before use, so nothing carries over from elsewhere.
std::vector<std::uint8_t> g_recordBytes;

// Passed to ZovSaveToFile as the drawing routine. It takes no file: the Clip calls write to the
// one being recorded into. The test below relies on its exact output, 4 bytes of header, 2 for the
// layer and 1000 points.
void RecordHeaderAndPoints()
{
    ClipHeader();
    ClipSetLayer(2);
    for (int i = 0; i < 1000; ++i)
        ClipCoordPoint(i, 2 * i, RGB(255, 0, 0));  // 8 bytes each
}

// ---- the memory file ----

TEST(ClipMemFile, ARecordingGrowsTheBlockInStepsAndKeepsItsExactLength)
{
    CClipMemFile file(nullptr, 0);
    // The routine runs inside this call, so the length and the bytes can be checked as soon as it
    // returns 0.
    ASSERT_EQ(CZovApp::ZovSaveToFile(file, RecordHeaderAndPoints), 0u);
    EXPECT_EQ(file.GetWrittenLength(), 4u + 2u + 1000u * 8u);
    // Capacity and length differ on purpose. With writes smaller than a step the block grows to
    // 4096 and then 8192, which holds the 8006 bytes.
    EXPECT_GE(file.GetCapacity(), file.GetWrittenLength());
    EXPECT_EQ(file.GetCapacity() % CClipMemFile::kGrowBy, 0u);  // every growth at least 4096
    // Only the written part is handed over; the unused end of the block must not reach the
    // clipboard.
    const std::vector<std::uint8_t> bytes = file.TakeWrittenBytes();
    ASSERT_EQ(bytes.size(), 8006u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6),
              (std::vector<std::uint8_t>{CLIP_HEADER, 0x01, 0x0C, 0x21, CLIP_SET_LAYER, LAYER_FOREGROUND}));
    // The last point has i = 999: x = 999 is 03 E7 and y = 1998 is 07 CE, high byte first,
    // followed by red, green and blue.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 8, bytes.end()),
              (std::vector<std::uint8_t>{CLIP_COORD_POINT, 0x03, 0xE7, 0x07, 0xCE, 0xFF, 0x00, 0x00}));
}

TEST(ClipMemFile, GrowthTakesTheLargerOfTheNeedAndOneStep)
{
    // No buffer and no length make a file that owns a growing block, unlike the one over a
    // caller's bytes in the next test.
    CClipMemFile file(nullptr, 0);
    const std::vector<std::uint8_t> small(10, 1), large(10000, 2);
    file.Write(small.data(), small.size());
    EXPECT_EQ(file.GetCapacity(), 4096u);
    file.Write(large.data(), large.size());
    // After 10 bytes the block holds 4096. The next write needs 10 + 10000 = 10010, more than one
    // further step would give (8192), so the need is taken exactly.
    EXPECT_EQ(file.GetCapacity(), 10010u);  // the need beats 4096 + 4096
    file.Write(small.data(), small.size());
    // The block was full to the last byte, so ten more need 10020; one step gives 14106 and is the
    // larger.
    EXPECT_EQ(file.GetCapacity(), 10010u + 4096u);
    EXPECT_EQ(file.GetWrittenLength(), 10020u);
    // Bytes 9 and 10 are the seam between the first two writes and 10019 is the last byte of the
    // third, so the contents must have survived each growth.
    EXPECT_EQ(file.GetBuffer()[9], 1);
    EXPECT_EQ(file.GetBuffer()[10], 2);
    EXPECT_EQ(file.GetBuffer()[10019], 1);
}

TEST(ClipMemFile, ReadsTheCallersBytesInPiecesUpToTheEnd)
{
    const char text[] = "0123456789";
    // The length is 10, which leaves out the terminating zero of the literal.
    CClipMemFile file(text, 10);
    char out[8] = {};
    EXPECT_EQ(file.Read(out, 4), 4u);
    EXPECT_EQ(std::memcmp(out, "0123", 4), 0);
    // Eight bytes are asked for and six are left: a short count marks the end, and the next read
    // gives 0 without an error.
    EXPECT_EQ(file.Read(out, 8), 6u);
    EXPECT_EQ(std::memcmp(out, "456789", 6), 0);
    EXPECT_EQ(file.Read(out, 8), 0u);
    EXPECT_THROW(file.Write(text, 1), CFileException);  // a file over someone's bytes is not written

    CClipMemFile none(nullptr, 0);
    EXPECT_EQ(none.Read(out, 8), 0u);
}

// ---- the cut of the selected layers ----

class CutLayers : public ::testing::Test {
protected:
    // The drawing is new for each test, so the bounds contain only the strokes a test adds.
    void SetUp() override
    {
        TestApplication();
        drawing.reset(CRaziriApp::GetNewImage());
        ASSERT_NE(drawing, nullptr);
    }

    // A horizontal black stroke from (0, y) to (1000, y) in the foreground.
    void AddStroke(int y)
    {
        CSketchObject* prev = nullptr;
        // The stroke has just two points. A cut at x = 500 falls between them, so a new end has to
        // be made there; dropping points that lie inside the rectangle would not do.
        for (int x : {0, 1000}) {
            CLinkedPoint* point = CreateSketchPoint(4, prev);
            point->SetPosition(Point_t(x, y));
            point->SetGroup(OBJGROUP_POINT);
            point->SetColor(RGB(0, 0, 0));
            drawing->AddAtTail(point);
            prev = point;
        }
        drawing->CloseLastObject();
    }

    Rect_t Bounds()
    {
        Rect_t b;
        drawing->GetBounds(&b);
        return b;
    }

    std::unique_ptr<LayeredImage> drawing;
};

TEST_F(CutLayers, CutsTheRectangleOutOfTheSelectedLayerOnly)
{
    AddStroke(100);
    // The layer without a stroke comes first in the loop. The other way round, the bounds would
    // have changed already and could not be compared with these.
    const Rect_t before = Bounds();
    struct Case {
        unsigned layers;
        bool cut;
    };
    for (const Case c : {Case{LAYER_BACKGROUND, false}, Case{LAYER_FOREGROUND, true}}) {
        // Drawn from the bottom right to the top left: the layer normalises it.
        CutToRectFunction cut(Rect_t(1100, 200, 500, 0));
        ApplyIfLayer layers(c.layers);
        // Constructing the applier does the whole cut; there is no separate call to run it, and
        // the bounds are read straight after.
        LayerApplier applier(*drawing, cut, layers);
        const Rect_t after = Bounds();
        if (c.cut)
            EXPECT_LE(after.right, 500 + 4) << "the foreground keeps only the part left of the cut";
        else
            EXPECT_TRUE(after.EqualRect(&before)) << "the background holds nothing to cut";
    }
}

// ---- the formats on the real clipboard ----

QImage TestBitmap(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the white ground has to be laid before the marks.
    image.fill(Qt::white);
    // The red diagonal starts again at the top when the picture is wider than high: at 7 x 5,
    // column 5 is marked in row 0. Together with the blue corner it shows up flipped rows, shifted
    // columns and swapped colour channels.
    for (int x = 0; x < w; ++x)
        image.setPixel(x, x % h, qRgb(255, 0, 0));
    // Set last, because the corner can lie on the diagonal; at 1 x 1 it is the only pixel and ends
    // up blue.
    image.setPixel(w - 1, h - 1, qRgb(0, 0, 255));
    return image;
}

// The clipboard is shared by the whole process, so each test puts its own data there and clears it
// at the end.
class ClipboardFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        clipboard = QGuiApplication::clipboard();
        ASSERT_NE(clipboard, nullptr);
    }
    void TearDown() override { clipboard->clear(); }

    // QClipboard takes ownership of the data, hence the release.
    void Put(std::unique_ptr<QMimeData> data) { clipboard->setMimeData(data.release()); }

    QClipboard* clipboard = nullptr;
};

TEST_F(ClipboardFormats, ACopyPastesBackAsTheRecordingFirst)
{
    g_recordBytes = {CLIP_HEADER, 0x01, 0x0C, 0x21, CLIP_SET_LAYER, LAYER_BACKGROUND};
    // Both a recording and a bitmap are offered, so the result shows which one wins.
    Put(MakeClipboardData(g_recordBytes, TestBitmap(7, 5)));
    EXPECT_TRUE(ClipboardOffersPaste(clipboard->mimeData()));
    const ClipboardContent content = ReadClipboardData(clipboard->mimeData());
    ASSERT_EQ(content.kind, ClipboardContent::Drawing);
    // The bytes are spelt out as numbers, which also pins the values of the command and layer
    // constants. The length is given so that the comparison does not depend on a terminating zero.
    EXPECT_EQ(content.recording, QByteArray("\x16\x01\x0C\x21\x1A\x01", 6));  // exactly the bytes, no trailer
}

TEST_F(ClipboardFormats, ABitmapPastesBackPixelForPixel)
{
    // Odd widths exercise the 4-byte row padding both ways.
    for (const QSize size : {QSize(7, 5), QSize(1, 1), QSize(100, 100)}) {
        const QImage bitmap = TestBitmap(size.width(), size.height());
        auto data = MakeClipboardData({}, bitmap);
        // A recording is preferred over a picture, and even an empty one would be taken up and
        // refused, so the format must go before the bitmap is read.
        data->removeFormat(QString::fromLatin1(kLdfClipboardFormat));
        Put(std::move(data));
        ClipboardContent content = ReadClipboardData(clipboard->mimeData());
        ASSERT_EQ(content.kind, ClipboardContent::Picture) << content.error.toStdString();
        const QImage back = DIBToImage(content.picture.get());
        ASSERT_EQ(back.size(), size);
        // Both sides are brought to one pixel format first, since the picture may come back in
        // another one than it was made in.
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), bitmap) << size.width() << "x" << size.height();
    }
}

TEST_F(ClipboardFormats, AnotherProgramsPictureIsTakenWhenThereIsNoBmp)
{
    auto data = std::make_unique<QMimeData>();
    // Only Qt's own image data is set, neither a recording nor a BMP, so reading has to fall back
    // to it.
    data->setImageData(TestBitmap(9, 3));
    Put(std::move(data));
    EXPECT_TRUE(ClipboardOffersPaste(clipboard->mimeData()));
    const ClipboardContent content = ReadClipboardData(clipboard->mimeData());
    ASSERT_EQ(content.kind, ClipboardContent::Picture);
    EXPECT_EQ(DIBToImage(content.picture.get()).convertToFormat(QImage::Format_RGB32), TestBitmap(9, 3));
}

TEST_F(ClipboardFormats, TextAloneOffersNothingToPaste)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(QStringLiteral("not a drawing"));
    Put(std::move(data));
    EXPECT_FALSE(ClipboardOffersPaste(clipboard->mimeData()));
    EXPECT_EQ(ReadClipboardData(clipboard->mimeData()).kind, ClipboardContent::Nothing);
}

// A valid BMP file of a 2 x 2 24-bit picture, to be damaged by the cases below.
QByteArray ValidBmp()
{
    // Each row is 6 bytes padded to 8, so the file has 14 + 40 + 16 = 70 bytes. The damage offsets
    // used below count on this layout.
    const DIBPtr dib = ImageToPackedDIB(TestBitmap(2, 2), 24);
    return DIBToBmpFile(dib.get());
}

void PutLe32(QByteArray& b, int at, std::uint32_t v)
{
    // BMP fields are stored low byte first. The field must lie wholly inside the array, that is,
    // at + 4 may not exceed its size.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST_F(ClipboardFormats, MalformedPayloadsAreRefusedWithAReason)
{
    struct Case {
        const char* name;
        const char* format;
        QByteArray payload;
    };
    const QByteArray bmp = ValidBmp();
    // Works on a copy, so that each case has exactly one damaged field. In a BMP file, 10 is the
    // pixel offset, 14 the header size, 18 the width, 22 the height, 30 the compression and 46 the
    // colour count.
    auto damaged = [&](int at, std::uint32_t v) {
        QByteArray b = bmp;
        PutLe32(b, at, v);
        return b;
    };
    // Several values aim at the size arithmetic: a height of 0x40000000 with 8-byte rows makes
    // 0x200000000 bytes, whose low 32 bits are zero. The width 0xFFFFFFFE is -2 when read as
    // signed.
    const std::vector<Case> cases = {
        {"empty recording", kLdfClipboardFormat, QByteArray()},
        {"empty bmp", kBitmapMimeType, QByteArray()},
        {"not a bmp", kBitmapMimeType, QByteArray("GIF89a and then some more bytes")},
        {"file header only", kBitmapMimeType, bmp.left(14)},
        {"truncated pixels", kBitmapMimeType, bmp.left(bmp.size() - 1)},
        {"huge width", kBitmapMimeType, damaged(18, 0x7FFFFFFF)},
        {"huge height", kBitmapMimeType, damaged(22, 0x40000000)},
        {"negative width", kBitmapMimeType, damaged(18, 0xFFFFFFFE)},
        {"unknown header size", kBitmapMimeType, damaged(14, 41)},
        {"pixels past the end", kBitmapMimeType, damaged(10, 0x10000)},
        {"pixels inside the header", kBitmapMimeType, damaged(10, 20)},
        {"run-length compression", kBitmapMimeType, damaged(30, 1)},
        {"colour count beyond the table", kBitmapMimeType, damaged(46, 100000)},
    };
    for (const Case& c : cases) {
        auto data = std::make_unique<QMimeData>();
        // Only the one format is on the clipboard, so no other can stand in for the refused one.
        data->setData(QString::fromLatin1(c.format), c.payload);
        Put(std::move(data));
        const ClipboardContent content = ReadClipboardData(clipboard->mimeData());
        // Invalid is not the same as Nothing: data of a known format was there, so the user is
        // owed a reason.
        EXPECT_EQ(content.kind, ClipboardContent::Invalid) << c.name;
        EXPECT_FALSE(content.error.isEmpty()) << c.name;
        EXPECT_EQ(content.picture, nullptr) << c.name;
    }
}

TEST_F(ClipboardFormats, ABmpWhosePixelsStandPastAGapIsRepacked)
{
    QByteArray bmp = ValidBmp();
    const int pixelOffset = 14 + 40;
    bmp.insert(pixelOffset, QByteArray(6, '\x55'));
    // Six filler bytes now stand between header and pixels, so the pixel offset goes from 54 to
    // 60. A packed DIB has no such gap, and a reader that ignored the field would take the filler
    // for pixels.
    PutLe32(bmp, 10, pixelOffset + 6);
    QString error;
    const DIBPtr dib = BmpFileToDIB(bmp, &error);
    ASSERT_NE(dib, nullptr) << error.toStdString();
    EXPECT_EQ(DIBToImage(dib.get()).convertToFormat(QImage::Format_RGB32), TestBitmap(2, 2));
}

}  // namespace
