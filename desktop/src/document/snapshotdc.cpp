// CSnapshotDC: the snapshot bitmap and its drawing context.
#include "document/snapshotdc.h"

#include <raziri/image_toolkit.h>

CSnapshotDC::CSnapshotDC(const Rect_t& area, const SketchDrawingContext& ctx)
    : m_context(nullptr, Point_t(0, 0), Point_t(0, 0), 0.0f), m_area(area)
{
    Rect_t device = area;
    ctx.TransformRect(device, MapperBase::TRANSFORM_TO_DEVICE);
    const int64_t width = int64_t{device.right} - device.left;
    const int64_t height = int64_t{device.bottom} - device.top;
    if (width <= 0 || height <= 0 || !PictureSizeAllowed(width, height))
        return;
    m_bitmap = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (m_bitmap.isNull())
        return;
    m_bitmap.fill(Qt::white);
    m_painter = std::make_unique<QPainter>(&m_bitmap);
    m_context = SketchDrawingContext(m_painter.get(), ctx);
    m_valid = true;
}

CSnapshotDC::~CSnapshotDC()
{
    // The painter lets go of the bitmap before the bitmap goes.
    m_painter.reset();
}

void CSnapshotDC::Clear()
{
    if (m_valid)
        m_painter->fillRect(m_bitmap.rect(), Qt::white);
}

void CSnapshotDC::BitBlt(const QImage& source, const QRect& sourceRect)
{
    if (!m_valid || source.isNull())
        return;
    const QRect from = sourceRect.intersected(source.rect());
    if (from.isEmpty())
        return;
    // Pixels keep their place relative to sourceRect's top-left corner.
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    m_painter->drawImage(from.topLeft() - sourceRect.topLeft(), source, from);
}
