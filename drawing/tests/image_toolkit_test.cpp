// Tests of the image toolkit: JPEG and TIFF file images written with Qt here, BMP files and packed DIBs as byte
// arrays, malformed inputs that give no picture and no log output, and the processor's attach, crop, DIB output
// and JPEG save.
#include "raziri/image_toolkit.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Guards g_log, since Qt may call a message handler from whichever thread logs.
std::mutex g_logLock;
std::vector<std::string> g_log;
// The handler that was in place before. It stays null until qInstallMessageHandler has returned,
// so RecordingHandler tests it before passing a message on.
QtMessageHandler g_nextHandler = nullptr;

void RecordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The lock covers only the append and is released before the next handler runs.
        const std::lock_guard lock(g_logLock);
        g_log.push_back(message.toStdString());
    }
    if (g_nextHandler)
        g_nextHandler(type, context, message);
}

class ToolkitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QGuiApplication::instance()) {
            // QGuiApplication keeps references to argc and argv, so they must live as long as the
            // application; hence static.
            static int argc = 1;
            static char name[] = "image_toolkit_test";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
        // The program's own handler is in place before the toolkit's first decode, which chains to it.
        g_nextHandler = qInstallMessageHandler(RecordingHandler);
    }
    static void TearDownTestSuite() { qInstallMessageHandler(g_nextHandler); }
};

// Left half red, right half blue.
QImage Halves(int w = 32, int h = 16)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

Bytes Written(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // This cannot be an ASSERT, which works only in functions that return void.
    EXPECT_TRUE(writer.write(image)) << format;
    return Bytes(out.begin(), out.end());
}

// JPEG is lossy, so colours are compared channel by channel with some slack; alpha is not looked
// at.
bool Near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Little-endian, lowest byte first: 30000 = 0x7530 is stored as 30 75 00 00. The caller must leave
// four bytes from at onward, as nothing checks the range.
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 2 x 2 24-bit packed DIB: bottom row red, green; top row blue, white.
Bytes PackedDib()
{
    // A 40-byte header and two rows; each row is 2 * 3 = 6 bytes of pixels padded to 8.
    Bytes b(40 + 2 * 8, 0);
    Put32(b, 0, kDIBInfoHeaderSize);
    Put32(b, 4, 2);
    Put32(b, 8, 2);
    b[12] = 1;
    b[14] = 24;
    const std::uint8_t rows[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    std::copy(std::begin(rows), std::end(rows), b.begin() + 40);
    return b;
}

// The same picture stored top-down: a negative height, the top row first.
Bytes TopDownDib()
{
    Bytes b = PackedDib();
    Put32(b, 8, static_cast<std::uint32_t>(-2));
    // Both rows are swapped whole, padding included, so the pixels stand in the order the negative
    // height declares.
    std::swap_ranges(b.begin() + 40, b.begin() + 48, b.begin() + 48);
    return b;
}

Bytes BmpFile(const Bytes& dib)
{
    Bytes b(14 + dib.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    // The pixels start right after the 14-byte file header and the 40-byte info header, which
    // holds only because these DIBs have no colour table.
    Put32(b, 10, 14 + 40);
    std::copy(dib.begin(), dib.end(), b.begin() + 14);
    return b;
}

TEST_F(ToolkitTest, JpegRoundTripIsBaseline)
{
    const Bytes jpeg = EncodeJPEG(Halves());
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    bool baseline = false, progressive = false;
    // FF C0 marks a baseline frame and FF C2 a progressive one. Within coded pixel data an FF byte
    // is followed by 00 or a restart marker, so scanning there cannot find a false match.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        baseline |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0;
        progressive |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2;
    }
    EXPECT_TRUE(baseline);
    EXPECT_FALSE(progressive);
    const QImage image = DecodeImageFile(jpeg.data(), jpeg.size(), ImageFileType::JPEG);
    ASSERT_EQ(image.size(), QSize(32, 16));
    // Both samples lie well away from the seam at x = 16, where compression blends red and blue.
    EXPECT_TRUE(Near(image.pixel(2, 8), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(image.pixel(29, 8), qRgb(0, 0, 255)));
}

TEST_F(ToolkitTest, TiffAndBmpDecodeExactly)
{
    const QImage halves = Halves(6, 3);
    const Bytes tiff = Written(halves, "tiff");
    // QImage equality compares the format as well as the pixels, so the decoder has to return
    // Format_RGB32.
    EXPECT_EQ(DecodeImageFile(tiff.data(), tiff.size(), ImageFileType::TIFF), halves);

    const Bytes dib = PackedDib();
    const Bytes bmp = BmpFile(dib);
    const Bytes topDownDib = TopDownDib();
    const Bytes topDownBmp = BmpFile(topDownDib);
    // The BMP type takes a whole file or a bare packed DIB, and both row orders must give the same
    // upright picture, red at the bottom left.
    for (const Bytes* bytes : {&bmp, &dib, &topDownBmp, &topDownDib}) {
        const QImage image = DecodeImageFile(bytes->data(), bytes->size(), ImageFileType::BMP);
        ASSERT_EQ(image.size(), QSize(2, 2));
        EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
        EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
    }
}

TEST_F(ToolkitTest, MalformedFileImagesAreNoPictureAndLogNothing)
{
    const Bytes jpeg = EncodeJPEG(Halves());
    const Bytes tiff = Written(Halves(), "tiff");
    Bytes hugeBmp = BmpFile(PackedDib());
    Put32(hugeBmp, 14 + 4, 30000);  // 30000 x 30000 declared in a few bytes
    Put32(hugeBmp, 14 + 8, 30000);
    Bytes wideBmp = BmpFile(PackedDib());
    Put32(wideBmp, 14 + 4, 100000);
    Bytes corruptJpeg = jpeg;
    // The first 20 bytes stay intact, so the data still starts like a JPEG and the damage is met
    // further in.
    for (std::size_t i = 20; i < corruptJpeg.size(); i += 7)
        corruptJpeg[i] ^= 0xFF;

    struct Case {
        const char* what;
        Bytes bytes;
        ImageFileType type;
    } cases[] = {
        {"half a JPEG", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), ImageFileType::JPEG},
        {"corrupt JPEG", corruptJpeg, ImageFileType::JPEG},
        {"text as JPEG", Bytes(40, 'x'), ImageFileType::JPEG},
        {"half a TIFF", Bytes(tiff.begin(), tiff.begin() + tiff.size() / 2), ImageFileType::TIFF},
        {"text as TIFF", Bytes(40, 'x'), ImageFileType::TIFF},
        {"huge BMP", hugeBmp, ImageFileType::BMP},
        {"BMP wider than the limit", wideBmp, ImageFileType::BMP},
        {"BMP header only", Bytes(hugeBmp.begin(), hugeBmp.begin() + 20), ImageFileType::BMP},
        {"JPEG read as BMP", jpeg, ImageFileType::BMP},
        {"no type", jpeg, ImageFileType::None},
        {"empty", Bytes(), ImageFileType::JPEG},
    };

    {
        // Messages from earlier tests must not count here.
        const std::lock_guard lock(g_logLock);
        g_log.clear();
    }
    // libtiff writes to stderr on its own: catch the descriptor as well.
    std::fflush(stderr);
    // mkstemp writes the chosen name into this array, so it cannot be a string literal.
    char path[] = "/tmp/toolkit_stderr_XXXXXX";
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    // The real stderr is kept in a second descriptor, because dup2 closes descriptor 2 before
    // pointing it at the file.
    const int savedStderr = dup(2);
    dup2(capture, 2);
    // EXPECT and not ASSERT: leaving the test here would keep stderr redirected for the tests that
    // follow.
    for (const Case& c : cases)
        EXPECT_TRUE(DecodeImageFile(c.bytes.data(), c.bytes.size(), c.type).isNull()) << c.what;
    // Text still buffered must reach the capture file before descriptor 2 is switched back.
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    // The end offset is the number of bytes written, so 0 means silence.
    const off_t written = lseek(capture, 0, SEEK_END);
    close(capture);
    unlink(path);
    EXPECT_EQ(written, 0);
    auto logged = [] {
        const std::lock_guard lock(g_logLock);
        return g_log;
    };
    // The streamed part is evaluated only on failure, so front() is not called on an empty log.
    EXPECT_TRUE(logged().empty()) << logged().front();
    qWarning("not a decoder message");  // other messages still reach the program's handler
    EXPECT_EQ(logged().size(), 1u);
}

// Besides the sides, the total area is limited: 8000 by 8000, 64 million pixels, passes, while
// 32767 by 32767, over a thousand million, does not.
TEST_F(ToolkitTest, PictureSizeLimits)
{
    EXPECT_TRUE(PictureSizeAllowed(1, 1));
    EXPECT_TRUE(PictureSizeAllowed(8000, 8000));
    EXPECT_FALSE(PictureSizeAllowed(0, 5));
    EXPECT_FALSE(PictureSizeAllowed(5, -1));
    EXPECT_FALSE(PictureSizeAllowed(32768, 1));
    EXPECT_FALSE(PictureSizeAllowed(32767, 32767));
}

TEST_F(ToolkitTest, ProcessorCropsAndHandsOverCanonicalDIBs)
{
    TImagXPr processor;
    const Bytes dib = PackedDib();
    ASSERT_TRUE(processor.AttachDIB(dib.data(), dib.size()));
    ASSERT_TRUE(processor.Crop(1, 0, 1, 2));  // the right column, rows from the top: white over green
    std::size_t size = 0;
    const DIBPtr out = processor.GetDIB(&size);
    ASSERT_TRUE(out);
    EXPECT_EQ(size, PackedDIBSize(1, 2, 24));
    const BITMAPINFOHEADER header = ReadDIBHeader(out.get());
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 1);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(header.biBitCount, 24);
    // One pixel of three bytes is padded to four, so the upper row starts at index 4.
    const std::uint8_t* pixels = DIBPixelData(out.get());
    EXPECT_EQ(pixels[0], 0);  // bottom row first: green (blue, green, red)
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[4], 255);  // then white
    EXPECT_EQ(pixels[6], 255);

    // The picture is only 1 by 2 by now. A crop that misses it fails and also drops the picture,
    // so GetDIB gives null.
    EXPECT_FALSE(processor.Crop(5, 5, 3, 3));  // outside: nothing left
    EXPECT_FALSE(processor.HasPicture());
    EXPECT_EQ(processor.GetDIB(), nullptr);

    // One missing byte is enough for AttachDIB to refuse the data.
    const Bytes shortDib(dib.begin(), dib.end() - 1);
    EXPECT_FALSE(processor.AttachDIB(shortDib.data(), shortDib.size()));
    EXPECT_FALSE(processor.HasPicture());
}

TEST_F(ToolkitTest, ProcessorSavesJpegOfTheTypeSet)
{
    TImagXPr processor;
    const Bytes jpeg = EncodeJPEG(Halves());
    ASSERT_TRUE(processor.LoadJPEG(jpeg.data(), jpeg.size()));
    // Loading a JPEG does not choose the format for saving; SetFileType has to be called first.
    EXPECT_FALSE(processor.SaveFileImage());  // no file type set
    processor.SetFileType(ImageFileType::JPEG);
    ASSERT_TRUE(processor.SaveFileImage());
    // This copy outlives ReleaseSavedFileImage, which empties the processor's own bytes.
    const Bytes saved = processor.savedFileImage();
    EXPECT_EQ(DecodeImageFile(saved.data(), saved.size(), ImageFileType::JPEG).size(), QSize(32, 16));
    processor.ReleaseSavedFileImage();
    EXPECT_TRUE(processor.savedFileImage().empty());

    // LoadFileImage takes no type argument, so the type set here decides how the bytes are read.
    processor.SetFileType(ImageFileType::PCX);
    Bytes pcx(128, 0);
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[65] = 1;
    pcx[66] = 1;
    // The data follows the 128-byte header. In PCX run-length coding a byte below 0xC0 is a pixel
    // value and not a run count, so 42 stands for one pixel, which comes out as grey.
    pcx.push_back(42);
    ASSERT_TRUE(processor.LoadFileImage(pcx.data(), pcx.size()));
    EXPECT_EQ(processor.picture().pixel(0, 0), qRgb(42, 42, 42));
    // Reset clears the file type together with the picture.
    processor.Reset();
    EXPECT_FALSE(processor.HasPicture());
    EXPECT_EQ(processor.fileType(), ImageFileType::None);
}

}  // namespace
