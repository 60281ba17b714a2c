// The rubber-band tracker of the view's selection.
#include "view/bandtracker.h"

#include <raziri/thread_handoff.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

#include <algorithm>
#include <utility>

CBandTracker::CBandTracker(const Rect_t& r, QWidget* view)
    : m_view(view), m_start(r.left, r.top), m_end(r.right, r.bottom)
{
}

CBandTracker::~CBandTracker()
{
    if (m_tracking)
        qApp->removeEventFilter(this);
    delete m_band.data();
}

bool CBandTracker::TrackRubberBand(Point_t start, std::function<void(bool)> done)
{
    if (m_view == nullptr || m_tracking)
        return false;
    m_start = m_end = start;
    m_done = std::move(done);
    m_tracking = true;
    // Application-wide, for the view's mouse and for Esc wherever the keyboard focus is.
    qApp->installEventFilter(this);
    if (m_band == nullptr)
        m_band = new QRubberBand(QRubberBand::Rectangle, m_view);
    Stretch(start);
    return true;
}

Rect_t CBandTracker::GetRect() const
{
    Rect_t r(m_start, m_end);
    r.NormalizeRect();
    return r;
}

void CBandTracker::Stretch(Point_t to)
{
    m_end = to;
    const Rect_t r = GetRect();
    if (m_band == nullptr)
        return;
    m_band->setGeometry(r.left, r.top, r.Width(), r.Height());
    m_band->setVisible(r.Width() > 0 || r.Height() > 0);
}

void CBandTracker::Finish(bool released)
{
    m_tracking = false;
    qApp->removeEventFilter(this);
    if (m_band != nullptr)
        m_band->hide();
    // The callback may free this tracker: nothing of it is touched afterwards.
    const std::function<void(bool)> done = std::exchange(m_done, {});
    if (done)
        done(released);
}

bool CBandTracker::eventFilter(QObject* watched, QEvent* event)
{
    TakeOverHandOff(event);  // it may have been posted from another thread
    if (!m_tracking)
        return false;
    if (m_view == nullptr) {
        Finish(false);
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Finish(false);
            return true;
        }
        return false;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return false;
    }
    if (watched != m_view)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const Point_t point(at.x(), at.y());
    if (event->type() == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) {
        // The button was let go where the view did not hear it.
        Finish(false);
    } else if (event->type() == QEvent::MouseMove) {
        Stretch(point);
    } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        Stretch(point);
        Finish(true);
    } else if (mouse->button() == Qt::RightButton) {
        Finish(false);
    }
    // Every mouse event of the view belongs to the band while it tracks.
    return true;
}
