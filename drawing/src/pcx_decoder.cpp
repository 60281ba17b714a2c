// The PCX decoder of the image toolkit: the 128-byte header, run-length or raw scan lines (a run may go on into
// the next line), packed and planar indexed pixels with the header's or the trailing 256-colour palette, and
// 24-bit colour in three planes.
#include "raziri/image_toolkit.h"

#include "dib_bytes.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace raziri_bytes;

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::size_t kTrailingPaletteSize = 769;  // the marker 0x0C and 256 RGB triples
constexpr std::uint8_t kTrailingPaletteMarker = 0x0C;
constexpr int kMaxRun = 63;

// The sixteen colours a PCX file means when its header carries no palette.
constexpr std::array<QRgb, 16> kDefaultEga = {0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
                                              0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
                                              0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};

// The decoded byte stream of the scan lines; runs carry over from one line to the next.
class ScanLineStream {
public:
    ScanLineStream(const std::uint8_t* data, std::size_t length, bool encoded)
        : m_data(data), m_length(length), m_encoded(encoded)
    {
    }

    // Fills the line; false when the data ends first.
    bool Read(std::uint8_t* line, std::size_t size)
    {
        std::size_t filled = 0;
        while (filled < size) {
            if (m_runLeft > 0) {
                const std::size_t n = std::min<std::size_t>(m_runLeft, size - filled);
                std::fill_n(line + filled, n, m_runValue);
                filled += n;
                m_runLeft -= n;
                continue;
            }
            if (m_pos >= m_length)
                return false;
            const std::uint8_t byte = m_data[m_pos++];
            if (m_encoded && (byte & 0xC0) == 0xC0) {
                if (m_pos >= m_length)
                    return false;
                m_runLeft = byte & 0x3F;
                m_runValue = m_data[m_pos++];
            } else {
                line[filled++] = byte;
            }
        }
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_length;
    bool m_encoded;
    std::size_t m_pos = 0;
    std::size_t m_runLeft = 0;
    std::uint8_t m_runValue = 0;
};

// A 1-bit picture's two colours: the header palette's first two entries, or black and white where
// the header gives no two distinct colours (an empty palette, a version that has none).
std::array<QRgb, 256> TwoColourPalette(const std::uint8_t* header)
{
    std::array<QRgb, 256> palette{};
    const std::uint8_t* map = header + 16;
    const bool distinct = header[1] != 3 && !std::equal(map, map + 3, map + 3);
    palette[0] = distinct ? qRgb(map[0], map[1], map[2]) : qRgb(0, 0, 0);
    palette[1] = distinct ? qRgb(map[3], map[4], map[5]) : qRgb(255, 255, 255);
    return palette;
}

std::array<QRgb, 256> HeaderPalette(const std::uint8_t* header)
{
    std::array<QRgb, 256> palette{};
    const std::uint8_t version = header[1];
    const std::uint8_t* map = header + 16;
    const bool empty = std::all_of(map, map + 48, [](std::uint8_t b) { return b == 0; });
    for (int i = 0; i < 16; ++i)
        palette[i] = (version == 3 || empty) ? kDefaultEga[i] : qRgb(map[3 * i], map[3 * i + 1], map[3 * i + 2]);
    return palette;
}

}  // namespace

QImage DecodePCX(const std::uint8_t* bytes, std::size_t length)
{
    if (!bytes || length < kHeaderSize || bytes[0] != kManufacturer)
        return QImage();
    const std::uint8_t* header = bytes;
    const std::uint8_t encoding = header[2];
    const std::uint8_t bits = header[3];
    const int xMin = ReadLE16(header + 4), yMin = ReadLE16(header + 6);
    const int xMax = ReadLE16(header + 8), yMax = ReadLE16(header + 10);
    const std::uint8_t planes = header[65];
    const std::size_t bytesPerLine = ReadLE16(header + 66);
    if (encoding > 1 || xMax < xMin || yMax < yMin)
        return QImage();
    const int width = xMax - xMin + 1, height = yMax - yMin + 1;

    const bool packed = planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
    const bool planar = bits == 1 && planes >= 2 && planes <= 4;
    const bool trueColour = bits == 8 && (planes == 3 || planes == 4);
    if (!packed && !planar && !trueColour)
        return QImage();
    if (!PictureSizeAllowed(width, height))
        return QImage();
    if (bytesPerLine < (static_cast<std::size_t>(width) * bits + 7) / 8)
        return QImage();

    const std::uint8_t* data = bytes + kHeaderSize;
    std::size_t dataLength = length - kHeaderSize;
    std::array<QRgb, 256> palette{};
    if (packed && bits == 8) {
        const bool trailing =
            dataLength >= kTrailingPaletteSize && bytes[length - kTrailingPaletteSize] == kTrailingPaletteMarker;
        const std::uint8_t* map = bytes + length - kTrailingPaletteSize + 1;
        for (int i = 0; i < 256; ++i)
            palette[i] = trailing ? qRgb(map[3 * i], map[3 * i + 1], map[3 * i + 2]) : qRgb(i, i, i);
        if (trailing)
            dataLength -= kTrailingPaletteSize;
    } else if (packed && bits == 1) {
        palette = TwoColourPalette(header);
    } else if (!trueColour) {
        palette = HeaderPalette(header);
    }

    // The data must be able to hold the declared lines before the picture is allocated.
    const std::size_t lineBytes = bytesPerLine * planes;
    const std::uint64_t needed = std::uint64_t{lineBytes} * static_cast<std::uint64_t>(height);
    const std::uint64_t mostDecodable =
        encoding ? std::uint64_t{dataLength / 2} * kMaxRun + dataLength % 2 : std::uint64_t{dataLength};
    if (needed > mostDecodable)
        return QImage();

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    std::vector<std::uint8_t> line(lineBytes);
    ScanLineStream stream(data, dataLength, encoding == 1);
    for (int y = 0; y < height; ++y) {
        if (!stream.Read(line.data(), lineBytes))
            return QImage();
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (trueColour) {
                out[x] = qRgb(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x]);
            } else if (planar) {
                int index = 0;
                for (int p = 0; p < planes; ++p)
                    index |= ((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p;
                out[x] = palette[index];
            } else {
                const int perByte = 8 / bits;
                const int shift = 8 - bits * (x % perByte + 1);
                out[x] = palette[(line[x / perByte] >> shift) & ((1 << bits) - 1)];
            }
        }
    }
    return image;
}
