// The start-up splash window: a borderless picture in the middle of the screen that goes away
// after its time, at the first key or mouse-button press anywhere in the program (which it
// swallows), or when the handheld connects. Its going away is the one moment at which the
// connection details may come up: it runs the hide handler the application installs.
//
// While it shows, the splash window filters the application's events itself; the application's
// own filter may call PreTranslateAppMessage too, which then finds nothing left to do.
#pragma once

#include <QBasicTimer>
#include <QPixmap>
#include <QWidget>

#include <functional>

class CSplashWnd : public QWidget {
    Q_OBJECT

public:
    // Whether ShowSplashScreen shows anything; off until the application enables it.
    static void EnableSplashScreen(bool enable);
    // Shows the one splash window, owned by parent's window, unless disabled or already shown.
    static void ShowSplashScreen(QWidget* parent);
    // Hides the splash window for a key or mouse-button press and reports that the event is
    // consumed; false for every other event and when no splash window shows.
    static bool PreTranslateAppMessage(QObject* receiver, QEvent* event);
    // Hides the splash window if it shows.
    static void HideSplash();
    // What runs after the splash window has gone (the application's connection details).
    static void SetHideHandler(std::function<void()> handler);

    static bool c_bShowSplashWnd;
    static CSplashWnd* c_pSplashWnd;

    // Takes the window down for good, then runs the hide handler.
    void HideSplashScreen();

    // Destroyed with its owner while it shows: it is simply gone, and no hide handler runs.
    ~CSplashWnd() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    explicit CSplashWnd(QWidget* parent, QPixmap picture);

    QPixmap m_bitmap;
    QBasicTimer m_timer;
};
