// Packed device-independent bitmaps (DIBs): one block holding a header, a colour table and rows of pixels,
// byte for byte in the DIB format (little-endian, rows padded to 4 bytes, bottom row first).
//
// Every DIB that comes from outside (the handheld, a file, the clipboard, an import) passes ValidateDIB and is
// turned into a canonical copy by CanonicalDIB: a 40-byte header, a full colour table (2, 16 or 256 entries for
// 1, 4 and 8 bits, three colour masks for 16, none for 24 and 32), sizes computed from the dimensions, bottom-up
// rows. The other functions here work on canonical DIBs only, so they never need the block's length.
//
// The drawing functions take a QPainter as the device context; colours are COLORREF values (0x00BBGGRR).
#pragma once

#include "raziri/export.h"
#include "raziri/geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QImage;
class QPainter;

// A packed DIB is only ever addressed as bytes through this type; it has no C++ layout of its own.
struct BITMAPINFO;

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

inline constexpr std::uint32_t kDIBInfoHeaderSize = 40;
inline constexpr std::uint32_t kDIBCoreHeaderSize = 12;
// Limits of a picture the library accepts: the drawing keeps a picture's width and height in 16 bits and crops
// with values below 0x7FFF; the block must fit in memory comfortably.
inline constexpr std::int32_t kMaxDIBDimension = 32767;
inline constexpr std::uint64_t kMaxDIBBytes = 256ull * 1024 * 1024;

// The fields of a 40-byte header in host order (read and written byte by byte, never overlaid on the block).
struct BITMAPINFOHEADER {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// DIB blocks come from the library's C heap and go back to it (FreeDIB, or CRaziriApp::FreeConvertedDIB).
RAZIRI_API void FreeDIB(BITMAPINFO* dib) noexcept;
struct DIBFree {
    void operator()(BITMAPINFO* dib) const noexcept { FreeDIB(dib); }
};
using DIBPtr = std::unique_ptr<BITMAPINFO, DIBFree>;

// A zero-filled block of that many bytes; null when it is over kMaxDIBBytes or memory is short.
RAZIRI_API DIBPtr AllocateDIB(std::size_t bytes);

inline const std::uint8_t* DIBBytes(const BITMAPINFO* dib)
{
    return reinterpret_cast<const std::uint8_t*>(dib);
}
inline std::uint8_t* DIBBytes(BITMAPINFO* dib)
{
    return reinterpret_cast<std::uint8_t*>(dib);
}

// ---- Validation and canonical copies -------------------------------------------------------------------------

// Where the parts of a DIB lie, as ValidateDIB found them. height is the number of rows (always >= 0).
struct DIBLayout {
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool topDown = false;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t tableEntries = 0;  // colour-table entries present in the block
    std::uint32_t entrySize = 4;     // 3 after a core header
    std::size_t tableOffset = 0;
    std::size_t masksOffset = 0;  // the three colour masks of BI_BITFIELDS; 0 when there are none
    std::size_t pixelOffset = 0;
    std::uint64_t rowSize = 0;
    std::uint64_t totalSize = 0;  // pixelOffset + height * rowSize: the bytes the DIB needs
};

// The one check every DIB from outside passes: header size (12, 40, 52, 56, 108 or 124), planes 1, bit depth
// (1, 4, 8, 24; 16 and 32 too after a 40-byte or longer header), compression (BI_RGB, or BI_BITFIELDS at 16 and
// 32 bits), colour count, dimensions (0 to kMaxDIBDimension) and the computed size within length and under
// kMaxDIBBytes. Nothing past length is read.
RAZIRI_API std::optional<DIBLayout> ValidateDIB(const void* bytes, std::size_t length);

// A canonical copy of a valid DIB (top-down rows turned bottom-up, core headers widened, 32-bit colour masks
// applied); null when the bytes are not a picture. size receives the copy's length.
RAZIRI_API DIBPtr CanonicalDIB(const void* bytes, std::size_t length, std::size_t* size = nullptr);

// ---- Reading canonical DIBs ----------------------------------------------------------------------------------

RAZIRI_API BITMAPINFOHEADER ReadDIBHeader(const BITMAPINFO* dib);
// Writes the 40 header bytes of header into out.
RAZIRI_API void StoreDIBHeader(const BITMAPINFOHEADER& header, void* out);

// Bytes of one row: ((width x bits + 7) / 8) rounded up to a multiple of 4.
RAZIRI_API std::uint64_t DIBRowSize(std::uint64_t width, std::uint32_t bitsPerPixel);

// Colour-table entries: biClrUsed of a 40-byte header when not 0, else 2, 16, 256 or 3 (masks) for 1, 4, 8, 16
// bits, 0 otherwise. A header of any other size is read as a 12-byte core header. 0 for null.
RAZIRI_API std::uint16_t CountDIBColours(const BITMAPINFO* dib);
// Bytes of the colour table (4 per entry after a 40-byte header, 3 after a core header); 0 for null.
RAZIRI_API std::uint16_t DIBColourTableSize(const BITMAPINFO* dib);
// The first row of pixels; null for null.
RAZIRI_API const std::uint8_t* DIBPixelData(const BITMAPINFO* dib);
RAZIRI_API std::uint8_t* DIBPixelData(BITMAPINFO* dib);
// Bytes of a canonical packed DIB: 40 + colour table (as for biClrUsed 0) + height x row size.
RAZIRI_API std::uint32_t PackedDIBSize(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel);
// The canonical size of a canonical DIB, from its own header; 0 for null.
RAZIRI_API std::uint64_t CanonicalDIBSize(const BITMAPINFO* dib);
// Zeroes the 40 bytes at header, then writes size 40, width, height, planes 1, the depth, BI_RGB and the image size.
RAZIRI_API void FillDIBHeader(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel, void* header);
// Sets or clears pixel (x, y) of a 1-bit canonical DIB; y is the stored row. Pixels outside the DIB are ignored.
RAZIRI_API void SetDIBMonoPixel(BITMAPINFO* dib, int x, int y, bool on);

// The canonical DIB as a top-down RGB32 image; a null image for null or an unsupported layout.
RAZIRI_API QImage DIBToImage(const BITMAPINFO* dib);
// A canonical DIB of the image at 1, 4, 8 or 24 bits (indexed images keep their colour table when it fits);
// null when the image is null or too large.
RAZIRI_API DIBPtr ImageToPackedDIB(const QImage& image, std::uint8_t bitsPerPixel);

// ---- Palettes -------------------------------------------------------------------------------------------------

inline constexpr std::uint8_t PC_NOCOLLAPSE = 4;

struct PALETTEENTRY {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
};

// A logical palette. Pictures keep one per DIB; the true-colour devices here draw from the DIB's own table.
struct DIBPalette {
    std::vector<PALETTEENTRY> entries;
};
using DIBPalettePtr = std::unique_ptr<DIBPalette>;
using HPALETTE = const DIBPalette*;

// Makes the palette of a canonical DIB into out: 0 made, 1 failed.
RAZIRI_API std::uint32_t MakeDIBPalette(const BITMAPINFO* dib, DIBPalettePtr* out);

// ---- Drawing --------------------------------------------------------------------------------------------------

// Draws the source rectangle of the DIB's pixels (x from the left, y counted in rows from the bottom row, as the
// platform's DIB stretch counts them for bottom-up DIBs) into the destination rectangle (device coordinates;
// a negative width or height mirrors), nearest neighbour, as a plain copy. Returns the source rows, 0 when the
// DIB, its pixels, the painter or the rectangles give nothing to draw.
RAZIRI_API int StretchPackedDIB(QPainter* dc, const Rect_t* destination, const BITMAPINFO* dib, const Rect_t* source,
                                HPALETTE palette);

// The depth of the DIB made from a bitmap of these planes and bits: 1, 4, 8 or 24.
RAZIRI_API std::uint8_t DIBDepthForBitmap(std::uint32_t planes, std::uint32_t bitsPerPixel);
// A canonical packed DIB of a bitmap; null for a null image or when memory is short.
RAZIRI_API DIBPtr BitmapToPackedDIB(const QImage& bitmap, HPALETTE palette);

// Copies a w x h rectangle from the source's image at (sx, sy) to the destination at (dx, dy), leaving out the
// pixels of the transparent colour. On a raster destination it is the mask copy (destination AND mask, then OR
// the source with its transparent pixels blacked); on other devices the opaque pixels are drawn over it.
// The source painter must paint on a QImage, which is left unchanged. 0 done, 1 failed.
RAZIRI_API std::uint32_t MaskedTransparentCopy(QPainter* source, QPainter* destination, std::uint16_t dx,
                                               std::uint16_t dy, std::uint16_t w, std::uint16_t h, std::uint16_t sx,
                                               std::uint16_t sy, std::uint32_t transparent);

// The transparent blit of the platform: the source rectangle stretched (nearest neighbour) into the destination
// rectangle without the pixels of the transparent colour. Nonzero done, 0 failed.
RAZIRI_API int TransparentBlt(QPainter* destination, int xDest, int yDest, int wDest, int hDest, QPainter* source,
                              int xSrc, int ySrc, int wSrc, int hSrc, std::uint32_t transparent);
using TransparentBltFunction = int (*)(QPainter*, int, int, int, int, QPainter*, int, int, int, int, std::uint32_t);
