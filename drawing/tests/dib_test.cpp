// Tests of the packed DIB functions: sizes, header bytes, colour tables, the validation of outside DIBs and their
// canonical copies, palettes, conversions, stretching and the transparent copies, on real QImages.
#include "raziri/dib.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low byte first, as DIB fields are laid out, one byte at a time, so the offset needs
// no alignment and the host's byte order does not matter. 0x7C00 at 40 becomes 00 at 40 and 7C at
// 41. The caller must keep at + 1 inside the vector, since nothing is checked.
void Put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p)
{
    // The top byte is cast before its shift because p[3] promotes to a signed int, and a value of
    // 0x80 or more would reach the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A DIB with a 40-byte header, `tableBytes` of colour table (or masks) and zeroed rows.
Bytes InfoDIB(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression = BI_RGB,
              std::uint32_t clrUsed = 0, std::size_t tableBytes = 0)
{
    // The height is widened to 64 bits before it is negated, since the most negative 32-bit value
    // has no positive counterpart in 32 bits.
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
    // Rows are counted by the magnitude of the height, so top-down DIBs get their full space. 5 x
    // 5 at 24 bits needs 15 bytes a row, padded to 16, which makes 40 + 80 = 120 bytes. A negative
    // width is sized as 0 but still written to the header as given.
    const std::size_t size = 40 + tableBytes + static_cast<std::size_t>(DIBRowSize(width > 0 ? width : 0, bits) * rows);
    Bytes b(size);
    Put32(b, 0, kDIBInfoHeaderSize);
    Put32(b, 4, static_cast<std::uint32_t>(width));
    Put32(b, 8, static_cast<std::uint32_t>(height));
    // The plane count is 1. Fields not written here, such as biSizeImage at offset 20, stay zero
    // from the vector's construction.
    Put16(b, 12, 1);
    Put16(b, 14, bits);
    Put32(b, 16, compression);
    Put32(b, 32, clrUsed);
    return b;
}

// Views the vector's bytes in place without copying. The vector keeps ownership, and the pointer
// is good only until the vector is resized or destroyed.
const BITMAPINFO* AsDIB(const Bytes& b)
{
    return reinterpret_cast<const BITMAPINFO*>(b.data());
}
BITMAPINFO* AsDIB(Bytes& b)
{
    return reinterpret_cast<BITMAPINFO*>(b.data());
}

// Shared fixture of the tests below. It holds no state of its own and only makes sure that a Qt
// application object exists before images are painted on.
class DibTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // An application made elsewhere in the same program is reused, because Qt allows only one
        // at a time.
        if (!QGuiApplication::instance()) {
            // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these
            // have to be static like the application itself.
            static int argc = 1;
            static char name[] = "dib_test";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }
};

TEST_F(DibTest, PackedSizesOfTheCanonicalLayout)
{
    // 160 pixels at 1 bit are 20 bytes a row, so 40 header + 8 table + 20 * 160 = 3248.
    EXPECT_EQ(PackedDIBSize(160, 160, 1), 3248u);
    EXPECT_EQ(PackedDIBSize(3, 2, 24), 64u);
    // Includes 12 bytes of colour masks after the header: 40 + 12 + 10 rows of 20 bytes = 252.
    // Without the masks it would be 240.
    EXPECT_EQ(PackedDIBSize(10, 10, 16), 252u);
    EXPECT_EQ(PackedDIBSize(1, 1, 8), 40u + 1024 + 4);
    // Too large for 32 bits: saturated, so an allocation of it fails instead of wrapping small.
    EXPECT_EQ(PackedDIBSize(65535, 65535, 32), 0xFFFFFFFFu);
}

TEST_F(DibTest, ColourCountsFollowTheHeader)
{
    // A nonzero clrUsed replaces the full table of the depth, so 8 bits with 20 colours puts the
    // pixels at 40 + 80 = 120. At 16 bits the three masks count as entries, here even with BI_RGB
    // in the header.
    struct Case {
        std::uint16_t bits;
        std::uint32_t clrUsed;
        std::uint16_t colours;
    } cases[] = {{8, 20, 20}, {8, 0, 256}, {24, 0, 0}, {16, 0, 3}, {1, 0, 2}, {4, 0, 16}, {32, 0, 0}};
    for (const Case& c : cases) {
        // 1024 bytes hold the largest table among the cases, 256 entries of 4 bytes, so each
        // expected pixel address lies inside the buffer.
        const Bytes dib = InfoDIB(1, 1, c.bits, BI_RGB, c.clrUsed, 1024);
        EXPECT_EQ(CountDIBColours(AsDIB(dib)), c.colours) << c.bits << " bits, clrUsed " << c.clrUsed;
        EXPECT_EQ(DIBColourTableSize(AsDIB(dib)), c.colours * 4);
        EXPECT_EQ(DIBPixelData(AsDIB(dib)), dib.data() + 40 + c.colours * 4);
    }
    // Core tables have 3-byte entries and the bit count sits at offset 10. 16 colours take 48
    // bytes, which puts the pixels at 12 + 48 = 60.
    Bytes core(12 + 48 + 4);
    Put32(core, 0, kDIBCoreHeaderSize);
    Put16(core, 10, 4);
    EXPECT_EQ(CountDIBColours(AsDIB(core)), 16);
    EXPECT_EQ(DIBColourTableSize(AsDIB(core)), 48);
    EXPECT_EQ(DIBPixelData(AsDIB(core)), core.data() + 60);
    EXPECT_EQ(CountDIBColours(nullptr), 0);
    EXPECT_EQ(DIBColourTableSize(nullptr), 0);
    EXPECT_EQ(DIBPixelData(static_cast<const BITMAPINFO*>(nullptr)), nullptr);
}

TEST_F(DibTest, FillDIBHeaderWritesTheExactBytes)
{
    std::uint8_t header[40];
    // Filling with a nonzero pattern first proves that the zero fields are really written and not
    // merely left as they were.
    std::memset(header, 0xAA, sizeof header);
    FillDIBHeader(3, 2, 24, header);
    // The expected biSizeImage is 24: two rows of 9 bytes, each padded to 12.
    const std::uint8_t expected[40] = {40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                       24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(header, expected, sizeof header));
}

TEST_F(DibTest, SetDIBMonoPixelAddressesStoredRows)
{
    Bytes dib = InfoDIB(16, 2, 1, BI_RGB, 0, 8);
    // y counts rows in storage order, so row 0 is the first one after the 8-byte table. Pixel 9 is
    // in byte 9 / 8 = 1, at bit 7 - 9 % 8 = 6, because the leftmost pixel is the highest bit.
    SetDIBMonoPixel(AsDIB(dib), 9, 0, true);
    const std::size_t firstRow = 48;
    EXPECT_EQ(dib[firstRow + 1], 0x40);  // bit 6 of the second byte
    SetDIBMonoPixel(AsDIB(dib), 0, 1, true);
    EXPECT_EQ(dib[firstRow + 4], 0x80);  // rows are 4 bytes apart
    SetDIBMonoPixel(AsDIB(dib), 9, 0, false);
    EXPECT_EQ(dib[firstRow + 1], 0x00);
    const Bytes before = dib;
    // x = 16 would fall into the row's padding (2 used bytes of 4), which is still inside the
    // buffer, so only the comparison with the earlier bytes can show a stray write. y = 2 would be
    // just past the end.
    SetDIBMonoPixel(AsDIB(dib), 16, 0, true);  // outside: nothing changes
    SetDIBMonoPixel(AsDIB(dib), 0, 2, true);
    SetDIBMonoPixel(AsDIB(dib), -1, 0, true);
    EXPECT_EQ(dib, before);
}

TEST_F(DibTest, MalformedDIBsAreNoPicture)
{
    // Most cases start from a well-formed DIB and break one rule, with enough bytes for the rest,
    // so that a rejection comes from the rule named in `what`. A new case should keep to this, or
    // it may pass for another reason.
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    {
        Bytes b = InfoDIB(1, 1, 24);
        b.resize(39);
        cases.push_back({"shorter than its header", b});
    }
    {
        Bytes b = InfoDIB(1, 1, 24);
        Put32(b, 0, 20);
        cases.push_back({"unknown header size", b});
    }
    {
        Bytes b = InfoDIB(1, 1, 24);
        Put16(b, 12, 2);
        cases.push_back({"two planes", b});
    }
    cases.push_back({"3 bits per pixel", InfoDIB(1, 1, 3, BI_RGB, 0, 32)});
    cases.push_back({"run-length compressed", InfoDIB(4, 4, 8, BI_RLE8, 0, 1024)});
    cases.push_back({"masks at 8 bits", InfoDIB(4, 4, 8, BI_BITFIELDS, 0, 1024)});
    // The block really contains the 257 entries, so the refusal has to come from the limit of 256
    // colours at 8 bits and not from missing bytes.
    cases.push_back({"more colours than the depth holds", InfoDIB(1, 1, 8, BI_RGB, 257, 257 * 4)});
    cases.push_back({"negative width", InfoDIB(-4, 4, 24)});
    cases.push_back({"height over the limit", InfoDIB(1, 40000, 8, BI_RGB, 1, 4)});
    {
        Bytes b = InfoDIB(1, 1, 24);
        // The magnitude of this height does not fit a signed 32-bit integer, so it must be refused
        // before a plain negation is relied on.
        Put32(b, 8, 0x80000000u);
        cases.push_back({"most negative height", b});
    }
    {
        Bytes b = InfoDIB(5, 5, 24);
        // Leaves 119 of the 120 bytes needed. ExactlyFittingDIBIsValid covers the other side of
        // this boundary.
        b.pop_back();
        cases.push_back({"one byte short of its rows", b});
    }
    {
        // Declares 32767 x 32767 at 32 bits (4 GiB) in a block of a few bytes.
        Bytes b(64);
        // The rows alone would take 32767 * 32767 * 4 = 4294705156 bytes, just below the 32-bit
        // limit, so the sum does not wrap and has to be compared with the 64 bytes given.
        Put32(b, 0, kDIBInfoHeaderSize);
        Put32(b, 4, 32767);
        Put32(b, 8, 32767);
        Put16(b, 12, 1);
        Put16(b, 14, 32);
        cases.push_back({"huge declared size", b});
    }
    {
        // Core headers have 16-bit width, height, planes and bit count at offsets 4, 6, 8 and 10.
        // The generous length leaves the depth as the only thing wrong.
        Bytes b(12 + 3 * 256);
        Put32(b, 0, kDIBCoreHeaderSize);
        Put16(b, 4, 1);
        Put16(b, 6, 1);
        Put16(b, 8, 1);
        Put16(b, 10, 16);
        cases.push_back({"core header at 16 bits", b});
    }
    for (const Case& c : cases) {
        EXPECT_FALSE(ValidateDIB(c.bytes.data(), c.bytes.size())) << c.what;
        // Starts at a value no failure should leave behind, so the check below shows that
        // CanonicalDIB sets the size to 0 when it returns null.
        std::size_t size = 99;
        EXPECT_EQ(CanonicalDIB(c.bytes.data(), c.bytes.size(), &size), nullptr) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
    }
    EXPECT_FALSE(ValidateDIB(nullptr, 100));
}

TEST_F(DibTest, ExactlyFittingDIBIsValid)
{
    const Bytes b = InfoDIB(5, 5, 24);
    const auto layout = ValidateDIB(b.data(), b.size());
    ASSERT_TRUE(layout);
    // The total is 40 + 5 rows of 16 bytes = 120. A length equal to the need is accepted; the
    // limit is inclusive.
    EXPECT_EQ(layout->totalSize, b.size());
    EXPECT_EQ(layout->rowSize, 16u);
    EXPECT_FALSE(layout->topDown);
}

TEST_F(DibTest, CanonicalCopyTurnsTopDownRowsBottomUp)
{
    // The rows are marked 10, 11 and 12 from the top in their first byte. Reversed, the copy
    // starts with 12 and has 10 at offset 8, and its height turns positive.
    Bytes b = InfoDIB(1, -3, 24);  // rows 4 bytes each, first row is the top
    for (int row = 0; row < 3; ++row)
        b[40 + 4 * row] = static_cast<std::uint8_t>(10 + row);
    std::size_t size = 0;
    const DIBPtr dib = CanonicalDIB(b.data(), b.size(), &size);
    ASSERT_TRUE(dib);
    EXPECT_EQ(size, PackedDIBSize(1, 3, 24));
    const BITMAPINFOHEADER h = ReadDIBHeader(dib.get());
    EXPECT_EQ(h.biHeight, 3);
    // The source left biSizeImage at 0; the copy has it computed as 3 rows of 4 bytes.
    EXPECT_EQ(h.biSizeImage, 12u);
    const std::uint8_t* pixels = DIBPixelData(dib.get());
    EXPECT_EQ(pixels[0], 12);  // the bottom row comes first
    EXPECT_EQ(pixels[8], 10);
}

TEST_F(DibTest, CanonicalCopyWidensCoreHeadersAndShortTables)
{
    // Core header, 1 bit, 3-byte entries: black then white.
    Bytes core(12 + 6 + 4);
    Put32(core, 0, kDIBCoreHeaderSize);
    Put16(core, 4, 2);
    Put16(core, 6, 1);
    Put16(core, 8, 1);
    Put16(core, 10, 1);
    // Bytes 12 to 14 are the black entry and stay zero; these three are the white one. In the copy
    // each entry grows to 4 bytes, so white moves to offset 44.
    core[15] = core[16] = core[17] = 0xFF;
    core[18] = 0x40;  // pixel 1 is white
    DIBPtr dib = CanonicalDIB(core.data(), core.size());
    ASSERT_TRUE(dib);
    const std::uint8_t* p = DIBBytes(dib.get());
    EXPECT_EQ(ReadDIBHeader(dib.get()).biSize, 40u);
    EXPECT_EQ(Get32(p + 40), 0u);
    EXPECT_EQ(Get32(p + 44), 0x00FFFFFFu);
    EXPECT_EQ(DIBToImage(dib.get()).pixel(1, 0), qRgb(255, 255, 255));

    // 8 bits with two colours in use: the copy has the full table, the rest black.
    Bytes shortTable = InfoDIB(1, 1, 8, BI_RGB, 2, 8);
    // Entry 1 is stored as 33 22 11 00, which is blue, green, red and a reserved byte, hence red
    // 0x11 in the expected pixel.
    Put32(shortTable, 44, 0x00112233);
    shortTable[48] = 1;
    dib = CanonicalDIB(shortTable.data(), shortTable.size());
    ASSERT_TRUE(dib);
    // A biClrUsed of 0 means the full table for the depth, so the copy is 40 + 1024 + 4 = 1068
    // bytes although the source had only 52.
    EXPECT_EQ(ReadDIBHeader(dib.get()).biClrUsed, 0u);
    EXPECT_EQ(CanonicalDIBSize(dib.get()), PackedDIBSize(1, 1, 8));
    EXPECT_EQ(DIBToImage(dib.get()).pixel(0, 0), qRgb(0x11, 0x22, 0x33));
}

TEST_F(DibTest, CanonicalCopyGivesSixteenBitsTheirMasks)
{
    Bytes plain = InfoDIB(1, 1, 16);  // 5-5-5 without masks
    // With BI_RGB there are no masks in the source, so its pixels start directly at 40. The copy
    // inserts 12 bytes of masks and its pixels start at 52.
    Put16(plain, 40, 0x7C00);         // pure red
    DIBPtr dib = CanonicalDIB(plain.data(), plain.size());
    ASSERT_TRUE(dib);
    EXPECT_EQ(ReadDIBHeader(dib.get()).biCompression, BI_BITFIELDS);
    EXPECT_EQ(Get32(DIBBytes(dib.get()) + 40), 0x7C00u);
    EXPECT_EQ(DIBToImage(dib.get()).pixel(0, 0), qRgb(255, 0, 0));

    Bytes masked = InfoDIB(1, 1, 16, BI_BITFIELDS, 0, 12);  // 5-6-5
    Put32(masked, 40, 0xF800);
    Put32(masked, 44, 0x07E0);
    Put32(masked, 48, 0x001F);
    // The three masks fill 40 to 51, so the pixel follows at 52. All six green bits are set and
    // must widen to a full 255.
    Put16(masked, 52, 0x07E0);  // pure green
    dib = CanonicalDIB(masked.data(), masked.size());
    ASSERT_TRUE(dib);
    EXPECT_EQ(DIBToImage(dib.get()).pixel(0, 0), qRgb(0, 255, 0));

    Bytes wide = InfoDIB(1, 1, 32, BI_BITFIELDS, 0, 12);  // masks in another order
    // Red is in the lowest byte here, the reverse of the usual 32-bit order. The canonical form
    // has no masks at 32 bits, so the channels themselves must be moved: 0x00332211 reads as red
    // 0x11, green 0x22, blue 0x33.
    Put32(wide, 40, 0x000000FF);
    Put32(wide, 44, 0x0000FF00);
    Put32(wide, 48, 0x00FF0000);
    Put32(wide, 52, 0x00332211);
    dib = CanonicalDIB(wide.data(), wide.size());
    ASSERT_TRUE(dib);
    EXPECT_EQ(ReadDIBHeader(dib.get()).biCompression, BI_RGB);
    EXPECT_EQ(DIBToImage(dib.get()).pixel(0, 0), qRgb(0x11, 0x22, 0x33));
}

TEST_F(DibTest, PaletteOfADIB)
{
    Bytes mono = InfoDIB(8, 1, 1, BI_RGB, 0, 8);
    // Only entry 0 is set, to white; entry 1 stays zero and so is black. This order shows that the
    // palette follows the table and does not assume black first.
    Put32(mono, 40, 0x00FFFFFF);
    DIBPalettePtr palette;
    ASSERT_EQ(MakeDIBPalette(AsDIB(mono), &palette), 0u);
    ASSERT_EQ(palette->entries.size(), 2u);
    EXPECT_EQ(palette->entries[0].peRed, 255);
    EXPECT_EQ(palette->entries[0].peGreen, 255);
    EXPECT_EQ(palette->entries[0].peBlue, 255);
    EXPECT_EQ(palette->entries[1].peRed, 0);
    EXPECT_EQ(palette->entries[0].peFlags, PC_NOCOLLAPSE);
    EXPECT_EQ(palette->entries[1].peFlags, PC_NOCOLLAPSE);

    // A DIB without a colour table still gets a palette, with 256 entries. The same pointer is
    // passed again, so the earlier palette is replaced.
    const Bytes rgb = InfoDIB(1, 1, 24);
    ASSERT_EQ(MakeDIBPalette(AsDIB(rgb), &palette), 0u);
    EXPECT_EQ(palette->entries.size(), 256u);
    // The result is a status: 0 for success, 1 when there is no DIB.
    EXPECT_EQ(MakeDIBPalette(nullptr, &palette), 1u);
}

TEST_F(DibTest, BitmapDepthsBecomeDIBDepths)
{
    // The depth follows from planes times bits: 4 x 1 stays 4, 1 x 2 is raised to 4, and 16 and 32
    // both become 24.
    struct Case {
        std::uint32_t planes, bits;
        std::uint8_t depth;
    } cases[] = {{1, 16, 24}, {4, 1, 4}, {1, 2, 4}, {1, 8, 8}, {1, 1, 1}, {1, 32, 24}, {3, 8, 24}};
    for (const Case& c : cases)
        EXPECT_EQ(DIBDepthForBitmap(c.planes, c.bits), c.depth) << c.planes << "x" << c.bits;
}

TEST_F(DibTest, BitmapsConvertWithTheirColours)
{
    QImage colour(3, 2, QImage::Format_RGB32);
    colour.fill(qRgb(1, 2, 3));
    colour.setPixel(2, 0, qRgb(200, 100, 50));
    DIBPtr dib = BitmapToPackedDIB(colour, nullptr);
    ASSERT_TRUE(dib);
    EXPECT_EQ(ReadDIBHeader(dib.get()).biBitCount, 24);
    EXPECT_EQ(CanonicalDIBSize(dib.get()), 64u);
    // Top-right pixel is the last stored row's third pixel, blue first.
    const std::uint8_t* top = DIBPixelData(dib.get()) + 12;
    EXPECT_EQ(top[6], 50);
    EXPECT_EQ(top[7], 100);
    EXPECT_EQ(top[8], 200);
    // QImage equality also compares formats, so the way back has to yield Format_RGB32 as well as
    // the same pixels.
    EXPECT_EQ(DIBToImage(dib.get()), colour);

    QImage mono(10, 3, QImage::Format_Mono);
    // Index 0 is white and index 1 black. The stored bit below is the index, so the colours come
    // out right only if the table is carried over with it.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    mono.setPixel(9, 0, 1);
    dib = BitmapToPackedDIB(mono, nullptr);
    ASSERT_TRUE(dib);
    EXPECT_EQ(ReadDIBHeader(dib.get()).biBitCount, 1);
    // 10 pixels at 1 bit take 2 bytes, padded to 4, so the third stored row starts at 8. Pixel 9
    // is bit 6 of its second byte.
    EXPECT_EQ(DIBPixelData(dib.get())[2 * 4 + 1], 0x40);  // top row stored last
    EXPECT_EQ(DIBToImage(dib.get()).pixel(9, 0), qRgb(0, 0, 0));

    QImage indexed(2, 1, QImage::Format_Indexed8);
    // Three colours need no more than 2 bits, but an indexed image keeps 8. Swapped indices in the
    // two pixels would show a table in the wrong order.
    indexed.setColorTable({qRgb(9, 9, 9), qRgb(250, 0, 0), qRgb(0, 0, 250)});
    indexed.setPixel(0, 0, 2);
    indexed.setPixel(1, 0, 1);
    dib = BitmapToPackedDIB(indexed, nullptr);
    ASSERT_TRUE(dib);
    EXPECT_EQ(ReadDIBHeader(dib.get()).biBitCount, 8);
    EXPECT_EQ(DIBToImage(dib.get()).pixel(0, 0), qRgb(0, 0, 250));
    EXPECT_EQ(BitmapToPackedDIB(QImage(), nullptr), nullptr);
}

// A 2 x 2 24-bit DIB: bottom row red, blue; top row green, white.
DIBPtr Quad()
{
    // The image starts uninitialised, so all four pixels are set. Each has its own colour, which
    // lets the stretch tests detect a flip along either axis.
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 255, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    image.setPixel(0, 1, qRgb(255, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 255));
    return ImageToPackedDIB(image, 24);
}

TEST_F(DibTest, StretchIsNearestNeighbourWithRowsFromTheBottom)
{
    const DIBPtr dib = Quad();
    QImage target(6, 6, QImage::Format_RGB32);
    target.fill(qRgb(7, 7, 7));
    {
        QPainter painter(&target);
        // The right and bottom edges are exclusive, so the target is 4 x 4 and each source pixel
        // covers a 2 x 2 block: green from (1, 1), white from (3, 1), red from (1, 3), blue from
        // (3, 3). The outermost ring keeps its grey.
        const Rect_t destination(1, 1, 5, 5), source(0, 0, 2, 2);
        // The result counts source rows, not target rows: 2 here for four painted rows, and 1
        // below for six.
        EXPECT_EQ(StretchPackedDIB(&painter, &destination, dib.get(), &source, nullptr), 2);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(7, 7, 7));
    EXPECT_EQ(target.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(3, 1), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(1, 3), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(4, 4), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(5, 5), qRgb(7, 7, 7));

    // Source (0, 0, 1, 1) is the bottom-left pixel; a negative width mirrors.
    {
        QPainter painter(&target);
        const Rect_t destination(0, 0, 6, 6), bottomLeft(0, 0, 1, 1);
        EXPECT_EQ(StretchPackedDIB(&painter, &destination, dib.get(), &bottomLeft, nullptr), 1);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 0, 0));
    {
        QPainter painter(&target);
        // Left 2 and right 0 give a width of -2, so columns swap while rows stay. (0, 0) shows the
        // top-right white and (1, 1) the bottom-left red.
        const Rect_t mirrored(2, 0, 0, 2), source(0, 0, 2, 2);
        StretchPackedDIB(&painter, &mirrored, dib.get(), &source, nullptr);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 0, 0));
}

TEST_F(DibTest, TallStretchesAreWholeAcrossBands)
{
    const DIBPtr dib = Quad();
    QImage target(2, 600, QImage::Format_RGB32);
    target.fill(qRgb(7, 7, 7));
    {
        QPainter painter(&target);
        const Rect_t destination(0, 0, 2, 600), source(0, 0, 2, 2);
        StretchPackedDIB(&painter, &destination, dib.get(), &source, nullptr);
    }
    // Each source row covers 300 target rows, so the colour changes between 299 and 300. The other
    // rows lie on both sides of 256 and 512, where a gap or a shift between bands would show.
    for (int y : {0, 255, 256, 299})
        EXPECT_EQ(target.pixel(0, y), qRgb(0, 255, 0)) << y;
    for (int y : {300, 511, 512, 599})
        EXPECT_EQ(target.pixel(1, y), qRgb(0, 0, 255)) << y;
}

TEST_F(DibTest, StretchDrawsNothingWithoutAPicture)
{
    const DIBPtr dib = Quad();
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(qRgb(7, 7, 7));
    // Shares its pixels with target until painting detaches them, so it keeps the untouched grey.
    const QImage before = target;
    QPainter painter(&target);
    // `outside` misses the 4 x 4 target, and `beyond` misses the 2 x 2 DIB. A result of 0 is
    // expected for these as for null and empty arguments.
    const Rect_t destination(0, 0, 4, 4), source(0, 0, 2, 2), empty(0, 0, 0, 2), outside(10, 10, 20, 20),
        beyond(5, 5, 7, 7);
    EXPECT_EQ(StretchPackedDIB(&painter, &destination, nullptr, &source, nullptr), 0);
    EXPECT_EQ(StretchPackedDIB(&painter, &empty, dib.get(), &source, nullptr), 0);
    EXPECT_EQ(StretchPackedDIB(&painter, &destination, dib.get(), &empty, nullptr), 0);
    EXPECT_EQ(StretchPackedDIB(&painter, &outside, dib.get(), &source, nullptr), 0);
    EXPECT_EQ(StretchPackedDIB(&painter, &destination, dib.get(), &beyond, nullptr), 0);
    EXPECT_EQ(StretchPackedDIB(nullptr, &destination, dib.get(), &source, nullptr), 0);
    // Painting is finished before the target is compared.
    painter.end();
    EXPECT_EQ(target, before);
}

// A black disc on white, 20 x 20.
QImage Disc()
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    // Antialiasing is off by default, so the disc has only pure black and pure white pixels. The
    // copy tests depend on that, as a grey edge would match neither of their expected colours.
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRect(4, 4, 12, 12));
    return image;
}

TEST_F(DibTest, MaskedTransparentCopyLeavesOutTheTransparentColour)
{
    QImage source = Disc();
    const QImage original = source;
    QImage destination(30, 30, QImage::Format_RGB32);
    destination.fill(qRgb(255, 0, 0));
    {
        // The inner block ends both painters before the images are read.
        QPainter from(&source), to(&destination);
        EXPECT_EQ(MaskedTransparentCopy(&from, &to, 5, 5, 20, 20, 0, 0, 0x00FFFFFF), 0u);
    }
    // The source is reached through a painter and could be drawn on, so this checks that the copy
    // leaves it as it was.
    EXPECT_EQ(source, original);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inCopy = x >= 5 && y >= 5 && x < 25 && y < 25;
            // Black source pixels must arrive and white ones must leave the red below, shifted by
            // the copy's origin at (5, 5). Outside the 20 x 20 area everything stays red.
            const QRgb expected =
                inCopy && original.pixel(x - 5, y - 5) == qRgb(0, 0, 0) ? qRgb(0, 0, 0) : qRgb(255, 0, 0);
            ASSERT_EQ(destination.pixel(x, y), expected) << x << "," << y;
        }

    QPainter to(&destination);
    // A painter that was never begun has no device to read from, which the copy reports as 1.
    QPainter inactive;
    EXPECT_EQ(MaskedTransparentCopy(&inactive, &to, 0, 0, 5, 5, 0, 0, 0), 1u);
}

// A device without raster operations, as a printer is: it keeps the images drawn on it.
class VectorEngine : public QPaintEngine {
public:
    // All features are claimed except raster operation modes, so code that asks the engine for
    // them must take another way to leave out a colour.
    VectorEngine()
        : QPaintEngine(QPaintEngine::PaintEngineFeatures(QPaintEngine::AllFeatures) &
                       ~QPaintEngine::PaintEngineFeatures(QPaintEngine::RasterOpModes))
    {
    }
    // Returning true is what makes a QPainter on this device active.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    // Pixmaps are dropped without a record, so a copy drawn this way would fail the later count of
    // drawn images.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF& r, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override
    {
        // Only the top-left corner and the image are kept, not the target size or the source
        // rectangle. Replaying the record is therefore faithful only for whole images drawn
        // unscaled.
        drawn.push_back({r.topLeft().toPoint(), image});
    }
    Type type() const override { return QPaintEngine::User; }
    std::vector<std::pair<QPoint, QImage>> drawn;
};

class VectorDevice : public QPaintDevice {
public:
    // Qt asks for the engine through a const method but needs a writable pointer, hence the
    // mutable member. The device owns the engine, so painters on it must end first.
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            // 30 x 30 matches the image on which the test replays the drawing.
            return 30;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 96;
        }
    }
    mutable VectorEngine engine;
};

TEST_F(DibTest, MaskedTransparentCopyOnAVectorDeviceDrawsOnlyTheOpaquePixels)
{
    QImage source = Disc();
    VectorDevice device;
    {
        QPainter from(&source), to(&device);
        EXPECT_EQ(MaskedTransparentCopy(&from, &to, 5, 5, 20, 20, 0, 0, 0x00FFFFFF), 0u);
    }
    // Fails the test at once if nothing was recorded, which protects the access to drawn[0] below.
    ASSERT_EQ(device.engine.drawn.size(), 1u);
    QImage shown(30, 30, QImage::Format_RGB32);
    shown.fill(qRgb(255, 0, 0));
    {
        QPainter painter(&shown);
        // Replaying over red makes transparency visible: where the recorded image has no opaque
        // pixel, the red remains.
        painter.drawImage(device.engine.drawn[0].first, device.engine.drawn[0].second);
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inCopy = x >= 5 && y >= 5 && x < 25 && y < 25;
            const QRgb expected =
                inCopy && source.pixel(x - 5, y - 5) == qRgb(0, 0, 0) ? qRgb(0, 0, 0) : qRgb(255, 0, 0);
            ASSERT_EQ(shown.pixel(x, y), expected) << x << "," << y;
        }
}

TEST_F(DibTest, MaskedTransparentCopyClipsToBothImages)
{
    QImage source(4, 4, QImage::Format_RGB32);
    source.fill(qRgb(0, 0, 0));
    QImage destination(6, 6, QImage::Format_RGB32);
    destination.fill(qRgb(255, 0, 0));
    {
        // A rectangle far larger than either image: only the source's part from (2, 2) lands, at (4, 4).
        QPainter from(&source), to(&destination);
        // From (2, 2) the 4 x 4 source has 2 columns and 2 rows left, and from (4, 4) the 6 x 6
        // destination has room for just as many, so both limits give the same 2 x 2 square.
        EXPECT_EQ(MaskedTransparentCopy(&from, &to, 4, 4, 65535, 65535, 2, 2, 0x00FFFFFF), 0u);
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(destination.pixel(x, y), x >= 4 && y >= 4 ? qRgb(0, 0, 0) : qRgb(255, 0, 0)) << x << "," << y;
}

TEST_F(DibTest, TransparentBltStretchesAndLeavesOutTheColour)
{
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(0, 0, 255));
    source.setPixel(1, 0, qRgb(255, 255, 255));
    QImage destination(4, 2, QImage::Format_RGB32);
    destination.fill(qRgb(0, 255, 0));
    {
        QPainter from(&source), to(&destination);
        // Success is any nonzero value, so no exact number is tested. The scale is 2 both ways:
        // blue fills columns 0 and 1, and the white pixel, matching the colour, leaves columns 2
        // and 3 green.
        EXPECT_NE(TransparentBlt(&to, 0, 0, 4, 2, &from, 0, 0, 2, 1, 0x00FFFFFF), 0);
        // An empty target width is reported as 0. It runs on the same painters, so the pixel
        // checks below also cover what it leaves behind.
        EXPECT_EQ(TransparentBlt(&to, 0, 0, 0, 2, &from, 0, 0, 2, 1, 0x00FFFFFF), 0);
    }
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(destination.pixel(0, y), qRgb(0, 0, 255));
        EXPECT_EQ(destination.pixel(1, y), qRgb(0, 0, 255));
        EXPECT_EQ(destination.pixel(2, y), qRgb(0, 255, 0));
        EXPECT_EQ(destination.pixel(3, y), qRgb(0, 255, 0));
    }
}

}  // namespace
