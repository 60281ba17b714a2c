// Coordinate mappers: MapperBase relates device or handheld pixels to drawing units by one scale
// and one offset; VirtualDisplay is the mapper of the handheld's window on the desktop and draws
// that window's red XOR frame.
#pragma once

#include <cstdint>

#include "raziri/export.h"
#include "raziri/geometry.h"

class SketchDrawingContext;

// Mappers are plain members of their owners and are never deleted through a base pointer.
class RAZIRI_API MapperBase {
public:
    enum Transformation : int32_t {
        TRANSFORM_NONE = 0,
        TRANSFORM_TO_DRAWING = 1,  // p * scale + offset: device or handheld pixels to drawing units
        TRANSFORM_TO_DEVICE = 2,   // (p - offset) / scale: drawing units to device or handheld pixels
    };

    MapperBase() noexcept;
    explicit MapperBase(float scale) noexcept;
    MapperBase(Point_t offset, float scale) noexcept;
    explicit MapperBase(const MapperBase* other) noexcept;  // null gives the default mapper
    MapperBase(const MapperBase& other) noexcept;
    // Copies size, offset and scale; the object keeps its own class.
    MapperBase& operator=(const MapperBase& other) noexcept;

    // Cuts the coordinates to 16 bits and calls the short form.
    virtual void SetOffset(Point_t p, Transformation t);
    // The offset becomes (x, y), whatever the transformation.
    virtual void SetOffset(short x, short y, Transformation t);

    float GetScale() const noexcept { return scale; }
    void SetScale(float s) noexcept { scale = s; }
    void GetOffset(Point_t* out) const noexcept;
    Point_t GetOffset() const noexcept { return offset; }
    // The mapped area in drawing units: (offset, offset + size).
    void GetCoords(Rect_t* out) const noexcept;
    // (0, 0, width, height).
    void GetSize(Rect_t* out) const noexcept;
    // Width and height become the scaled 16-bit values, read as signed.
    void SetSize(unsigned short w, unsigned short h, Transformation t) noexcept;

    // v * scale or v / scale, truncated toward zero and saturated to 16 bits; no offset.
    short ScaleCoord(short v, Transformation t) const noexcept;
    // Truncation toward zero in both directions, saturated to 32 bits.
    void TransformPoint(Point_t& p, Transformation t) const noexcept;
    // Both corners transformed separately, not normalised.
    void TransformRect(Rect_t& r, Transformation t) const noexcept;

protected:
    int32_t width = 0;
    int32_t height = 0;
    Point_t offset;
    float scale = 1.0f;
};

class RAZIRI_API VirtualDisplay : public MapperBase {
public:
    VirtualDisplay() noexcept;
    explicit VirtualDisplay(float scale) noexcept;
    explicit VirtualDisplay(const MapperBase* mapper) noexcept;       // the mapping; dirty, no last frame
    explicit VirtualDisplay(const VirtualDisplay* other) noexcept;    // the mapping and dirty; no last frame
    VirtualDisplay(const VirtualDisplay& other) noexcept;             // everything, the last frame included
    VirtualDisplay& operator=(const VirtualDisplay& other) noexcept;  // everything, the last frame included

    using MapperBase::SetOffset;
    using MapperBase::SetSize;
    // reset = true says that no old frame is on the screen (the view was repainted whole).
    virtual void SetOffset(short x, short y, Transformation t, bool reset);
    virtual void SetSize(unsigned short w, unsigned short h, Transformation t, bool reset);

    // Draws the frame of the mapped area through the context's XOR rectangles: full draws it
    // unconditionally; otherwise the old frame is erased and the new one drawn only on a change.
    void DrawClientWindow(SketchDrawingContext& ctx, bool full);

private:
    bool dirty = true;
    Point_t lastOffset;
    SIZE lastSize;
};
