// CSnapshotDC: the bitmap copy of the handheld window's area that the document keeps after each
// send, with a drawing context that draws into it with the send's mapping.
#pragma once

#include <raziri/drawing_context.h>
#include <raziri/geometry.h>

#include <QImage>
#include <QPainter>

#include <memory>

class CSnapshotDC {
public:
    // A white bitmap as large as area (drawing units) is through ctx (handheld pixels for a
    // send); invalid when no such bitmap can be made.
    CSnapshotDC(const Rect_t& area, const SketchDrawingContext& ctx);
    ~CSnapshotDC();
    CSnapshotDC(const CSnapshotDC&) = delete;
    CSnapshotDC& operator=(const CSnapshotDC&) = delete;

    bool IsValid() const { return m_valid; }
    // Paints the whole bitmap white.
    void Clear();
    // Copies the source's pixels of sourceRect into the bitmap at (0, 0), unscaled; what lies
    // outside either image is left alone.
    void BitBlt(const QImage& source, const QRect& sourceRect);

    const QImage& Bitmap() const { return m_bitmap; }
    const Rect_t& Area() const { return m_area; }
    SketchDrawingContext& Context() { return m_context; }

private:
    QImage m_bitmap;
    std::unique_ptr<QPainter> m_painter;  // the device context, active on m_bitmap while valid
    SketchDrawingContext m_context;
    Rect_t m_area;
    bool m_valid = false;
};
