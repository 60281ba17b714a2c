// Page fitting, the one-page print loop and the print preview.
#include "view/printlayout.h"

#include "app/mainthreadqueue.h"

#include <raziri/layered_image.h>

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <mutex>

namespace {

// On paper one screen pixel measures 3/8 mm: 8/3 screen pixels per millimetre.
constexpr float kScreenPixelsPerMm = 2.6666667f;

// The temporary mapper has offset 0, so the result gives the size in printer pixels and a position
// still without any shift; ComputePrintMapping derives the shift from it.
Rect_t MapToPrinter(const Rect_t& bounds, float scale)
{
    Rect_t r = bounds;
    MapperBase(Point_t(0, 0), scale).TransformRect(r, MapperBase::TRANSFORM_TO_DEVICE);
    return r;
}

}  // namespace

// PrintOnePage asks again at each print, because the preview lets the user change paper or
// orientation between two paint requests.
PrintPage PrintPageOf(const QPrinter& printer)
{
    return PrintPage{printer.width(), printer.height(), printer.widthMM()};
}

bool ComputePrintMapping(float screenScale, const PrintPage& page, const Rect_t& bounds, PrintMapping* out)
{
    // A zero here would become a divisor below. The negated test also turns away a NaN scale.
    if (page.horzRes <= 0 || page.vertRes <= 0 || page.horzSizeMm <= 0 || !(screenScale > 0.0f))
        return false;
    const float pixelsPerMm = static_cast<float>(page.horzRes) / static_cast<float>(page.horzSizeMm);
    // With 1600 pixels on 200 mm there are 8 pixels per millimetre, so a printer pixel is 1/3
    // screen pixel; at screenScale 4 that is about 1.33 drawing units.
    float scale = kScreenPixelsPerMm / pixelsPerMm;
    scale = scale * screenScale;

    Rect_t r = MapToPrinter(bounds, scale);
    if (r.Width() > page.horzRes || r.Height() > page.vertRes) {
        const float fx = static_cast<float>(bounds.Width()) / static_cast<float>(page.horzRes);
        const float fy = static_cast<float>(bounds.Height()) / static_cast<float>(page.vertRes);
        // The larger ratio makes both sides fit: bounds of 1600 x 4800 on 1600 x 2400 pixels give
        // 1 and 2, so scale 2 and a picture of 800 x 2400.
        scale = fx > fy ? fx : fy;
        r = MapToPrinter(bounds, scale);
    }

    const int margin = (page.horzRes - r.Width()) >> 1;
    // If those bounds start at (1000, 100), r starts at (500, 50). The margin is 400, so cx is
    // -100, cy is -50 and the offset (200, 100).
    const int cx = margin - r.left;
    const int cy = -r.top;
    out->scale = scale;
    out->offset = Point_t(static_cast<short>(SaturatingTruncate<int32_t>(-(cx * static_cast<double>(scale)))),
                          static_cast<short>(SaturatingTruncate<int32_t>(-(cy * static_cast<double>(scale)))));
    return true;
}

PrintMappingScope::PrintMappingScope(MapperBase& viewMapper, float& savedScale, Point_t& savedOffset,
                                     const PrintPage& page, const Rect_t& bounds)
    : m_viewMapper(viewMapper), m_savedScale(savedScale), m_savedOffset(savedOffset)
{
    PrintMapping mapping;
    if (!ComputePrintMapping(viewMapper.GetScale(), page, bounds, &mapping))
        return;
    // Two scopes sharing these fields must not overlap: the inner one would overwrite the screen's
    // values with the printing ones.
    m_savedScale = viewMapper.GetScale();
    m_savedOffset = viewMapper.GetOffset();
    m_viewMapper.SetScale(mapping.scale);
    m_viewMapper.SetOffset(mapping.offset, MapperBase::TRANSFORM_NONE);
    m_valid = true;
}

PrintMappingScope::~PrintMappingScope()
{
    if (!m_valid)
        return;
    m_viewMapper.SetScale(m_savedScale);
    m_viewMapper.SetOffset(m_savedOffset, MapperBase::TRANSFORM_NONE);
}

bool PrintOnePage(QPrinter& printer, MapperBase& viewMapper, float& savedScale, Point_t& savedOffset,
                  const Rect_t& bounds, const std::function<void(QPainter&, const Rect_t& pageArea)>& paint)
{
    const PrintPage page = PrintPageOf(printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    bool printed = false;
    {
        const PrintMappingScope scope(viewMapper, savedScale, savedOffset, page, bounds);
        if (scope.IsValid()) {
            Rect_t area(0, 0, page.horzRes, page.vertRes);
            // Needs the printing mapping, so it must follow the scope.
            viewMapper.TransformRect(area, MapperBase::TRANSFORM_TO_DRAWING);
            paint(painter, area);
            printed = true;
        }
    }
    // end() stands first so that it runs even when nothing was painted.
    return painter.end() && printed;
}

void RunPrintPreview(QPrinter& printer, LayeredImage& drawing, QWidget* parent,
                     const std::function<void(QPrinter&)>& print)
{
    // Declared first, so released last, after the dialog is gone.
    const std::lock_guard hold(drawing);
    // The handheld's changes would reach the drawing through the preview's own loop: they wait
    // until it has closed. The link goes on acknowledging meanwhile.
    const CMainThreadQueue::Hold handheldChangesWait;
    QPrintPreviewDialog preview(&printer, parent);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&print](QPrinter* pages) { print(*pages); });
    preview.exec();
}
