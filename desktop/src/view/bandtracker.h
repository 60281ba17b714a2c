// CBandTracker: the rubber band that the user drags with the left button to select a rectangle of
// the view. It stretches from the press point to the mouse until the button is released; Esc, the
// right button or a move without the left button ends it without a result. While it tracks, it takes the view's mouse events
// (and Esc) for itself, shows the stretching band as a rubber-band widget over the view, and
// reports the end once through a callback. Main thread only.
#pragma once

#include <raziri/geometry.h>

#include <QObject>
#include <QPointer>

#include <functional>

class QRubberBand;
class QWidget;

class CBandTracker : public QObject {
public:
    // A tracker whose rectangle starts as r, in pixels of view (not owned).
    CBandTracker(const Rect_t& r, QWidget* view);
    ~CBandTracker() override;
    CBandTracker(const CBandTracker&) = delete;
    CBandTracker& operator=(const CBandTracker&) = delete;

    // Follows the mouse from start until the band ends; done (true when the button was released,
    // false when the band was cancelled) runs once, from the event that ended it. False, with
    // nothing tracked, when the view has gone.
    bool TrackRubberBand(Point_t start, std::function<void(bool)> done);
    // The band's rectangle: the start and the mouse position, normalised.
    Rect_t GetRect() const;
    bool IsTracking() const { return m_tracking; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Stretch(Point_t to);
    void Finish(bool released);

    QPointer<QWidget> m_view;
    QPointer<QRubberBand> m_band;  // a child of the view while it shows
    Point_t m_start;
    Point_t m_end;
    bool m_tracking = false;
    std::function<void(bool)> m_done;
};
