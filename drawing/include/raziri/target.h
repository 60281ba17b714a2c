// The handheld a drawing is sent to: SketchTargetInterface (screen depth, coordinate range,
// picture transfer, which point message it gets, picture headers), ColourMapper (the ink
// thresholds of a monochrome screen) and GETCOL, the colour table shared with the link's colour
// indices.
#pragma once

#include <cstdint>
#include <memory>

#include <zov.h>

#include "raziri/export.h"
#include "raziri/geometry.h"

// Entries 0 to 8 of the colour table (0 white, 1 black, 2 red, 3 green, 4 blue, 5 pink,
// 6 light grey, 7 grey, 8 dark green); any other index gives white.
RAZIRI_API COLORREF GETCOL(unsigned index) noexcept;

class RAZIRI_API ColourMapper {
public:
    ColourMapper(unsigned red = 128, unsigned green = 128, unsigned blue = 128) noexcept;
    ColourMapper(const ColourMapper&) noexcept = default;
    ColourMapper& operator=(const ColourMapper&) noexcept = default;

    void SetMapper(unsigned red, unsigned green, unsigned blue) noexcept;
    unsigned GetRedMapValue() const noexcept { return red; }
    unsigned GetGreenMapValue() const noexcept { return green; }
    unsigned GetBlueMapValue() const noexcept { return blue; }

private:
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};

// A target is small (one-byte coordinates, tiny points, the 4-byte picture header) when its
// coordinates are unsigned, targetMax is below 255 and it has at most 8 bits per pixel; every
// other target is wide (16-bit coordinates, coordinate points, the 9-byte header).
class RAZIRI_API SketchTargetInterface {
public:
    enum TxImageType : int32_t {
        TX_IMAGE_DIB = 0,   // raw packed DIB, picture kind 3
        TX_IMAGE_JPEG = 1,  // JPEG file image, picture kind 1
    };

    // Length of the picture headers.
    static constexpr unsigned short kWideHeaderLength = 9;
    static constexpr unsigned short kSmallHeaderLength = 4;

    SketchTargetInterface(unsigned char bitsPerPixel, unsigned targetMax, bool signedCoords) noexcept;
    SketchTargetInterface(const SketchTargetInterface&) noexcept = default;
    SketchTargetInterface& operator=(const SketchTargetInterface&) noexcept = default;

    // Replaces the three; the thresholds and the picture transfer type stay.
    void SetInterfaceParams(unsigned char bitsPerPixel, unsigned targetMax, bool signedCoords) noexcept;
    void SetMapThresholds(const ColourMapper& mapper) noexcept { thresholds = mapper; }
    void SetTxImageType(TxImageType type) noexcept { txImageType = type; }
    TxImageType GetTxImageType() const noexcept { return txImageType; }
    unsigned char GetTargetBPP() const noexcept { return bitsPerPixel; }
    unsigned GetTargetMax() const noexcept { return targetMax; }
    bool AreTargetCoordsSigned() const noexcept { return signedCoords; }
    bool IsSmallTarget() const noexcept;

    // 1 when a monochrome target takes the colour as ink (every channel at or below its threshold).
    unsigned MapColour(unsigned colour) const noexcept;

    // The coordinates a point message can carry, as a closed rectangle in handheld pixels: 0 to
    // targetMax - 1 on a small target, the 16 bits of a coordinate point on a wide one.
    Rect_t GetCoordinateRange() const noexcept;

    // Sends one point, already in handheld pixels: a coordinate point on a wide target; on a small
    // one a tiny point, or IMGRES_NOTHING_DONE without sending when it lies outside 0..targetMax-1.
    uint32_t SendPoint(int x, int y, unsigned colour) const;

    // The 9-byte picture header (kind, x, y, width, height, big-endian). Null when it cannot be
    // allocated; length is then left unchanged.
    std::unique_ptr<unsigned char[]> GetBitmapHeader(Point_t position, SIZE size, unsigned short* length,
                                                     TxImageType kind) const;
    // The 4-byte header (kind 0, x, y, width, one byte each) on a small target, else the 9-byte
    // header with height 0.
    std::unique_ptr<unsigned char[]> GetBitmapHeader(Point_t position, unsigned short width, unsigned short* length,
                                                     TxImageType kind) const;

protected:
    friend class SketchDrawingContext;
    // The drawing context's default: 24 bits per pixel, bound 0x7FFFFFFF, signed.
    SketchTargetInterface() noexcept;

private:
    uint8_t bitsPerPixel;
    uint32_t targetMax;
    bool signedCoords;
    ColourMapper thresholds;
    TxImageType txImageType = TX_IMAGE_DIB;
};
