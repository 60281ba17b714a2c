// Mouse and key events delivered to a widget as the application delivers them (through its
// event filters), for tests of the view's mouse handling.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace mouse {

inline void Send(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    Send(widget, QEvent::MouseButtonPress, button, button, at);
}
inline void Move(QWidget* widget, QPoint at, Qt::MouseButtons held = Qt::LeftButton)
{
    Send(widget, QEvent::MouseMove, Qt::NoButton, held, at);
}
inline void Release(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    Send(widget, QEvent::MouseButtonRelease, button, Qt::NoButton, at);
}
// A drag with the left button from from to to, by way of their middle, as a hand makes it.
inline void Drag(QWidget* widget, QPoint from, QPoint to)
{
    Move(widget, from, Qt::NoButton);
    Press(widget, from);
    Move(widget, (from + to) / 2);
    Move(widget, to);
    Release(widget, to);
}
inline void Key(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

}  // namespace mouse
