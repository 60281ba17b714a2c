// TIFF files written by libtiff for the tests, in the layouts other programs write: any photometric
// interpretation, samples of 1 to 16 bits in one plane or in one plane each, strips or tiles, any of
// libtiff's compressions with or without the predictor, either byte order.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <vector>

struct TiffLayout {
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t samplesPerPixel = 3;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t predictor = PREDICTOR_NONE;
    // 0: strips of rowsPerStrip rows; otherwise square tiles of that side (a multiple of 16).
    std::uint32_t tileSide = 0;
    std::uint32_t rowsPerStrip = 3;
    bool bigEndian = false;
    // For a palette: the red, then the green, then the blue values of its 2^bitsPerSample colours.
    std::vector<std::uint16_t> colourMap;
    // EXTRASAMPLE_* of the samples after the colour ones (alpha).
    std::vector<std::uint16_t> extraSamples;
};

// Sample s of the pixel (x, y), within the layout's bits.
using TiffSamples = std::function<std::uint32_t(int x, int y, int s)>;

// The file that libtiff writes for a width x height picture of these samples; empty when libtiff
// refuses to write it.
std::vector<std::uint8_t> WriteTiff(int width, int height, const TiffLayout& layout, const TiffSamples& samples);
