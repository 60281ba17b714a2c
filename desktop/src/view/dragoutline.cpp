// The handheld drag's dotted outline and the overlay window that shows it on the screen.
#include "view/dragoutline.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace {

// One input-transparent window above every other, shaped to the outlines it shows. It exists only
// while an outline shows.
class OutlineOverlay final : public QWidget {
public:
    // An outline is identified by its whole value. The same rectangle with another width or colour
    // is a separate outline, so erasing needs exactly the values it was drawn with.
    struct Outline {
        Rect_t rect;
        int width;
        COLORREF colour;
        bool operator==(const Outline& o) const
        {
            return rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
                   rect.bottom == o.rect.bottom && width == o.width && colour == o.colour;
        }
    };

    // Shows the outline, or takes it away when it shows already.
    static void Toggle(const Outline& outline)
    {
        // A reference to the shared pointer, so that creating and deleting the overlay below also
        // updates what Shown sees.
        OutlineOverlay*& overlay = Current();
        if (overlay == nullptr)
            overlay = new OutlineOverlay;
        auto& shown = overlay->m_outlines;
        const auto it = std::find(shown.begin(), shown.end(), outline);
        if (it != shown.end())
            shown.erase(it);
        else
            shown.push_back(outline);
        // The pointer must be cleared along with the delete: the next Toggle then creates a new
        // overlay, and Shown reports nothing meanwhile.
        if (shown.empty()) {
            delete overlay;
            overlay = nullptr;
            return;
        }
        overlay->Place();
    }

    static std::vector<Rect_t> Shown()
    {
        // Copies in the order drawn, so the caller's list stays valid when the overlay goes.
        std::vector<Rect_t> rects;
        if (const OutlineOverlay* overlay = Current())
            for (const Outline& o : overlay->m_outlines)
                rects.push_back(o.rect);
        return rects;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPoint origin = geometry().topLeft();
        for (const Outline& o : m_outlines) {
            // A light ring under the dots keeps the outline visible on dark and light windows
            // alike, as the inverting pen does; it fills the window's shape, so no pixel of the
            // window is left unpainted.
            for (const QRect& piece : Ring(o))
                painter.fillRect(piece.translated(-origin), Qt::white);
            QPolygon path;
            path << QPoint(o.rect.left, o.rect.top) << QPoint(o.rect.right, o.rect.top)
                 << QPoint(o.rect.right, o.rect.bottom) << QPoint(o.rect.left, o.rect.bottom)
                 << QPoint(o.rect.left, o.rect.top);
            path.translate(-origin);
            const QColor colour(GetRValue(o.colour), GetGValue(o.colour), GetBValue(o.colour));
            painter.setPen(QPen(colour, o.width, Qt::DotLine));
            painter.drawPolyline(path);
        }
    }

private:
    OutlineOverlay()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    {
        // Without translucency the overlay would cover the windows beneath it; only the painted
        // lines may show. The next attribute keeps the active window active when the overlay
        // appears.
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    static OutlineOverlay*& Current()
    {
        static OutlineOverlay* overlay = nullptr;
        return overlay;
    }

    // The screen pixels an outline covers: its rectangle's edges, each a band centred on the line
    // as wide as the pen, or one pixel wider for an even width.
    static QRegion Ring(const Outline& o)
    {
        const QRect r(QPoint(std::min(o.rect.left, o.rect.right), std::min(o.rect.top, o.rect.bottom)),
                      QPoint(std::max(o.rect.left, o.rect.right), std::max(o.rect.top, o.rect.bottom)));
        const int half = std::max(o.width, 1) / 2;
        return QRegion(r.adjusted(-half, -half, half, half)) -
               QRegion(r.adjusted(half + 1, half + 1, -half - 1, -half - 1));
    }

    // The window spans the outlines and is shaped to their rings: without a compositing manager
    // a translucent window shows black where it paints nothing, so it has no such pixels.
    void Place()
    {
        QRegion shape;
        for (const Outline& o : m_outlines)
            shape += Ring(o);
        const QRect area = shape.boundingRect();
        setGeometry(area);
        setMask(shape.translated(-area.topLeft()));
        show();
        update();
    }

    std::vector<Outline> m_outlines;
};

}  // namespace

CDragOutline::CDragOutline() = default;

// An outline still showing is toggled off with the width 1 and colour 0 that Move drew it with;
// otherwise it would stay on the screen after its owner has gone.
CDragOutline::~CDragOutline()
{
    // At the program's end the overlay has gone with the application.
    if (lastShown && QCoreApplication::instance() != nullptr)
        DrawOutline(&last, 1, 0);
}

void CDragOutline::Begin(QWidget* window)
{
    if (window != nullptr) {
        const QPoint topLeft = window->mapToGlobal(QPoint(0, 0));
        bounds = Rect_t(topLeft.x(), topLeft.y(), topLeft.x() + window->width(), topLeft.y() + window->height());
    }
    // lastShown is left alone: if an earlier drag was not ended, the next accepted Move still has
    // its outline to erase.
    first = true;
}

bool CDragOutline::IsInside(const Rect_t* r) const
{
    // Touching a bound counts as outside: with bounds.left at 0, a left edge of 0 is refused and 1
    // is accepted.
    return bounds.left < r->left && bounds.top < r->top && r->right < bounds.right && r->bottom < bounds.bottom;
}

bool CDragOutline::Move(const Rect_t* r)
{
    if (!IsInside(r))
        return false;
    // The anchor is the first accepted position, not the place where Begin was called; refused
    // moves before it do not count.
    if (first) {
        anchorX = r->left;
        anchorY = r->top;
    }
    // The outline left by an earlier drag has been erased already, whatever first says.
    const Rect_t none;
    // The old outline goes first. An unchanged r is thus toggled off and on again and stays
    // visible. When it is the only outline, the overlay is deleted and created anew.
    DrawPair(r, lastShown ? &last : &none, 1, 0);
    first = false;
    last = *r;
    lastShown = true;
    return true;
}

void CDragOutline::End(Rect_t* out)
{
    if (lastShown)
        DrawOutline(&last, 1, 0);
    // Cleared so that a second End, or the destructor, does not toggle the outline back on. last
    // itself is kept and can still be read.
    lastShown = false;
    *out = last;
}

// With the first accepted top-left at (100, 50) and the last at (130, 45), the offset is (30, -5).
void CDragOutline::EndOffset(Point_t* out)
{
    if (lastShown)
        DrawOutline(&last, 1, 0);
    lastShown = false;
    *out = Point_t(last.left - anchorX, last.top - anchorY);
}

void CDragOutline::DrawPair(const Rect_t* newRect, const Rect_t* oldRect, int width, COLORREF colour)
{
    if (!oldRect->IsRectNull())
        DrawOutline(oldRect, width, colour);
    DrawOutline(newRect, width, colour);
}

void CDragOutline::DrawOutline(const Rect_t* r, int width, COLORREF colour)
{
    // Not a plain draw: a second call with equal arguments removes the outline.
    OutlineOverlay::Toggle({*r, width, colour});
}

std::vector<Rect_t> CDragOutline::ShownOutlines()
{
    return OutlineOverlay::Shown();
}
