// Packed DIBs: validation, canonical copies, header and colour-table rules, conversion to and from images,
// palettes, nearest-neighbour stretching and the transparent copies.
#include "raziri/dib.h"

#include "dib_bytes.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace raziri_bytes;

namespace {

// Offsets of the 40-byte header's fields.
constexpr std::size_t kOffWidth = 4, kOffHeight = 8, kOffPlanes = 12, kOffBitCount = 14, kOffCompression = 16,
                      kOffSizeImage = 20, kOffXPels = 24, kOffYPels = 28, kOffClrUsed = 32, kOffClrImportant = 36;
// Offsets of the 12-byte core header's fields.
constexpr std::size_t kCoreOffWidth = 4, kCoreOffHeight = 6, kCoreOffPlanes = 8, kCoreOffBitCount = 10;

// The standard 5-5-5 layout that a 16-bit DIB without colour masks has.
constexpr std::array<std::uint32_t, 3> kMasks555 = {0x7C00, 0x03E0, 0x001F};

// Rows of the destination that a stretch draws at a time.
constexpr int kStretchBandRows = 256;

bool IsInfoHeaderSize(std::uint32_t size)
{
    // These are the sizes of the info header, its two forms extended by masks, and the V4 and V5
    // headers. All of them begin with the same 40 bytes, so one set of offsets reads them all.
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

std::uint32_t CanonicalTableBytes(std::uint32_t bitsPerPixel)
{
    // A full table has 2^bits entries of 4 bytes, so 1 bit gives 8 bytes and 8 bits give 4 << 8 =
    // 1024. At 16 bits the space holds three 4-byte masks instead.
    if (bitsPerPixel <= 8)
        return 4u << bitsPerPixel;
    return bitsPerPixel == 16 ? 12 : 0;
}

// One colour channel of a masked pixel, brought to 8 bits.
std::uint8_t MaskedChannel(std::uint32_t value, std::uint32_t mask)
{
    // An empty mask has no lowest set bit: countr_zero would return 32, and shifting a 32-bit
    // value by that much is undefined.
    if (mask == 0)
        return 0;
    // For the mask 0x03E0 the shift is 5 and the width 5 bits. The value 0x0200 then gives v = 16,
    // and 16 * 255 / 31 = 131.
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask >> shift);
    std::uint32_t v = (value & mask) >> shift;
    // Wider channels keep their top 8 bits, while narrower ones are scaled below so that their
    // largest value becomes 255.
    if (bits >= 8)
        return static_cast<std::uint8_t>(v >> (bits - 8));
    const std::uint32_t maxValue = (1u << bits) - 1;
    return static_cast<std::uint8_t>(v * 255 / maxValue);
}

QRgb ColourRefToRgb(std::uint32_t colour)
{
    // A colour reference keeps red in its lowest byte, whereas QRgb keeps blue there, so the
    // channels are taken apart and put together again.
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Source index of destination index i when n source items are spread over m destination items.
int NearestIndex(std::int64_t i, std::int64_t n, std::int64_t m)
{
    // Takes the source item under the centre of destination item i. With n = 2 and m = 4 the
    // indices are 0, 0, 1, 1; with n = 4 and m = 2 they are 1 and 3. For i from 0 to m - 1 the
    // result stays within 0 to n - 1.
    return static_cast<int>(((2 * i + 1) * n) / (2 * m));
}

// Reads pixels of a canonical DIB by stored position (column, row counted from the first stored row).
class CanonicalPixelReader {
public:
    // Decodes the table or masks once, so that At only has to look them up. The reader keeps a
    // pointer into the DIB, which must therefore outlive it.
    explicit CanonicalPixelReader(const BITMAPINFO* dib)
    {
        const BITMAPINFOHEADER h = ReadDIBHeader(dib);
        m_width = h.biWidth;
        m_height = h.biHeight;
        m_bits = h.biBitCount;
        // A negative width counts as 0 here, since converting it to unsigned would give a huge row
        // size.
        m_rowSize = DIBRowSize(static_cast<std::uint64_t>(std::max(0, m_width)), m_bits);
        m_pixels = DIBPixelData(dib);
        const std::uint8_t* table = DIBBytes(dib) + kDIBInfoHeaderSize;
        if (m_bits <= 8) {
            const std::uint32_t n = 1u << m_bits;
            // Table entries are stored as blue, green, red and an unused byte. At most 256 of them
            // are read, which is what m_table holds.
            for (std::uint32_t i = 0; i < n; ++i)
                m_table[i] = qRgb(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
        } else if (m_bits == 16) {
            // A 16-bit DIB whose header does not announce masks is read as 5-5-5, whatever stands
            // in its mask space.
            if (h.biCompression == BI_BITFIELDS)
                for (int i = 0; i < 3; ++i)
                    m_masks[i] = ReadLE32(table + 4 * i);
            else
                m_masks = kMasks555;
        }
        // Callers must check valid() before calling At, whose default case would otherwise read an
        // unsupported depth as 32 bits.
        m_valid = h.biSize == kDIBInfoHeaderSize && m_width >= 0 && m_height >= 0 &&
                  (m_bits == 1 || m_bits == 4 || m_bits == 8 || m_bits == 16 || m_bits == 24 || m_bits == 32);
    }

    bool valid() const { return m_valid; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // No range is checked here: the caller must keep x and storedRow inside the DIB. Row 0 is the
    // lowest row of the picture.
    QRgb At(int x, int storedRow) const
    {
        const std::uint8_t* row = m_pixels + static_cast<std::size_t>(storedRow) * m_rowSize;
        switch (m_bits) {
        case 1:
            // The leftmost pixel is the highest bit of its byte. For x = 10 that means byte 1 and
            // a shift of 7 - 2 = 5.
            return m_table[(row[x >> 3] >> (7 - (x & 7))) & 1];
        case 4:
            // Two pixels share a byte, with the even column in the upper half.
            return m_table[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
        case 8:
            return m_table[row[x]];
        case 16: {
            const std::uint32_t v = ReadLE16(row + 2 * x);
            return qRgb(MaskedChannel(v, m_masks[0]), MaskedChannel(v, m_masks[1]), MaskedChannel(v, m_masks[2]));
        }
        case 24:
            return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        default:
            // The fourth byte of a 32-bit pixel is ignored, and qRgb makes the colour opaque.
            return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        }
    }

private:
    int m_width = 0, m_height = 0;
    std::uint32_t m_bits = 0;
    std::uint64_t m_rowSize = 0;
    const std::uint8_t* m_pixels = nullptr;
    std::array<QRgb, 256> m_table{};
    std::array<std::uint32_t, 3> m_masks{};
    bool m_valid = false;
};

// The image a painter paints on, when it is one.
const QImage* PainterImage(QPainter* painter)
{
    if (!painter || !painter->isActive())
        return nullptr;
    QPaintDevice* device = painter->device();
    // The device type is what makes the cast below valid, so painters on printers, widgets or
    // pixmaps yield null here.
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    return static_cast<const QImage*>(device);
}

// The part of a destination rectangle that lies on the painter's device.
QRect VisiblePart(QPainter* painter, const QRect& rect)
{
    const QPaintDevice* device = painter->device();
    if (!device)
        return QRect();
    // The device's rectangle is mapped back through the inverse transform, so that both rectangles
    // are in the painter's logical coordinates before they are intersected.
    const QRect onDevice = painter->transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
    return rect.intersected(onDevice);
}

// Draws a prepared premultiplied image at a position as a plain copy of its opaque pixels.
void DrawOpaquePixels(QPainter* painter, const QPoint& at, const QImage& image)
{
    // The painter belongs to the caller, so its composition mode and render hints are put back
    // afterwards.
    painter->save();
    // With pixels that are either opaque or fully transparent, this mode replaces the destination
    // or leaves it alone, without any blending. The callers prepare such images.
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(at, image);
    painter->restore();
}

}  // namespace

// ---- Allocation ----------------------------------------------------------------------------------------------

DIBPtr AllocateDIB(std::size_t bytes)
{
    if (bytes == 0 || bytes > kMaxDIBBytes)
        return nullptr;
    // The block is zeroed, and the code that fills it relies on that: row padding, unused table
    // entries and the fourth byte of each entry are not written again, and packed pixels are ORed
    // in.
    return DIBPtr(static_cast<BITMAPINFO*>(std::calloc(bytes, 1)));
}

void FreeDIB(BITMAPINFO* dib) noexcept
{
    // Matches the calloc in AllocateDIB; a block from new must not come here. A null pointer is
    // accepted.
    std::free(dib);
}

// ---- Validation and canonical copies -------------------------------------------------------------------------

std::optional<DIBLayout> ValidateDIB(const void* bytes, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // The first four bytes hold the header's size, which decides how everything after them is
    // read.
    if (!p || length < 4)
        return std::nullopt;
    DIBLayout layout;
    layout.headerSize = ReadLE32(p);
    std::uint32_t planes = 0;
    std::int64_t height = 0;
    std::uint32_t colourCount = 0;
    // The core header has unsigned 16-bit dimensions, so its rows are always bottom-up, and its
    // table entries have three bytes.
    if (layout.headerSize == kDIBCoreHeaderSize) {
        if (length < kDIBCoreHeaderSize)
            return std::nullopt;
        layout.width = ReadLE16(p + kCoreOffWidth);
        height = ReadLE16(p + kCoreOffHeight);
        planes = ReadLE16(p + kCoreOffPlanes);
        layout.bitCount = ReadLE16(p + kCoreOffBitCount);
        layout.entrySize = 3;
        if (layout.bitCount != 1 && layout.bitCount != 4 && layout.bitCount != 8 && layout.bitCount != 24)
            return std::nullopt;
        // The core header has no field for the number of colours, so a table of the full size is
        // expected.
        colourCount = layout.bitCount <= 8 ? 1u << layout.bitCount : 0;
        layout.tableOffset = kDIBCoreHeaderSize;
    } else if (IsInfoHeaderSize(layout.headerSize)) {
        // The whole header must be present before any of its fields is read.
        if (length < layout.headerSize)
            return std::nullopt;
        layout.width = ReadLE32s(p + kOffWidth);
        height = ReadLE32s(p + kOffHeight);
        planes = ReadLE16(p + kOffPlanes);
        layout.bitCount = ReadLE16(p + kOffBitCount);
        layout.compression = ReadLE32(p + kOffCompression);
        const std::uint32_t clrUsed = ReadLE32(p + kOffClrUsed);
        const std::uint16_t bits = layout.bitCount;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return std::nullopt;
        const bool masked = layout.compression == BI_BITFIELDS;
        // Run-length and embedded formats are refused, so the row arithmetic below holds for
        // everything accepted. Masks are allowed only at 16 and 32 bits.
        if (layout.compression != BI_RGB && !(masked && (bits == 16 || bits == 32)))
            return std::nullopt;
        if (bits <= 8) {
            if (clrUsed > (1u << bits))
                return std::nullopt;
            // A count of 0 stands for the full table: 256 entries at 8 bits.
            colourCount = clrUsed ? clrUsed : 1u << bits;
        } else {
            if (clrUsed > 256)
                return std::nullopt;
            colourCount = clrUsed;  // an optional table that the pixels do not use
        }
        layout.tableOffset = layout.headerSize;
        if (masked) {
            // Larger headers contain the masks at offset 40, and behind a 40-byte header they
            // follow at the same offset. Only in the second case do they push the colour table
            // back by 12 bytes.
            layout.masksOffset = kDIBInfoHeaderSize;
            if (layout.headerSize == kDIBInfoHeaderSize)
                layout.tableOffset += 12;
        }
    } else {
        return std::nullopt;
    }
    if (planes != 1 || layout.width < 0 || layout.width > kMaxDIBDimension)
        return std::nullopt;
    // A negative height marks rows stored from the top down. The sign is removed in 64 bits, where
    // even -2147483648 can be negated.
    layout.topDown = height < 0;
    if (layout.topDown)
        height = -height;
    if (height > kMaxDIBDimension)
        return std::nullopt;
    layout.height = static_cast<std::int32_t>(height);
    layout.tableEntries = colourCount;
    // For a core header with 8 bits this is 12 + 256 * 3 = 780. Ten pixels per row then take 12
    // bytes, so five rows end at 840.
    layout.pixelOffset = layout.tableOffset + static_cast<std::size_t>(colourCount) * layout.entrySize;
    layout.rowSize = DIBRowSize(static_cast<std::uint64_t>(layout.width), layout.bitCount);
    layout.totalSize = layout.pixelOffset + layout.rowSize * static_cast<std::uint64_t>(layout.height);
    // Every part must lie within the given length, while extra bytes after the pixels are
    // accepted. The later readers take no length and depend on this check having been made.
    if (layout.pixelOffset > length || layout.totalSize > length || layout.totalSize > kMaxDIBBytes)
        return std::nullopt;
    return layout;
}

DIBPtr CanonicalDIB(const void* bytes, std::size_t length, std::size_t* size)
{
    // Set to 0 first, so that every failure below leaves a defined size behind.
    if (size)
        *size = 0;
    const std::optional<DIBLayout> layout = ValidateDIB(bytes, length);
    if (!layout)
        return nullptr;
    const auto* src = static_cast<const std::uint8_t*>(bytes);
    const std::uint32_t bits = layout->bitCount;
    const std::uint64_t imageBytes = layout->rowSize * static_cast<std::uint64_t>(layout->height);
    // The canonical form has a 40-byte header, a full table or the three masks, and bottom-up
    // rows. Its size follows from width, height and depth alone, so a source with a short table
    // can grow.
    const std::uint64_t total = kDIBInfoHeaderSize + CanonicalTableBytes(bits) + imageBytes;
    DIBPtr dib = AllocateDIB(static_cast<std::size_t>(total));
    if (!dib)
        return nullptr;
    std::uint8_t* out = DIBBytes(dib.get());

    BITMAPINFOHEADER header;
    header.biSize = kDIBInfoHeaderSize;
    header.biWidth = layout->width;
    header.biHeight = layout->height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bits);
    // 16-bit copies always carry their masks, 5-5-5 if the source had none. 32-bit sources with
    // masks are rewritten to plain byte order below, so they need no masks in the copy.
    header.biCompression = bits == 16 ? BI_BITFIELDS : BI_RGB;
    header.biSizeImage = static_cast<std::uint32_t>(imageBytes);
    // In a core-header DIB these offsets already fall into the colour table or the pixels, so no
    // resolution is read from there.
    if (layout->headerSize != kDIBCoreHeaderSize) {
        header.biXPelsPerMeter = ReadLE32s(src + kOffXPels);
        header.biYPelsPerMeter = ReadLE32s(src + kOffYPels);
    }
    StoreDIBHeader(header, out);

    std::uint8_t* table = out + kDIBInfoHeaderSize;
    std::array<std::uint32_t, 3> masks = kMasks555;
    // An offset of 0 means that the source has no masks, and the 5-5-5 defaults stay.
    if (layout->masksOffset)
        for (int i = 0; i < 3; ++i)
            masks[i] = ReadLE32(src + layout->masksOffset + 4 * i);
    if (bits <= 8) {
        for (std::uint32_t i = 0; i < layout->tableEntries; ++i) {
            const std::uint8_t* entry = src + layout->tableOffset + i * layout->entrySize;
            // Three bytes are copied whether the source entry has 3 or 4, so the fourth stays 0.
            // Entries that the source leaves out stay black.
            std::memcpy(table + 4 * i, entry, 3);
        }
    } else if (bits == 16) {
        for (int i = 0; i < 3; ++i)
            WriteLE32(table + 4 * i, masks[i]);
    }

    std::uint8_t* pixels = table + CanonicalTableBytes(bits);
    const std::size_t rowSize = static_cast<std::size_t>(layout->rowSize);
    const bool maskedTrueColour = bits == 32 && layout->compression == BI_BITFIELDS;
    for (std::int32_t row = 0; row < layout->height; ++row) {
        // Turns top-down rows over: with a height of 3, output row 0 comes from source row 2.
        const std::int32_t from = layout->topDown ? layout->height - 1 - row : row;
        const std::uint8_t* in = src + layout->pixelOffset + static_cast<std::size_t>(from) * rowSize;
        std::uint8_t* to = pixels + static_cast<std::size_t>(row) * rowSize;
        if (!maskedTrueColour) {
            // Both sides use the same pixel layout and row padding, so the row can be copied as it
            // is.
            std::memcpy(to, in, rowSize);
            continue;
        }
        // Masked 32-bit pixels are taken apart channel by channel and stored as blue, green, red.
        // The fourth byte stays 0, so any alpha is dropped.
        for (std::int32_t x = 0; x < layout->width; ++x) {
            const std::uint32_t v = ReadLE32(in + 4 * x);
            to[4 * x] = MaskedChannel(v, masks[2]);
            to[4 * x + 1] = MaskedChannel(v, masks[1]);
            to[4 * x + 2] = MaskedChannel(v, masks[0]);
        }
    }
    if (size)
        *size = static_cast<std::size_t>(total);
    return dib;
}

// ---- Reading canonical DIBs ----------------------------------------------------------------------------------

BITMAPINFOHEADER ReadDIBHeader(const BITMAPINFO* dib)
{
    BITMAPINFOHEADER h;
    // Without a DIB the caller gets a default-constructed header.
    if (!dib)
        return h;
    const std::uint8_t* p = DIBBytes(dib);
    h.biSize = ReadLE32(p);
    h.biWidth = ReadLE32s(p + kOffWidth);
    h.biHeight = ReadLE32s(p + kOffHeight);
    h.biPlanes = ReadLE16(p + kOffPlanes);
    h.biBitCount = ReadLE16(p + kOffBitCount);
    h.biCompression = ReadLE32(p + kOffCompression);
    h.biSizeImage = ReadLE32(p + kOffSizeImage);
    h.biXPelsPerMeter = ReadLE32s(p + kOffXPels);
    h.biYPelsPerMeter = ReadLE32s(p + kOffYPels);
    h.biClrUsed = ReadLE32(p + kOffClrUsed);
    h.biClrImportant = ReadLE32(p + kOffClrImportant);
    return h;
}

// Writes the fields one by one in little-endian order, so neither the struct's padding nor the
// alignment of out matters. The caller provides at least 40 bytes.
void StoreDIBHeader(const BITMAPINFOHEADER& h, void* out)
{
    auto* p = static_cast<std::uint8_t*>(out);
    WriteLE32(p, h.biSize);
    WriteLE32(p + kOffWidth, static_cast<std::uint32_t>(h.biWidth));
    WriteLE32(p + kOffHeight, static_cast<std::uint32_t>(h.biHeight));
    WriteLE16(p + kOffPlanes, h.biPlanes);
    WriteLE16(p + kOffBitCount, h.biBitCount);
    WriteLE32(p + kOffCompression, h.biCompression);
    WriteLE32(p + kOffSizeImage, h.biSizeImage);
    WriteLE32(p + kOffXPels, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    WriteLE32(p + kOffYPels, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    WriteLE32(p + kOffClrUsed, h.biClrUsed);
    WriteLE32(p + kOffClrImportant, h.biClrImportant);
}

std::uint64_t DIBRowSize(std::uint64_t width, std::uint32_t bitsPerPixel)
{
    // Rounds the bits up to whole bytes and those up to a multiple of 4. Five 24-bit pixels take
    // 15 bytes and get a row of 16; ten 1-bit pixels take 2 and get 4.
    return ((width * bitsPerPixel + 7) / 8 + 3) & ~std::uint64_t{3};
}

std::uint16_t CountDIBColours(const BITMAPINFO* dib)
{
    if (!dib)
        return 0;
    const std::uint8_t* p = DIBBytes(dib);
    std::uint16_t bits;
    if (ReadLE32(p) == kDIBInfoHeaderSize) {
        const std::uint32_t clrUsed = ReadLE32(p + kOffClrUsed);
        // A count in the header wins over the depth, even for true colour, because such a table
        // still lies in front of the pixels and has to be skipped.
        if (clrUsed != 0)
            return static_cast<std::uint16_t>(clrUsed);
        bits = ReadLE16(p + kOffBitCount);
    } else {
        bits = ReadLE16(p + kCoreOffBitCount);
    }
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    // The three masks count as three 4-byte entries, so DIBPixelData steps over 12 bytes and finds
    // the pixels at 40 + 12 = 52.
    case 16:
        return 3;
    default:
        return 0;
    }
}

std::uint16_t DIBColourTableSize(const BITMAPINFO* dib)
{
    if (!dib)
        return 0;
    // Any header size other than 40 is taken for a core header with 3-byte entries, here as in
    // CountDIBColours and DIBPixelData. The larger info headers must go through CanonicalDIB
    // first.
    const std::uint32_t entrySize = ReadLE32(DIBBytes(dib)) == kDIBInfoHeaderSize ? 4 : 3;
    return static_cast<std::uint16_t>(CountDIBColours(dib) * entrySize);
}

const std::uint8_t* DIBPixelData(const BITMAPINFO* dib)
{
    if (!dib)
        return nullptr;
    const std::uint32_t headerSize =
        ReadLE32(DIBBytes(dib)) == kDIBInfoHeaderSize ? kDIBInfoHeaderSize : kDIBCoreHeaderSize;
    return DIBBytes(dib) + headerSize + DIBColourTableSize(dib);
}

std::uint8_t* DIBPixelData(BITMAPINFO* dib)
{
    // Reuses the const overload, so the offset rule exists once. The cast is allowed because the
    // caller's pointer is not const.
    return const_cast<std::uint8_t*>(DIBPixelData(static_cast<const BITMAPINFO*>(dib)));
}

std::uint32_t PackedDIBSize(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel)
{
    const std::uint64_t size = kDIBInfoHeaderSize + CanonicalTableBytes(bitsPerPixel) +
                               std::uint64_t{height} * DIBRowSize(width, bitsPerPixel);
    // The sum is made in 64 bits and capped. 65535 x 65535 pixels at 32 bits need about 17 billion
    // bytes, which would otherwise wrap to a small number that looks plausible.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t CanonicalDIBSize(const BITMAPINFO* dib)
{
    if (!dib)
        return 0;
    const BITMAPINFOHEADER h = ReadDIBHeader(dib);
    // Negative dimensions count as 0, so the result is then just the header and the table.
    const std::uint64_t width = static_cast<std::uint32_t>(std::max(0, h.biWidth));
    const std::uint64_t height = static_cast<std::uint32_t>(std::max(0, h.biHeight));
    return kDIBInfoHeaderSize + CanonicalTableBytes(std::min<std::uint32_t>(h.biBitCount, 32)) +
           height * DIBRowSize(width, h.biBitCount);
}

// Writes the 40 header bytes only. Table and pixels are left for the caller to fill, as
// ImageToPackedDIB does after this call.
void FillDIBHeader(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel, void* header)
{
    BITMAPINFOHEADER h;
    h.biSize = kDIBInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitsPerPixel;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<std::uint32_t>(std::uint64_t{height} * DIBRowSize(width, bitsPerPixel));
    StoreDIBHeader(h, header);
}

void SetDIBMonoPixel(BITMAPINFO* dib, int x, int y, bool on)
{
    if (!dib)
        return;
    const BITMAPINFOHEADER h = ReadDIBHeader(dib);
    // Other depths and positions outside the picture are ignored, so callers can plot without
    // clipping.
    if (h.biBitCount != 1 || x < 0 || y < 0 || x >= h.biWidth || y >= h.biHeight)
        return;
    // y counts stored rows, so y = 0 is the bottom line of the picture. For x = 10 the byte is
    // number 1 and the bit 0x20.
    std::uint8_t* byte = DIBPixelData(dib) + static_cast<std::size_t>(y) * DIBRowSize(h.biWidth, 1) + x / 8;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (7 - x % 8));
    if (on)
        *byte |= bit;
    else
        *byte &= static_cast<std::uint8_t>(~bit);
}

QImage DIBToImage(const BITMAPINFO* dib)
{
    if (!dib)
        return QImage();
    const CanonicalPixelReader reader(dib);
    if (!reader.valid() || reader.width() == 0 || reader.height() == 0)
        return QImage();
    // The image takes 4 bytes per pixel whatever the DIB's depth, so a small 1-bit DIB can unfold
    // to 32 times its size. The limit is applied in 64 bits before anything is allocated.
    if (std::uint64_t{4} * static_cast<std::uint32_t>(reader.width()) * static_cast<std::uint32_t>(reader.height()) >
        kMaxDIBBytes)
        return QImage();
    QImage image(reader.width(), reader.height(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < reader.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int storedRow = reader.height() - 1 - y;
        for (int x = 0; x < reader.width(); ++x)
            line[x] = reader.At(x, storedRow);
    }
    return image;
}

DIBPtr ImageToPackedDIB(const QImage& image, std::uint8_t bitsPerPixel)
{
    // The limit also keeps the conversions of width and height to 16 bits below from cutting
    // anything off.
    if (image.isNull() || image.width() > kMaxDIBDimension || image.height() > kMaxDIBDimension)
        return nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return nullptr;
    const auto width = static_cast<std::uint16_t>(image.width());
    const auto height = static_cast<std::uint16_t>(image.height());
    DIBPtr dib = AllocateDIB(PackedDIBSize(width, height, bitsPerPixel));
    if (!dib)
        return nullptr;
    FillDIBHeader(width, height, bitsPerPixel, DIBBytes(dib.get()));
    // The header has to be filled in before this call, since the pixel offset is worked out from
    // its size, depth and colour count.
    std::uint8_t* pixels = DIBPixelData(dib.get());
    const std::size_t rowSize = DIBRowSize(width, bitsPerPixel);

    if (bitsPerPixel == 24) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        if (rgb.isNull())
            return nullptr;
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            std::uint8_t* row = pixels + static_cast<std::size_t>(height - 1 - y) * rowSize;
            for (int x = 0; x < width; ++x) {
                row[3 * x] = static_cast<std::uint8_t>(qBlue(line[x]));
                row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(line[x]));
                row[3 * x + 2] = static_cast<std::uint8_t>(qRed(line[x]));
            }
        }
        return dib;
    }

    const int maxColours = 1 << bitsPerPixel;
    QImage indexed;
    // An image that already has few enough colours keeps its own table and indices, so nothing is
    // matched again and no colour shifts.
    if ((image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
         image.format() == QImage::Format_MonoLSB) &&
        image.colorCount() <= maxColours) {
        indexed = image.convertToFormat(QImage::Format_Indexed8);
    } else if (bitsPerPixel == 1) {
        // Qt reduces the image to two colours first. The second step only unpacks the bits to one
        // index per byte, the form the copying loop below reads.
        indexed = image.convertToFormat(QImage::Format_Mono).convertToFormat(QImage::Format_Indexed8);
    } else {
        // The sixteen colours of the standard VGA palette, or Qt's own choice of up to 256 colours.
        static const QList<QRgb> kVga = {
            qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
        indexed = bitsPerPixel == 4 ? image.convertToFormat(QImage::Format_Indexed8, kVga)
                                    : image.convertToFormat(QImage::Format_Indexed8);
    }
    // The space in front of the pixels holds exactly maxColours entries, so a longer table would
    // run into the pixels.
    if (indexed.isNull() || indexed.colorCount() > maxColours)
        return nullptr;
    std::uint8_t* table = DIBBytes(dib.get()) + kDIBInfoHeaderSize;
    const QList<QRgb> colours = indexed.colorTable();
    // Entries beyond the image's own colours stay zero, which is black, and no pixel refers to
    // them.
    for (qsizetype i = 0; i < colours.size(); ++i) {
        table[4 * i] = static_cast<std::uint8_t>(qBlue(colours[i]));
        table[4 * i + 1] = static_cast<std::uint8_t>(qGreen(colours[i]));
        table[4 * i + 2] = static_cast<std::uint8_t>(qRed(colours[i]));
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = indexed.constScanLine(y);
        std::uint8_t* row = pixels + static_cast<std::size_t>(height - 1 - y) * rowSize;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = line[x];
            switch (bitsPerPixel) {
            case 1:
                // ORing is enough because the block started zeroed, and each pixel touches only
                // its own bit.
                row[x >> 3] |= static_cast<std::uint8_t>((index & 1) << (7 - (x & 7)));
                break;
            case 4:
                // The even column fills the upper half of the byte and the odd one the lower: the
                // indices 10 and 3 in columns 2 and 3 make byte 1 equal to 0xA3.
                row[x >> 1] |= static_cast<std::uint8_t>((x & 1) ? (index & 0x0F) : (index << 4));
                break;
            default:
                row[x] = index;
                break;
            }
        }
    }
    return dib;
}

// ---- Palettes -------------------------------------------------------------------------------------------------

std::uint32_t MakeDIBPalette(const BITMAPINFO* dib, DIBPalettePtr* out)
{
    // Returns 1 and leaves out untouched when an argument is missing, and 0 once a palette has
    // been handed over.
    if (!dib || !out)
        return 1;
    auto palette = std::make_unique<DIBPalette>();
    const std::uint16_t n = CountDIBColours(dib);
    if (n == 0) {
        // True-colour pictures: a palette of 256 entries from the system palette, which a true-colour screen
        // does not have, so every entry stays 0.
        palette->entries.resize(256);
    } else {
        const bool info = ReadLE32(DIBBytes(dib)) == kDIBInfoHeaderSize;
        const std::uint8_t* table = DIBBytes(dib) + (info ? kDIBInfoHeaderSize : kDIBCoreHeaderSize);
        const std::size_t entrySize = info ? 4 : 3;
        palette->entries.resize(n);
        for (std::uint16_t i = 0; i < n; ++i) {
            const std::uint8_t* entry = table + i * entrySize;
            // The table stores blue first and PALETTEENTRY red first, so the bytes are swapped
            // over.
            palette->entries[i] = PALETTEENTRY{entry[2], entry[1], entry[0], PC_NOCOLLAPSE};
        }
    }
    *out = std::move(palette);
    return 0;
}

// ---- Drawing --------------------------------------------------------------------------------------------------

int StretchPackedDIB(QPainter* dc, const Rect_t* destination, const BITMAPINFO* dib, const Rect_t* source,
                     HPALETTE /*palette: the devices here are true colour and draw from the DIB's table*/)
{
    // Returns 0 when nothing is drawn and otherwise the number of source rows, not of destination
    // rows.
    if (!dib || !DIBPixelData(dib) || !dc || !dc->isActive() || !destination || !source)
        return 0;
    const CanonicalPixelReader reader(dib);
    if (!reader.valid())
        return 0;

    // The extents are taken in 64 bits, since the difference of two int coordinates may not fit in
    // an int.
    const std::int64_t dw = std::int64_t{destination->right} - destination->left;
    const std::int64_t dh = std::int64_t{destination->bottom} - destination->top;
    const std::int64_t sw = std::int64_t{source->right} - source->left;
    const std::int64_t sh = std::int64_t{source->bottom} - source->top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return 0;
    // Destination in normal orientation (a negative extent on either side mirrors), within int arithmetic.
    const std::int64_t x0 = std::min(destination->left, destination->right);
    const std::int64_t y0 = std::min(destination->top, destination->bottom);
    // A quarter of the int range leaves room for the sums of positions and sizes that QRect and
    // the painter form later.
    constexpr std::int64_t kMax = std::numeric_limits<int>::max() / 4;
    if (std::abs(dw) > kMax || std::abs(dh) > kMax || x0 + std::abs(dw) > kMax || y0 + std::abs(dh) > kMax ||
        x0 < -kMax || y0 < -kMax)
        return 0;
    const QRect target(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::abs(dw)),
                       static_cast<int>(std::abs(dh)));
    // Mirroring happens when exactly one of the two rectangles is reversed; two reversed ones
    // cancel out.
    const bool mirrorX = (dw < 0) != (sw < 0);
    const bool mirrorY = (dh < 0) != (sh < 0);
    // Moves the start to the smaller edge: left = 10 and right = 4 give sw = -6 and a start of 4.
    // The direction is already recorded in mirrorX.
    const std::int64_t srcLeft = sw < 0 ? source->left + sw : source->left;
    const std::int64_t srcBottom = sh < 0 ? source->top + sh : source->top;  // the lowest row, counted from the bottom
    const std::int64_t srcWidth = std::abs(sw), srcHeight = std::abs(sh);

    const QRect visible = VisiblePart(dc, target);
    if (visible.isEmpty())
        return 0;
    // The source column of every visible column, computed once; -1 where it falls outside the DIB.
    std::vector<int> columns(static_cast<std::size_t>(visible.width()));
    for (int x = 0; x < visible.width(); ++x) {
        // The index counts from the target's edge, not from the visible part, so clipping does not
        // shift the picture. With the target at 100 and the visible part at 140, the first column
        // has i = 40.
        const std::int64_t i = visible.left() - target.left() + x;
        const std::int64_t column =
            srcLeft + NearestIndex(mirrorX ? target.width() - 1 - i : i, srcWidth, target.width());
        // The source rectangle may reach beyond the DIB, and such columns draw nothing.
        columns[static_cast<std::size_t>(x)] = column >= 0 && column < reader.width() ? static_cast<int>(column) : -1;
    }
    // Drawn in bands, so a page-sized destination needs no page-sized buffer.
    bool drewAny = false;
    for (int bandTop = 0; bandTop < visible.height(); bandTop += kStretchBandRows) {
        const int rows = std::min(kStretchBandRows, visible.height() - bandTop);
        QImage band(visible.width(), rows, QImage::Format_ARGB32_Premultiplied);
        if (band.isNull())
            return 0;
        // Pixels without a source stay transparent, so the destination shows through where the
        // source rectangle leaves the DIB.
        band.fill(Qt::transparent);
        bool drewBand = false;
        for (int y = 0; y < rows; ++y) {
            const std::int64_t j = visible.top() - target.top() + bandTop + y;
            const std::int64_t down = NearestIndex(mirrorY ? target.height() - 1 - j : j, srcHeight, target.height());
            // Turns a row counted from the top of the source into a stored row. With srcBottom = 0
            // and srcHeight = 10, the topmost row, down = 0, is stored row 9.
            const std::int64_t storedRow = srcBottom + srcHeight - 1 - down;
            if (storedRow < 0 || storedRow >= reader.height())
                continue;
            auto* line = reinterpret_cast<QRgb*>(band.scanLine(y));
            for (int x = 0; x < visible.width(); ++x) {
                const int column = columns[static_cast<std::size_t>(x)];
                if (column < 0)
                    continue;
                line[x] = reader.At(column, static_cast<int>(storedRow));
                drewBand = true;
            }
        }
        // A band that received no pixel is not sent to the painter at all.
        if (drewBand)
            DrawOpaquePixels(dc, visible.topLeft() + QPoint(0, bandTop), band);
        drewAny |= drewBand;
    }
    if (!drewAny)
        return 0;
    // The full height of the source rectangle is reported, even if clipping left only part of it
    // on the device.
    return static_cast<int>(srcHeight);
}

std::uint8_t DIBDepthForBitmap(std::uint32_t planes, std::uint32_t bitsPerPixel)
{
    // Planes and bits are multiplied to get the real depth, so 4 planes of 1 bit give 4. Anything
    // above 8, including 16, becomes 24.
    const std::uint64_t bits = std::uint64_t{planes} * bitsPerPixel;
    if (bits <= 1)
        return 1;
    if (bits <= 4)
        return 4;
    if (bits <= 8)
        return 8;
    return 24;
}

DIBPtr BitmapToPackedDIB(const QImage& bitmap, HPALETTE palette)
{
    if (bitmap.isNull())
        return nullptr;
    // QImage has no separate planes, so its depth alone decides: a 32-bit image is written as 24
    // bits.
    const std::uint8_t depth = DIBDepthForBitmap(1, static_cast<std::uint32_t>(bitmap.depth()));
    const bool indexed = bitmap.format() == QImage::Format_Indexed8 || bitmap.format() == QImage::Format_Mono ||
                         bitmap.format() == QImage::Format_MonoLSB;
    // A bitmap without colours of its own takes them from the palette given, as the screen would map it.
    if (depth <= 8 && !indexed && palette && !palette->entries.empty() &&
        palette->entries.size() <= (std::size_t{1} << depth)) {
        // Only a shallow image without its own table comes here, such as an 8-bit greyscale one.
        // The condition above makes sure that the palette fits the depth, so ImageToPackedDIB
        // keeps its table unchanged.
        QList<QRgb> colours;
        for (const PALETTEENTRY& e : palette->entries)
            colours.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
        return ImageToPackedDIB(bitmap.convertToFormat(QImage::Format_Indexed8, colours), depth);
    }
    return ImageToPackedDIB(bitmap, depth);
}

std::uint32_t MaskedTransparentCopy(QPainter* source, QPainter* destination, std::uint16_t dx, std::uint16_t dy,
                                    std::uint16_t w, std::uint16_t h, std::uint16_t sx, std::uint16_t sy,
                                    std::uint32_t transparent)
{
    // The pixels are read straight from the source's image, so a painter on any other device is
    // refused with 1. The result is 0 on success and also when no pixel is affected.
    const QImage* from = PainterImage(source);
    if (!from || !destination || !destination->isActive())
        return 1;
    // Only the part of the rectangle on the source image and on the destination device can change anything:
    // everywhere else the mask keeps the destination as it is.
    const QPoint shift(dx - sx, dy - sy);
    const QRect onSource = QRect(sx, sy, w, h).intersected(from->rect());
    // Clips in destination coordinates and moves the result back to source coordinates. With sx =
    // 10 and dx = 50 the shift is 40, so source column 15 is tested at destination column 55.
    const QRect region = VisiblePart(destination, onSource.translated(shift)).translated(-shift);
    if (region.isEmpty())
        return 0;
    const QImage src = from->copy(region).convertToFormat(QImage::Format_RGB32);
    // Both the key and each pixel are compared without their alpha bits, which carry no colour.
    const QRgb key = ColourRefToRgb(transparent) & RGB_MASK;

    // mask: white where the destination shows through; inked: the source with those pixels black;
    // overlay: the source with those pixels left out.
    QImage mask(region.size(), QImage::Format_RGB32), inked(region.size(), QImage::Format_RGB32),
        overlay(region.size(), QImage::Format_ARGB32_Premultiplied);
    if (src.isNull() || mask.isNull() || inked.isNull() || overlay.isNull())
        return 1;
    for (int y = 0; y < region.height(); ++y) {
        auto* maskLine = reinterpret_cast<QRgb*>(mask.scanLine(y));
        auto* inkedLine = reinterpret_cast<QRgb*>(inked.scanLine(y));
        auto* overlayLine = reinterpret_cast<QRgb*>(overlay.scanLine(y));
        const auto* srcLine = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < region.width(); ++x) {
            const QRgb pixel = srcLine[x];
            const bool clear = (pixel & RGB_MASK) == key;
            maskLine[x] = clear ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            inkedLine[x] = clear ? qRgb(0, 0, 0) : pixel;
            overlayLine[x] = clear ? 0 : pixel;
        }
    }
    const QPoint at = region.topLeft() + shift;
    destination->save();
    destination->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The AND keeps the destination under white and clears it to black elsewhere; the OR then puts
    // the inked colours on the black pixels and changes nothing under black ink. The order
    // matters, because ORing first would mix the old colours in.
    if (destination->paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        destination->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        destination->drawImage(at, mask);
        destination->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        destination->drawImage(at, inked);
    } else {
        // Engines without raster operations get the same picture in one step, since the overlay is
        // transparent wherever the mask is white.
        destination->setCompositionMode(QPainter::CompositionMode_SourceOver);
        destination->drawImage(at, overlay);
    }
    destination->restore();
    return 0;
}

int TransparentBlt(QPainter* destination, int xDest, int yDest, int wDest, int hDest, QPainter* source, int xSrc,
                   int ySrc, int wSrc, int hSrc, std::uint32_t transparent)
{
    const QImage* from = PainterImage(source);
    if (!from || !destination || !destination->isActive())
        return 0;
    // Unlike StretchPackedDIB, negative extents do not mirror here: they are refused, as are empty
    // ones.
    if (wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0)
        return 0;
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    // The far edges are added in 64 bits, so an overflow is detected before the sums are formed as
    // int.
    if (std::int64_t{xDest} + wDest > kMax || std::int64_t{yDest} + hDest > kMax || std::int64_t{xSrc} + wSrc > kMax ||
        std::int64_t{ySrc} + hSrc > kMax)
        return 0;
    const QRect visible = VisiblePart(destination, QRect(xDest, yDest, wDest, hDest));
    const QRect onSource = QRect(xSrc, ySrc, wSrc, hSrc).intersected(from->rect());
    // Having nothing visible to draw counts as success, while 0 is kept for bad arguments and
    // failed allocations.
    if (visible.isEmpty() || onSource.isEmpty())
        return 1;
    // Only the part of the source on the image is copied, so the rows and columns below are made
    // relative to onSource before they index it.
    const QImage src = from->copy(onSource).convertToFormat(QImage::Format_RGB32);
    const QRgb key = ColourRefToRgb(transparent) & RGB_MASK;
    QImage part(visible.size(), QImage::Format_ARGB32_Premultiplied);
    if (src.isNull() || part.isNull())
        return 0;
    part.fill(Qt::transparent);
    for (int y = 0; y < visible.height(); ++y) {
        // The row is counted from yDest, not from the top of the visible part, so a partly hidden
        // copy samples the same rows as a whole one.
        const int row = ySrc + NearestIndex(visible.top() - yDest + y, hSrc, hDest);
        // QRect's bottom() and right() are the last row and column inside, so only values beyond
        // them are skipped. Those pixels stay transparent.
        if (row < onSource.top() || row > onSource.bottom())
            continue;
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        const auto* srcLine = reinterpret_cast<const QRgb*>(src.constScanLine(row - onSource.top()));
        for (int x = 0; x < visible.width(); ++x) {
            const int column = xSrc + NearestIndex(visible.left() - xDest + x, wSrc, wDest);
            if (column < onSource.left() || column > onSource.right())
                continue;
            const QRgb pixel = srcLine[column - onSource.left()];
            // The key is compared with the single pixel sampled, with no smoothing between
            // neighbours, so no mixed colours appear along the transparent edges. The alpha is set
            // to full because the target format uses it.
            if ((pixel & RGB_MASK) != key)
                line[x] = pixel | 0xFF000000u;
        }
    }
    DrawOpaquePixels(destination, visible.topLeft(), part);
    return 1;
}
