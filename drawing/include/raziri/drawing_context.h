// SketchDrawingContext: the one way the drawing model reaches an output. It bundles the painter to
// draw on (not owned, may be null), the mapper from drawing units to that device's pixels, a clip
// rectangle in drawing units and the description of the handheld the same objects are sent to.
//
// Drawing is aliased and GDI-like: lines leave out their last pixel, a width-1 point sets exactly
// one pixel. The XOR outlines (DrawRect, DrawRectEx) use the bitwise NOT-XOR raster operation on
// raster devices, so drawing one twice restores every pixel; on a printing context, or a device
// without raster operations, they are drawn plainly. Contexts are short-lived values made on the
// stack for one paint, copy, send or cut; all calls run on the thread that owns the painter.
//
// Lines and points go to the device in runs that share pen and colour, drawn in one pass: on a
// plain QImage straight into its pixels (a one-pixel pen gives exactly QPainter's pixels, a wider
// one QPainter's round band to within pixels on its edge), elsewhere through the painter. Outside a batch a run is one primitive, drawn at once. Within a batch (a draw
// walk, DrawApplier, makes one of every layer it walks) runs grow until the pen changes, and the
// batch's end, any other primitive, a clip change, GetDC, Flush and a copy of the context draw them.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <QRegion>

#include "raziri/dib.h"
#include "raziri/export.h"
#include "raziri/geometry.h"
#include "raziri/mapping.h"
#include "raziri/target.h"

class QPainter;
class CSketchBitmapObject;

// The modes of AddClipRegion, as the platform numbers them.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// The device pen width of a stroke width in drawing units: width / scale truncated when above
// 1.0, else 1; bounded to 255 (it is held in a byte, also on the wire), NaN giving 1.
RAZIRI_API unsigned char ScaledPenWidth(int width, float scale) noexcept;

// Contexts are never deleted through a base pointer.
class RAZIRI_API SketchDrawingContext {
public:
    // A mapper with that offset and scale; the clip is (offset, offset + size).
    SketchDrawingContext(QPainter* dc, Point_t offset, Point_t size, float scale) noexcept;
    // A copy of the mapper (the default mapper when null); the clip is *clip, else the mapper's area.
    SketchDrawingContext(QPainter* dc, const MapperBase* mapper, const Rect_t* clip = nullptr) noexcept;
    // No device: geometry only (the cut). The clip is *clip, else (0, 0, 0, 0).
    explicit SketchDrawingContext(const Rect_t* clip) noexcept;
    // The other's mapper on a new device; the clip is that mapper's area and the target the default.
    SketchDrawingContext(QPainter* dc, const SketchDrawingContext& other) noexcept;
    // A copy draws the other's run first; neither the run nor a batch is copied.
    SketchDrawingContext(const SketchDrawingContext& other) noexcept;
    SketchDrawingContext& operator=(const SketchDrawingContext& other) noexcept;
    // Draws what the run still holds.
    ~SketchDrawingContext();

    // All coordinates are drawing units, colours COLORREF values.
    virtual void DrawPoint(int x, int y, int width, unsigned colour);
    virtual void DrawLine(int x1, int y1, int x2, int y2, int width, unsigned colour);
    // Draws the old outline first when oldPosition is given (erasing it), then the new one.
    virtual void DrawRectEx(Point_t& position, SIZE size, Point_t* oldPosition, SIZE* oldSize, int width,
                            unsigned long colour);
    // The XOR outline of (position, size): dashed below width 2, else solid of that width (unscaled).
    virtual void DrawRect(Point_t& position, SIZE size, int width, unsigned long colour);
    // The source rectangle of the picture's pixels (rows counted from the bottom for bottom-up
    // DIBs) stretched into the destination rectangle. A non-empty clip narrows both to the
    // visible part.
    virtual void DrawDIB(Rect_t& destination, CSketchBitmapObject* picture, Rect_t& source, HPALETTE palette);

    void TransformPoint(Point_t& p, MapperBase::Transformation t) const noexcept { mapper.TransformPoint(p, t); }
    void TransformRect(Rect_t& r, MapperBase::Transformation t) const noexcept { mapper.TransformRect(r, t); }
    float GetScale() const noexcept { return mapper.GetScale(); }
    // Whether the scale maps drawing units to device pixels at all: finite and above 0. At any
    // other scale the primitives draw nothing and the objects send nothing.
    bool HasUsableScale() const noexcept
    {
        const float scale = mapper.GetScale();
        return std::isfinite(scale) && scale > 0.0f;
    }
    // The mapper's offset (cut to 16 bits); the clip does not move.
    void SetMapperOffset(Point_t offset);

    // The painter, with the run drawn: the caller may paint on it past the context.
    QPainter* GetDC() const;
    // Between BeginBatch and its EndBatch, lines and points are gathered into runs; batches nest.
    void BeginBatch() noexcept { ++m_batchDepth; }
    void EndBatch();
    // Draws the gathered run now.
    void Flush() const;
    const Rect_t& GetClip() const noexcept { return clip; }
    SketchTargetInterface& GetTarget() noexcept { return target; }
    const SketchTargetInterface& GetTarget() const noexcept { return target; }

    // Whether the context draws for a printer or a print preview: the painter's device is a
    // printer, or the caller flagged the context with SetPrinting.
    bool IsPrinting() const noexcept;
    void SetPrinting(bool on) noexcept { m_printing = on; }
    // Combines the region (device pixels) with the painter's clip by the RGN_* mode.
    void AddClipRegion(const QRegion& region, int mode);

private:
    // A segment between two device points for the run, with the device pen of a stroke width.
    void AddDeviceSegment(Point_t from, Point_t to, int width, unsigned colour);

    SketchTargetInterface target;
    QPainter* dc = nullptr;
    MapperBase mapper;
    Rect_t clip;
    bool m_printing = false;

    // The run: segments in device pixels that share one device pen and colour, waiting to be
    // drawn. Drawing them changes nothing of the context but the run.
    struct DeviceSegment {
        Point_t from;
        Point_t to;
    };
    mutable std::vector<DeviceSegment> m_run;
    unsigned char m_runPen = 0;
    unsigned m_runColour = 0;
    int m_batchDepth = 0;
    // The last line's end and where it maps to: a stroke's next line starts there.
    bool m_lastEndKnown = false;
    Point_t m_lastEnd;
    Point_t m_lastEndOnDevice;
};
