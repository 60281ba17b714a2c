// Printing the drawing on one page: the page-fitting arithmetic (a fixed physical size per screen
// pixel, 3/8 mm, reduced when the drawing's bounds would not fit, centred across the page with
// their top at the top of the printable area), the switch of the view's mapper to it and back,
// the page loop that paints one page on a printer or a print preview, and the print preview that
// holds the drawing's lock while it shows.
#pragma once

#include <raziri/geometry.h>
#include <raziri/mapping.h>

#include <functional>

class LayeredImage;
class QPainter;
class QPrinter;
class QWidget;

// What printing needs to know of the page, in the printer's own units.
struct PrintPage {
    int horzRes = 0;     // printable width, printer pixels
    int vertRes = 0;     // printable height, printer pixels
    int horzSizeMm = 0;  // printable width, millimetres
};

// The page of a printer (a print preview's too).
PrintPage PrintPageOf(const QPrinter& printer);

// The mapping from printer pixels to drawing units for one print.
struct PrintMapping {
    float scale = 0.0f;  // drawing units per printer pixel
    Point_t offset;      // drawing units at the page's top-left corner
};

// The mapping for a drawing with those bounds (drawing units) on that page, from the screen's
// scale (drawing units per screen pixel). False, leaving out untouched, for a page that has no
// width, height or physical size: there is nothing to fit the drawing to.
bool ComputePrintMapping(float screenScale, const PrintPage& page, const Rect_t& bounds, PrintMapping* out);

// The view's mapper switched to the printing mapping for the life of the object; the screen's
// scale and offset are kept in savedScale and savedOffset (the view's own fields) and put back
// when the object goes. When no mapping can be made the mapper is left as it is.
class PrintMappingScope {
public:
    PrintMappingScope(MapperBase& viewMapper, float& savedScale, Point_t& savedOffset, const PrintPage& page,
                      const Rect_t& bounds);
    ~PrintMappingScope();
    PrintMappingScope(const PrintMappingScope&) = delete;
    PrintMappingScope& operator=(const PrintMappingScope&) = delete;

    bool IsValid() const { return m_valid; }

private:
    MapperBase& m_viewMapper;
    float& m_savedScale;
    Point_t& m_savedOffset;
    bool m_valid = false;
};

// Paints the one page of a print: starts the printer's painter, switches the mapper for the page
// and calls paint with the painter and the page's area in drawing units. False when the printer
// cannot be painted on or the page has no size; nothing is printed then.
bool PrintOnePage(QPrinter& printer, MapperBase& viewMapper, float& savedScale, Point_t& savedOffset,
                  const Rect_t& bounds, const std::function<void(QPainter&, const Rect_t& pageArea)>& paint);

// Shows the print preview of printer over parent, calling print for every page picture the preview
// asks for, with the drawing's lock held from before the preview shows until after it has closed
// (also when it cannot show). The lock is the drawing's re-entrant one: the main thread's own
// drawing calls in the preview pass, any other thread that needs the drawing waits. Nothing the
// preview runs may wait for another thread that needs the drawing. The handheld's changes, which
// the main thread makes, wait as long, and then arrive in order.
void RunPrintPreview(QPrinter& printer, LayeredImage& drawing, QWidget* parent,
                     const std::function<void(QPrinter&)>& print);
