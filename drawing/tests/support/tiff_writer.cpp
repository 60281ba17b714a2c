// The tests' TIFF writer: libtiff writes into an anonymous file in memory, whose bytes are the result.
#include "tiff_writer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Packs the values of one row, each of bits bits, as TIFF stores them: bytes for 8, 16-bit words
// in the host's order (libtiff swaps them for the file), and smaller ones from the high bit down.
void PackRow(const std::vector<std::uint32_t>& values, int bits, std::uint8_t* out)
{
    // The copy goes through memcpy because out is a byte pointer with no promise of 16-bit
    // alignment; bits of a value above the low 16 are dropped.
    if (bits == 16) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto word = static_cast<std::uint16_t>(values[i]);
            std::memcpy(out + 2 * i, &word, 2);
        }
        return;
    }
    // The bit position runs on across values, so neighbouring samples share bytes: at 4 bits, 0xA
    // then 0x3 give the single byte 0xA3. Bits are only ever set, so the caller must pass a zeroed
    // buffer.
    std::size_t bit = 0;
    for (const std::uint32_t value : values)
        for (int b = bits - 1; b >= 0; --b, ++bit)
            if ((value >> b) & 1)
                out[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
}

// The values of row y from x on, count pixels, of plane (every sample for one plane).
std::vector<std::uint32_t> RowValues(const TiffLayout& layout, const TiffSamples& samples, int y, int x, int count,
                                     int plane)
{
    // With separate planes the plane number is itself the sample index and each pixel gives one
    // value. Otherwise plane is ignored and samples interleave: two pixels of three samples give
    // six values.
    std::vector<std::uint32_t> values;
    for (int i = 0; i < count; ++i) {
        if (layout.planar == PLANARCONFIG_SEPARATE)
            values.push_back(samples(x + i, y, plane));
        else
            for (int s = 0; s < layout.samplesPerPixel; ++s)
                values.push_back(samples(x + i, y, s));
    }
    return values;
}

// Must run before WriteSamples, whose buffer sizes libtiff works out from these fields. The first
// refused field stops the rest from being set.
bool WriteFields(TIFF* tiff, int width, int height, const TiffLayout& layout)
{
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The predictor tag belongs to the codec, so libtiff knows it only after the compression has
    // been set.
    if (layout.predictor != PREDICTOR_NONE)
        ok = ok && TIFFSetField(tiff, TIFFTAG_PREDICTOR, layout.predictor);
    if (layout.tileSide != 0)
        ok = ok && TIFFSetField(tiff, TIFFTAG_TILEWIDTH, layout.tileSide) &&
             TIFFSetField(tiff, TIFFTAG_TILELENGTH, layout.tileSide);
    else
        ok = ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    // libtiff reads 2^bitsPerSample entries from each of the three pointers, so the bit depth must
    // be set first and the map must be full. At 4 bits it holds 48 entries, with green starting at
    // 16 and blue at 32.
    if (!layout.colourMap.empty()) {
        const std::size_t colours = layout.colourMap.size() / 3;
        ok = ok && TIFFSetField(tiff, TIFFTAG_COLORMAP, layout.colourMap.data(), layout.colourMap.data() + colours,
                                layout.colourMap.data() + 2 * colours);
    }
    if (!layout.extraSamples.empty())
        ok = ok && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(layout.extraSamples.size()),
                                layout.extraSamples.data());
    return ok;
}

bool WriteSamples(TIFF* tiff, int width, int height, const TiffLayout& layout, const TiffSamples& samples)
{
    const int planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samplesPerPixel : 1;
    if (layout.tileSide == 0) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
        // Each plane is finished before the next begins, so rows reach libtiff in sequence, as
        // compressed strips need.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < height; ++y) {
                // PackRow needs zeroes, and libtiff may have changed the buffer in place while
                // swapping bytes.
                std::fill(row.begin(), row.end(), 0);
                PackRow(RowValues(layout, samples, y, 0, width, plane), layout.bitsPerSample, row.data());
                if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y),
                                      static_cast<std::uint16_t>(plane)) < 0)
                    return false;
            }
        return true;
    }
    const int side = static_cast<int>(layout.tileSide);
    const std::size_t rowBytes = static_cast<std::size_t>(TIFFTileRowSize(tiff));
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tiff)));
    for (int plane = 0; plane < planes; ++plane)
        for (int top = 0; top < height; top += side)
            for (int left = 0; left < width; left += side) {
                // Tiles at the right and bottom edges are written whole, with zeroes beyond the
                // picture. At width 40 and side 16 the last tile starts at 32 and only 8 of its
                // columns are packed.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = top; y < std::min(top + side, height); ++y)
                    PackRow(RowValues(layout, samples, y, left, std::min(side, width - left), plane),
                            layout.bitsPerSample, tile.data() + static_cast<std::size_t>(y - top) * rowBytes);
                if (TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                                  0, static_cast<std::uint16_t>(plane)) < 0)
                    return false;
            }
    return true;
}

}  // namespace

std::vector<std::uint8_t> WriteTiff(int width, int height, const TiffLayout& layout, const TiffSamples& samples)
{
    const int file = memfd_create("tiff", MFD_CLOEXEC);
    if (file < 0)
        return {};
    // libtiff closes the descriptor it writes through; the file stays open through the other.
    const int written = dup(file);
    TIFF* tiff = written < 0 ? nullptr : TIFFFdOpen(written, "fixture.tif", layout.bigEndian ? "wb" : "wl");
    bool ok = tiff != nullptr && WriteFields(tiff, width, height, layout) &&
              WriteSamples(tiff, width, height, layout, samples);
    if (tiff != nullptr) {
        // The directory call stands first so that it runs even after a failure, while ok still
        // keeps the earlier result.
        ok = TIFFWriteDirectory(tiff) && ok;
        TIFFClose(tiff);
    } else if (written >= 0) {
        // When TIFFFdOpen fails it leaves the descriptor open, so it is closed here.
        close(written);
    }
    std::vector<std::uint8_t> bytes;
    // A failed write gives -1, which skips the read and returns an empty vector.
    const off_t size = ok ? lseek(file, 0, SEEK_END) : -1;
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        // pread starts at offset 0 whatever the shared file position, which lseek has just moved
        // to the end. A short read counts as failure.
        if (pread(file, bytes.data(), bytes.size(), 0) != size)
            bytes.clear();
    }
    close(file);
    return bytes;
}
