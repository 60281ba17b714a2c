// Tests of the image toolkit: JPEG and TIFF file images written with Qt here, TIFF files in every layout written
// by libtiff, BMP files and packed DIBs as byte arrays, malformed inputs that give no picture and no log output,
// and the processor's attach, crop, DIB output and JPEG save.
#include "raziri/image_toolkit.h"
#include "tiff_writer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Guards g_log: Qt calls the message handler on whichever thread logs, and one test decodes on two
// threads.
std::mutex g_logLock;
std::vector<std::string> g_log;
// The handler that was installed before RecordingHandler; it gets each message after recording and
// is put back when the suite ends.
QtMessageHandler g_nextHandler = nullptr;

// Records the message, then passes it on after the inner block has released the lock. The mutex is
// not recursive, so a next handler that logged something itself would deadlock if it were called
// with the lock held.
void RecordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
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
        // Qt allows one application object per program, so one that already exists is used. argc,
        // argv and the application are static because Qt keeps references to the arguments for as
        // long as the application lives.
        if (!QGuiApplication::instance()) {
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
    // With the default 32 x 16 the colours meet at x = 16, a border of JPEG's 8 x 8 blocks, and
    // the JPEG test samples columns 2 and 29, well away from it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

// Encodes in memory with Qt's own writer, so these inputs do not depend on the toolkit. A failed
// write is reported as a test failure, but the function still returns whatever bytes there are.
Bytes Written(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return Bytes(out.begin(), out.end());
}

// Compares channel by channel and ignores alpha; JPEG is lossy, so exact equality cannot be
// expected of its pixels.
bool Near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Writes v lowest byte first, the order of BMP and little-endian TIFF fields: 30000 (0x7530)
// becomes 30 75 00 00 in hex. The vector must already hold the four bytes from at on.
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 2 x 2 24-bit packed DIB: bottom row red, green; top row blue, white.
Bytes PackedDib()
{
    // Two pixels take 6 bytes, and rows are padded to a multiple of four, hence 8 bytes a row
    // after the 40-byte header. Header fields not set below stay 0, which for the compression
    // field means uncompressed.
    Bytes b(40 + 2 * 8, 0);
    Put32(b, 0, kDIBInfoHeaderSize);
    Put32(b, 4, 2);
    Put32(b, 8, 2);
    b[12] = 1;
    b[14] = 24;
    // Each pixel is stored blue, green, red, so 0, 0, 255 is red; the two zeros after every second
    // pixel are the row's padding.
    const std::uint8_t rows[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    std::copy(std::begin(rows), std::end(rows), b.begin() + 40);
    return b;
}

// The same picture stored top-down: a negative height, the top row first.
Bytes TopDownDib()
{
    Bytes b = PackedDib();
    // The height is a signed field: -2 is stored as 0xFFFFFFFE. The rows have to be swapped as
    // well, or the picture would come out upside down.
    Put32(b, 8, static_cast<std::uint32_t>(-2));
    std::swap_ranges(b.begin() + 40, b.begin() + 48, b.begin() + 48);
    return b;
}

// Puts the 14-byte file header before the DIB: the signature, the whole file's size at offset 2
// and the offset of the pixels at 10. That offset, 54, is right only for a DIB with a 40-byte
// header and no palette.
Bytes BmpFile(const Bytes& dib)
{
    Bytes b(14 + dib.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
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
    // FF C0 starts a baseline frame and FF C2 a progressive one. Scanning all byte pairs works on
    // the compressed data too, since an FF there is followed by a stuffed 00 or a restart marker.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        baseline |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0;
        progressive |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2;
    }
    EXPECT_TRUE(baseline);
    EXPECT_FALSE(progressive);
    const QImage image = DecodeImageFile(jpeg.data(), jpeg.size(), ImageFileType::JPEG);
    ASSERT_EQ(image.size(), QSize(32, 16));
    EXPECT_TRUE(Near(image.pixel(2, 8), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(image.pixel(29, 8), qRgb(0, 0, 255)));
}

TEST_F(ToolkitTest, TiffAndBmpDecodeExactly)
{
    const QImage halves = Halves(6, 3);
    const Bytes tiff = Written(halves, "tiff");
    // QImage's equality covers size and format as well as pixels, so the decoder has to return
    // Format_RGB32, as Halves does.
    EXPECT_EQ(DecodeImageFile(tiff.data(), tiff.size(), ImageFileType::TIFF), halves);

    const Bytes dib = PackedDib();
    const Bytes bmp = BmpFile(dib);
    const Bytes topDownDib = TopDownDib();
    const Bytes topDownBmp = BmpFile(topDownDib);
    // The BMP type takes a whole file or a bare packed DIB, in either row order; all four must
    // give the same picture, with y = 0 as the top row.
    for (const Bytes* bytes : {&bmp, &dib, &topDownBmp, &topDownDib}) {
        const QImage image = DecodeImageFile(bytes->data(), bytes->size(), ImageFileType::BMP);
        ASSERT_EQ(image.size(), QSize(2, 2));
        EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
        EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
    }
}

// The source pictures of the TIFF files: every pixel different from its neighbours.
QRgb SourceColour(int x, int y)
{
    return qRgb((x * 53 + y * 7) & 255, (x * 11 + y * 67) & 255, (x * 29 + y * 31 + 100) & 255);
}

// Every s other than 0 and 1 gives blue, so sample functions with a fourth sample must deal with s
// == 3 before they call this.
int Channel(QRgb colour, int s)
{
    return s == 0 ? qRed(colour) : s == 1 ? qGreen(colour) : qBlue(colour);
}

// An 8-bit value at 16 bits, with low bits that differ from the high ones (a reader that takes the
// wrong byte shows), rounding back to the same 8-bit value.
std::uint32_t Wide(int value, int x, int y, int s)
{
    // Multiplying by 257 repeats the byte in both halves, and the offset runs from -100 to 99,
    // less than half of 257. For value 10 at x = y = s = 0 the result is 2570 - 100 = 2470:
    // rounding 2470 / 257 gives 10 again, while its high byte alone is 9. The clamp matters at
    // values near 0 and 255.
    return static_cast<std::uint32_t>(std::clamp(value * 257 + (x + 3 * y + 17 * s) % 200 - 100, 0, 65535));
}

std::uint32_t Grey(int x, int y)
{
    return static_cast<std::uint32_t>((x * 13 + y * 29) & 255);
}

// The palette's colour n of count.
QRgb PaletteColour(int n, int count)
{
    // count must be at least 2 because of the division. 97 is odd, so the reds of up to 256
    // entries all differ and a wrong index shows. Colour 1 of 16 is (97, 101, 238).
    return qRgb((n * 97) % 256, (n * 41 + 60) % 256, 255 - n * 255 / (count - 1));
}

TiffLayout Palette(int bits)
{
    TiffLayout layout;
    layout.photometric = PHOTOMETRIC_PALETTE;
    layout.samplesPerPixel = 1;
    layout.bitsPerSample = static_cast<std::uint16_t>(bits);
    const int count = 1 << bits;
    // A TIFF colour map holds all reds, then all greens, then all blues, as 16-bit values. With 4
    // bits there are 48 entries, and the green of colour 3 is at 16 + 3 = 19. The factor 257
    // stretches 0..255 to 0..65535.
    layout.colourMap.resize(3 * static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n)
        for (int s = 0; s < 3; ++s)
            layout.colourMap[static_cast<std::size_t>(s * count + n)] =
                static_cast<std::uint16_t>(Channel(PaletteColour(n, count), s) * 257);
    return layout;
}

// One layout to test: samples gives the raw value stored for sample s of a pixel, expected the
// colour that the decoder must make of it.
struct TiffCase {
    const char* what;
    TiffLayout layout;
    TiffSamples samples;
    std::function<QRgb(int x, int y)> expected;
    int width = 23;  // odd sizes: a partial last strip, bits that end inside a byte
    int height = 19;
};

// Works on its own copy, so the base layout stays as it was and calls can be nested to combine
// changes.
TiffLayout With(TiffLayout layout, const std::function<void(TiffLayout&)>& change)
{
    change(layout);
    return layout;
}

std::vector<TiffCase> TiffCases()
{
    const TiffLayout rgb8;
    const TiffLayout rgb16 = With(rgb8, [](TiffLayout& l) { l.bitsPerSample = 16; });
    const auto inPlanes = [](TiffLayout& l) { l.planar = PLANARCONFIG_SEPARATE; };
    const TiffLayout planes = With(rgb8, inPlanes);
    const TiffLayout planes16 = With(rgb16, inPlanes);
    const auto deflated = [](TiffLayout& l) { l.compression = COMPRESSION_ADOBE_DEFLATE; };
    const TiffLayout lzw = With(rgb8, [](TiffLayout& l) { l.compression = COMPRESSION_LZW; });
    // Horizontal prediction stores differences between neighbouring pixels and needs a codec that
    // supports it, so it is combined only with LZW and Deflate here.
    const auto predicted = [](TiffLayout& l) { l.predictor = PREDICTOR_HORIZONTAL; };
    // TIFF tile sides must be multiples of 16. A 10 x 7 picture fills part of one tile; 40 x 37
    // needs 3 x 3 tiles, the last column and row partly filled.
    const auto tiled = [](TiffLayout& l) { l.tileSide = 16; };
    const TiffLayout minIsBlack = With(rgb8, [](TiffLayout& l) {
        l.photometric = PHOTOMETRIC_MINISBLACK;
        l.samplesPerPixel = 1;
    });
    const TiffLayout minIsWhite = With(minIsBlack, [](TiffLayout& l) { l.photometric = PHOTOMETRIC_MINISWHITE; });
    const TiffSamples colour = [](int x, int y, int s) {
        return static_cast<std::uint32_t>(Channel(SourceColour(x, y), s));
    };
    const TiffSamples wide = [](int x, int y, int s) { return Wide(Channel(SourceColour(x, y), s), x, y, s); };
    const auto source = [](int x, int y) { return SourceColour(x, y); };
    // The cases outlive this function, so their functions capture this helper by value; a
    // reference would dangle once the list is returned.
    const auto grey = [](int value) { return qRgb(value, value, value); };
    // A const int with a constant initialiser, so the lambdas below can use it without capturing
    // it.
    const int paletteCount = 256;
    return {
        {"RGB, 8 bits, one plane", rgb8, colour, source},
        {"RGB, 8 bits, separate planes", planes, colour, source},
        {"RGB, 16 bits, one plane", rgb16, wide, source},
        {"RGB, 16 bits, separate planes", planes16, wide, source},
        {"RGB, 16 bits, big-endian", With(rgb16, [](TiffLayout& l) { l.bigEndian = true; }), wide, source},
        {"CMYK, 8 bits",
         With(rgb8,
              [](TiffLayout& l) {
                  l.photometric = PHOTOMETRIC_SEPARATED;
                  l.samplesPerPixel = 4;
              }),
         [](int x, int y, int s) {
             // Full black ink on every seventh column; elsewhere the inks are the colour's complement.
             const bool black = x % 7 == 0;
             // Without black ink a red of 200 is stored as cyan 55 and comes back as 255 - 55 =
             // 200. Full black must win over whatever the other three inks hold.
             return static_cast<std::uint32_t>(s == 3 ? (black ? 255 : 0) : 255 - Channel(SourceColour(x, y), s));
         },
         [](int x, int y) { return x % 7 == 0 ? qRgb(0, 0, 0) : SourceColour(x, y); }},
        {"tiled, smaller than one tile", With(rgb8, tiled), colour, source, 10, 7},
        {"tiled, larger than a tile", With(rgb8, tiled), colour, source, 40, 37},
        {"tiled, 16 bits in separate planes", With(planes16, tiled), wide, source, 40, 37},
        {"palette, 8 bits", Palette(8),
         [](int x, int y, int) { return static_cast<std::uint32_t>((x * 7 + y * 13) % paletteCount); },
         [](int x, int y) { return PaletteColour((x * 7 + y * 13) % paletteCount, paletteCount); }},
        {"palette, 4 bits", Palette(4), [](int x, int y, int) { return static_cast<std::uint32_t>((x + 2 * y) % 16); },
         [](int x, int y) { return PaletteColour((x + 2 * y) % 16, 16); }},
        {"grey, min-is-black", minIsBlack, [](int x, int y, int) { return Grey(x, y); },
         [grey](int x, int y) { return grey(static_cast<int>(Grey(x, y))); }},
        {"grey, min-is-white", minIsWhite, [](int x, int y, int) { return Grey(x, y); },
         [grey](int x, int y) { return grey(255 - static_cast<int>(Grey(x, y))); }},
        {"bilevel, min-is-white", With(minIsWhite, [](TiffLayout& l) { l.bitsPerSample = 1; }),
         [](int x, int y, int) { return static_cast<std::uint32_t>((x + y) % 3 == 0); },
         [grey](int x, int y) { return grey((x + y) % 3 == 0 ? 0 : 255); }},
        {"LZW", lzw, colour, source},
        {"LZW with the predictor", With(lzw, predicted), colour, source},
        {"Deflate", With(rgb8, deflated), colour, source},
        {"Deflate with the predictor, 16 bits in separate planes", With(With(planes16, deflated), predicted), wide,
         source},
        {"RGB with alpha, shown on white",
         With(rgb8,
              [](TiffLayout& l) {
                  l.samplesPerPixel = 4;
                  l.extraSamples = {EXTRASAMPLE_UNASSALPHA};
              }),
         [](int x, int y, int s) {
             // Transparent pixels still store their source colour, so a reader that ignores alpha
             // fails on every fourth column. Only alpha 0 and 255 occur, which keeps the expected
             // colours free of blending and rounding.
             return static_cast<std::uint32_t>(s == 3 ? (x % 4 == 0 ? 0 : 255) : Channel(SourceColour(x, y), s));
         },
         [](int x, int y) { return x % 4 == 0 ? qRgb(255, 255, 255) : SourceColour(x, y); }},
    };
}

TEST_F(ToolkitTest, TiffInEveryLayoutDecodesPixelForPixel)
{
    for (const TiffCase& c : TiffCases()) {
        SCOPED_TRACE(c.what);
        const Bytes tiff = WriteTiff(c.width, c.height, c.layout, c.samples);
        ASSERT_FALSE(tiff.empty()) << "libtiff wrote it";
        const QImage image = DecodeImageFile(tiff.data(), tiff.size(), ImageFileType::TIFF);
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        // A wrong size has been reported by now; the pixel loop would read outside the picture, so
        // go on to the next layout.
        if (image.size() != QSize(c.width, c.height))
            continue;
        // The counter rises only on a mismatch, so the first wrong pixel is printed and the rest
        // are just counted. The comparison includes alpha, which qRgb sets to 255.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (image.pixel(x, y) != c.expected(x, y) && wrong++ == 0)
                    ADD_FAILURE() << "first wrong pixel (" << x << ", " << y << "): " << std::hex << image.pixel(x, y)
                                  << " for " << c.expected(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

// A TIFF that libtiff reads only in part: four 16-bit inks.
Bytes Cmyk16Tiff()
{
    TiffLayout layout;
    layout.photometric = PHOTOMETRIC_SEPARATED;
    layout.samplesPerPixel = 4;
    layout.bitsPerSample = 16;
    // The largest sample is 7 * 4000 + 3 = 28003, which fits in 16 bits.
    return WriteTiff(8, 8, layout, [](int x, int, int s) { return static_cast<std::uint32_t>(x * 4000 + s); });
}

// The file with the value of its first directory's entry for tag replaced (a SHORT or LONG value).
Bytes WithTagValue(Bytes tiff, std::uint16_t tag, std::uint32_t value)
{
    // Reads little-endian values only, so the file must have been written in that byte order.
    const auto get16 = [&tiff](std::size_t at) { return static_cast<std::uint16_t>(tiff[at] | tiff[at + 1] << 8); };
    // Bytes 4 to 7 of the header hold the first directory's offset. The top byte is widened before
    // the shift so that it cannot run into an int's sign bit.
    const std::size_t directory = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | static_cast<std::size_t>(tiff[7]) << 24;
    // The directory is a 16-bit entry count followed by 12-byte entries: tag at 0, type at 2,
    // value at 8. For a directory at 8 the entries start at 10, 22, 34. A SHORT uses only the
    // first two value bytes, so the others are cleared. Without a matching tag the file is
    // returned unchanged.
    for (std::size_t entry = directory + 2; entry < directory + 2 + 12u * get16(directory); entry += 12)
        if (get16(entry) == tag)
            Put32(tiff, entry + 8, get16(entry + 2) == TIFF_SHORT ? value & 0xFFFF : value);
    return tiff;
}

TEST_F(ToolkitTest, TiffDecodesOnSeveralThreadsAtOnceEachWithItsOwnErrors)
{
    const Bytes good = WriteTiff(23, 19, TiffLayout{}, [](int x, int y, int s) {
        return static_cast<std::uint32_t>(Channel(SourceColour(x, y), s));
    });
    const Bytes bad = Cmyk16Tiff();
    int goodDecoded = 0;
    int badDecoded = 0;
    // Each counter is changed by one thread only, and badDecoded is read after the join, so
    // neither needs a lock.
    std::thread failing([&] {
        for (int i = 0; i < 50; ++i)
            badDecoded += !DecodeImageFile(bad.data(), bad.size(), ImageFileType::TIFF).isNull();
    });
    // One pixel is enough to tell a decoded picture from a failed one, which has no pixel (5, 6)
    // to match.
    for (int i = 0; i < 50; ++i)
        goodDecoded += DecodeImageFile(good.data(), good.size(), ImageFileType::TIFF).pixel(5, 6) == SourceColour(5, 6);
    failing.join();
    EXPECT_EQ(goodDecoded, 50) << "another decode's error fails no other";
    EXPECT_EQ(badDecoded, 0);
}

TEST_F(ToolkitTest, MalformedFileImagesAreNoPictureAndLogNothing)
{
    const Bytes jpeg = EncodeJPEG(Halves());
    const Bytes tiff = Written(Halves(), "tiff");
    // The offsets below step over the 14-byte file header to the DIB's width at 4 and height at 8.
    Bytes hugeBmp = BmpFile(PackedDib());
    Put32(hugeBmp, 14 + 4, 30000);  // 30000 x 30000 declared in a few bytes
    Put32(hugeBmp, 14 + 8, 30000);
    Bytes wideBmp = BmpFile(PackedDib());
    // The picture is now 100000 x 2: few pixels in all, but one side far too long.
    Put32(wideBmp, 14 + 4, 100000);
    Bytes corruptJpeg = jpeg;
    // Starting at 20 leaves the opening bytes intact, so the data still begins like a JPEG; the
    // XOR flips every bit and so changes each byte it touches.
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
        {"TIFF of 16-bit inks", Cmyk16Tiff(), ImageFileType::TIFF},
        {"TIFF larger than the limit",
         WithTagValue(WithTagValue(tiff, TIFFTAG_IMAGEWIDTH, 30000), TIFFTAG_IMAGELENGTH, 30000), ImageFileType::TIFF},
        {"huge BMP", hugeBmp, ImageFileType::BMP},
        {"BMP wider than the limit", wideBmp, ImageFileType::BMP},
        {"BMP header only", Bytes(hugeBmp.begin(), hugeBmp.begin() + 20), ImageFileType::BMP},
        {"JPEG read as BMP", jpeg, ImageFileType::BMP},
        {"no type", jpeg, ImageFileType::None},
        {"empty", Bytes(), ImageFileType::JPEG},
    };

    {
        // Drops what earlier tests logged, so that only messages from the decodes below count.
        const std::lock_guard lock(g_logLock);
        g_log.clear();
    }
    // libtiff writes to stderr on its own: catch the descriptor as well.
    std::fflush(stderr);
    // mkstemp writes the final name over the X's, so this must be a writable array. Its result is
    // checked before stderr is redirected, so a failure there leaves stderr alone.
    char path[] = "/tmp/toolkit_stderr_XXXXXX";
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    const int savedStderr = dup(2);
    dup2(capture, 2);
    // EXPECT and not ASSERT: an early return from here would leave stderr pointing at the
    // temporary file.
    for (const Case& c : cases)
        EXPECT_TRUE(DecodeImageFile(c.bytes.data(), c.bytes.size(), c.type).isNull()) << c.what;
    // Flushed before descriptor 2 is restored, so text still buffered lands in the captured file
    // and is counted.
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    // The file was created empty, so its end position is the number of bytes written to stderr.
    const off_t written = lseek(capture, 0, SEEK_END);
    close(capture);
    unlink(path);
    EXPECT_EQ(written, 0);
    // Returns a copy made under the lock, so the checks below never read g_log while a handler may
    // be adding to it.
    auto logged = [] {
        const std::lock_guard lock(g_logLock);
        return g_log;
    };
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(logged().empty()) << logged().front();
    qWarning("not a decoder message");  // other messages still reach the program's handler
    EXPECT_EQ(logged().size(), 1u);
}

TEST_F(ToolkitTest, PictureSizeLimits)
{
    EXPECT_TRUE(PictureSizeAllowed(1, 1));
    EXPECT_TRUE(PictureSizeAllowed(8000, 8000));
    EXPECT_FALSE(PictureSizeAllowed(0, 5));
    EXPECT_FALSE(PictureSizeAllowed(5, -1));
    EXPECT_FALSE(PictureSizeAllowed(32768, 1));
    // Each side is below the refused 32768, but the area is over a billion pixels; 8000 x 8000, 64
    // million, is still allowed above.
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
    // A row of one 24-bit pixel is 3 bytes padded to 4, so the upper row starts at index 4.
    const std::uint8_t* pixels = DIBPixelData(out.get());
    EXPECT_EQ(pixels[0], 0);  // bottom row first: green (blue, green, red)
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[4], 255);  // then white
    EXPECT_EQ(pixels[6], 255);

    // The picture is only 1 x 2 by now. A crop that leaves nothing returns false and also drops
    // the picture, so GetDIB then gives null.
    EXPECT_FALSE(processor.Crop(5, 5, 3, 3));  // outside: nothing left
    EXPECT_FALSE(processor.HasPicture());
    EXPECT_EQ(processor.GetDIB(), nullptr);

    // The byte cut off is only padding of the last stored row, yet the DIB is refused: the full
    // padded size is required.
    const Bytes shortDib(dib.begin(), dib.end() - 1);
    EXPECT_FALSE(processor.AttachDIB(shortDib.data(), shortDib.size()));
    EXPECT_FALSE(processor.HasPicture());
}

TEST_F(ToolkitTest, ProcessorSavesJpegOfTheTypeSet)
{
    TImagXPr processor;
    const Bytes jpeg = EncodeJPEG(Halves());
    ASSERT_TRUE(processor.LoadJPEG(jpeg.data(), jpeg.size()));
    // Loading a JPEG does not choose the type to save as; SetFileType must come first.
    EXPECT_FALSE(processor.SaveFileImage());  // no file type set
    processor.SetFileType(ImageFileType::JPEG);
    ASSERT_TRUE(processor.SaveFileImage());
    // A copy, so it stays usable after the processor releases its own buffer.
    const Bytes saved = processor.savedFileImage();
    EXPECT_EQ(DecodeImageFile(saved.data(), saved.size(), ImageFileType::JPEG).size(), QSize(32, 16));
    processor.ReleaseSavedFileImage();
    EXPECT_TRUE(processor.savedFileImage().empty());

    processor.SetFileType(ImageFileType::PCX);
    // A 128-byte PCX header: signature, version, run-length encoding, 8 bits per pixel, then one
    // plane and one byte per line at 65 and 66. The window's corners stay 0, and as they are
    // inclusive the picture is 1 x 1.
    Bytes pcx(128, 0);
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[65] = 1;
    pcx[66] = 1;
    // Values below 0xC0 are literal pixels in PCX run-length data, so 42 is one pixel. The file
    // has no palette, and the value is expected back as a grey level.
    pcx.push_back(42);
    ASSERT_TRUE(processor.LoadFileImage(pcx.data(), pcx.size()));
    EXPECT_EQ(processor.picture().pixel(0, 0), qRgb(42, 42, 42));
    // Reset clears the chosen file type along with the picture, so a type has to be set again
    // before the next save.
    processor.Reset();
    EXPECT_FALSE(processor.HasPicture());
    EXPECT_EQ(processor.fileType(), ImageFileType::None);
}

}  // namespace
