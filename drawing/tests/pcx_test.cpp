// Tests of the PCX decoder on byte arrays made here: every depth and plane layout, runs that cross a line, the
// palettes, and malformed files that must give no picture.
#include "raziri/image_toolkit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaults describe a valid 1 x 1 picture of 8 bits in one plane, run-length encoded, so a
// test sets just the fields it is about and Pcx() turns them into bytes.
struct PcxHeader {
    int width = 1, height = 1;
    std::uint8_t bits = 8, planes = 1;
    int bytesPerLine = 0;  // 0: the least the width needs
    std::uint8_t encoding = 1, version = 5;
    std::vector<QRgb> palette;  // up to 16 header colours
};

// Writes the 128 header bytes and appends data as given. The caller does its own run-length
// encoding, and no value is checked, which lets the malformed cases pass a depth of 3 bits or too
// short a line.
Bytes Pcx(const PcxHeader& h, const Bytes& data)
{
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = h.version;
    b[2] = h.encoding;
    b[3] = h.bits;
    // Bytes of one line in one plane, rounded up: 3 pixels of 4 bits give (12 + 7) / 8 = 2.
    const int bpl = h.bytesPerLine ? h.bytesPerLine : (h.width * h.bits + 7) / 8;
    // Low byte first, so 32767 (0x7FFF) is stored as FF 7F.
    auto put16 = [&](std::size_t at, int v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(4, 0);
    put16(6, 0);
    // The right and bottom edges are inclusive: with the left edge at 0, a width of 8 is stored as
    // 7.
    put16(8, h.width - 1);
    put16(10, h.height - 1);
    // Entry 15 ends at byte 63. A palette of more than 16 colours would run into the fields that
    // follow.
    for (std::size_t i = 0; i < h.palette.size(); ++i) {
        b[16 + 3 * i] = static_cast<std::uint8_t>(qRed(h.palette[i]));
        b[17 + 3 * i] = static_cast<std::uint8_t>(qGreen(h.palette[i]));
        b[18 + 3 * i] = static_cast<std::uint8_t>(qBlue(h.palette[i]));
    }
    b[65] = h.planes;
    put16(66, bpl);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

QImage Decode(const Bytes& b)
{
    return DecodePCX(b.data(), b.size());
}

// The colours differ in every channel, so a wrong index shows up as a wrong colour.
const std::vector<QRgb> kFour = {qRgb(1, 1, 1), qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90)};

TEST(PcxDecoder, OneBitTakesTheHeadersFirstTwoColoursOrBlackAndWhite)
{
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const QRgb light = qRgb(153, 153, 153), dark = qRgb(102, 102, 102);
    const struct {
        const char* what;
        std::uint8_t version;
        std::vector<QRgb> palette;
        QRgb zero, one;
    } cases[] = {
        {"two greys", 5, {light, dark, qRgb(1, 2, 3)}, light, dark},
        {"an empty palette", 5, {}, black, white},
        {"no two distinct colours", 5, {light, light}, black, white},
        {"a version without a palette", 3, {light, dark}, black, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PcxHeader h;
        h.width = 8;
        h.height = 2;
        h.bits = 1;
        h.version = c.version;
        h.palette = c.palette;
        // One byte per line: the first line decodes to 0xF0, ones on the left, the second to 0x0F,
        // ones on the right. A byte with its two top bits set is a run count, hence 0xC1 before
        // 0xF0.
        const QImage image = Decode(Pcx(h, {0xC1, 0xF0, 0x0F}));  // 0xF0 needs a run of one; 0x0F is a literal
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(8, 2));
        EXPECT_EQ(image.pixel(0, 0), c.one);
        EXPECT_EQ(image.pixel(4, 0), c.zero);
        EXPECT_EQ(image.pixel(0, 1), c.zero);
        EXPECT_EQ(image.pixel(7, 1), c.one);
    }
}

TEST(PcxDecoder, PackedIndexedDepthsUseTheHeaderPalette)
{
    PcxHeader two;
    two.width = 4;
    two.bits = 2;
    two.palette = kFour;
    // 0x1B is 00 01 10 11 in binary, and the leftmost pixel sits in the highest bits.
    QImage image = Decode(Pcx(two, {0x1B}));  // indices 0 1 2 3
    ASSERT_FALSE(image.isNull());
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(image.pixel(x, 0), kFour[x]) << x;

    PcxHeader four;
    four.width = 3;
    four.bits = 4;
    four.palette = kFour;
    // Three pixels need one and a half bytes, so the last nibble is padding.
    image = Decode(Pcx(four, {0x32, 0x10}));  // indices 3 2 1
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), kFour[3]);
    EXPECT_EQ(image.pixel(1, 0), kFour[2]);
    EXPECT_EQ(image.pixel(2, 0), kFour[1]);

    // Version 3 files carry no palette: the default EGA colours apply.
    four.version = 3;
    // The nibbles are 15, 0 and 0. The header still holds kFour, whose entry 0 is (1, 1, 1), so a
    // decoder that read it here would miss the black expected below.
    image = Decode(Pcx(four, {0xC1, 0xF0, 0x00}));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(PcxDecoder, FourPlaneEgaCombinesOneBitPerPlane)
{
    PcxHeader h;
    h.width = 8;
    h.bits = 1;
    h.planes = 4;
    std::vector<QRgb> sixteen(16);
    for (int i = 0; i < 16; ++i)
        sixteen[i] = qRgb(i * 10, i, 255 - i);
    h.palette = sixteen;
    // Plane 0 is bit 0 of the index: the left half is 1 + 8 = 9, the right half 1 + 2 = 3.
    const QImage image = Decode(Pcx(h, {0xC1, 0xFF, 0x0F, 0x00, 0xC1, 0xF0}));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), sixteen[9]);
    EXPECT_EQ(image.pixel(3, 0), sixteen[9]);
    EXPECT_EQ(image.pixel(4, 0), sixteen[3]);
    EXPECT_EQ(image.pixel(7, 0), sixteen[3]);
}

TEST(PcxDecoder, EightBitsUseTheTrailingPaletteOrGrey)
{
    PcxHeader h;
    h.width = 2;
    Bytes data = {0x05, 0xC1, 0xC8};  // index 5, then index 200 as a run of one
    Bytes withPalette = Pcx(h, data);
    // The marker byte and 256 triples make up the last 769 bytes of the file. Green runs backwards
    // and blue is constant, so swapped channels would be noticed: index 5 is (5, 250, 7).
    withPalette.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
        withPalette.push_back(static_cast<std::uint8_t>(i));
        withPalette.push_back(static_cast<std::uint8_t>(255 - i));
        withPalette.push_back(7);
    }
    QImage image = Decode(withPalette);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgb(5, 250, 7));
    EXPECT_EQ(image.pixel(1, 0), qRgb(200, 55, 7));

    // The same pixels without the trailing block: the index itself becomes the grey level.
    image = Decode(Pcx(h, data));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgb(5, 5, 5));
    EXPECT_EQ(image.pixel(1, 0), qRgb(200, 200, 200));
}

TEST(PcxDecoder, TwentyFourBitsInThreePlanes)
{
    PcxHeader h;
    h.width = 2;
    h.height = 2;
    h.planes = 3;
    h.bytesPerLine = 2;
    // Each line: red plane, green plane, blue plane.
    const QImage image = Decode(Pcx(h, {10, 20, 30, 40, 50, 60, 0xC2, 0xFF, 0xC4, 0x00}));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 30, 50));
    EXPECT_EQ(image.pixel(1, 0), qRgb(20, 40, 60));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
}

TEST(PcxDecoder, RunsCrossLinesAndLinePaddingIsSkipped)
{
    PcxHeader h;
    h.width = 3;
    h.height = 3;
    h.bytesPerLine = 4;  // one byte of padding per line
    // A run of 6 fills line 0 with its padding and the start of line 1; two literals end line 1.
    const QImage image = Decode(Pcx(h, {0xC6, 0x07, 0x01, 0x02, 0xC4, 0x09}));
    ASSERT_FALSE(image.isNull());
    const int expected[3][3] = {{7, 7, 7}, {7, 7, 1}, {9, 9, 9}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const int v = expected[y][x];
            EXPECT_EQ(image.pixel(x, y), qRgb(v, v, v)) << x << "," << y;
        }

    h.encoding = 0;  // raw lines: bytes of 0xC0 and above are pixels
    // Twelve bytes, exactly three lines of four. Read as a run count, 0xC1 would turn the first
    // pixel into 2.
    const QImage raw = Decode(Pcx(h, {0xC1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 0xFF, 0}));
    ASSERT_FALSE(raw.isNull());
    EXPECT_EQ(raw.pixel(0, 0), qRgb(0xC1, 0xC1, 0xC1));
    EXPECT_EQ(raw.pixel(2, 2), qRgb(255, 255, 255));
}

TEST(PcxDecoder, MalformedFilesAreNoPicture)
{
    PcxHeader good;
    good.width = 2;
    good.height = 2;
    const Bytes data = {1, 2, 3, 4};
    // The unchanged file must decode; otherwise the cases derived from it could fail for a reason
    // other than the one they name.
    ASSERT_FALSE(Decode(Pcx(good, data)).isNull());

    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    {
        Bytes b = Pcx(good, data);
        b.resize(127);
        cases.push_back({"127 bytes", b});
    }
    {
        Bytes b = Pcx(good, data);
        b[0] = 0x0B;
        cases.push_back({"not a PCX maker byte", b});
    }
    {
        Bytes b = Pcx(good, data);
        b[2] = 2;
        cases.push_back({"unknown encoding", b});
    }
    {
        Bytes b = Pcx(good, data);
        // The right edge becomes 0 while the left edge is moved to 5.
        b[8] = 0;
        b[9] = 0;
        b[4] = 5;
        cases.push_back({"right edge before left edge", b});
    }
    {
        PcxHeader h = good;
        h.bits = 3;
        cases.push_back({"3 bits", Pcx(h, data)});
    }
    {
        PcxHeader h = good;
        h.planes = 2;
        // Two planes of two lines of two bytes need 8 bytes, so the data suffices and the layout
        // alone is at fault.
        cases.push_back({"8 bits in 2 planes", Pcx(h, Bytes(8, 1))});
    }
    {
        PcxHeader h = good;
        h.bytesPerLine = 1;
        cases.push_back({"lines shorter than the width", Pcx(h, data)});
    }
    {
        PcxHeader h;
        h.width = 32767;
        h.height = 32767;
        h.bytesPerLine = 32768;
        cases.push_back({"huge picture in a few bytes", Pcx(h, Bytes(64, 0xFF))});
    }
    {
        // Within the size limit, but no run-length data this short can fill 8000 x 8000.
        PcxHeader h;
        h.width = 8000;
        h.height = 8000;
        // 64 bytes make 32 runs of at most 63, which is 2016 bytes, less than a single line of
        // 8000.
        cases.push_back({"more lines than the data can hold", Pcx(h, Bytes(64, 0xFF))});
    }
    {
        PcxHeader h;
        h.width = 40000;
        // 700 runs of 63 give 44100 bytes, enough for the one line of 40000, so the refusal must
        // come from the width.
        cases.push_back({"wider than the limit", Pcx(h, Bytes(1400, 0xFF))});
    }
    cases.push_back({"data ends before the last line", Pcx(good, {1, 2, 3})});
    cases.push_back({"run without its value", Pcx(good, {1, 2, 3, 0xC1})});
    {
        PcxHeader h = good;
        h.encoding = 0;
        cases.push_back({"raw data too short", Pcx(h, {1, 2, 3})});
    }
    for (const Case& c : cases)
        EXPECT_TRUE(Decode(c.bytes).isNull()) << c.what;
    // The length claims a whole header, so the pointer has to be checked before anything is read.
    EXPECT_TRUE(DecodePCX(nullptr, 200).isNull());
}

}  // namespace
