// The start-up splash window.
#include "frames/splashwnd.h"

#include "app/sketchtimings.h"
#include "frames/programart.h"

#include <raziri/thread_handoff.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <utility>

bool CSplashWnd::c_bShowSplashWnd = false;
CSplashWnd* CSplashWnd::c_pSplashWnd = nullptr;

namespace {

std::function<void()>& HideHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The key whose press hid the splash window while Qt was still asking whether it is a shortcut:
// the press event that follows for it is swallowed too. 0 when none.
int g_swallowKey = 0;

// Gives the application's events to PreTranslateAppMessage; made once, owned by the application.
class SplashEventFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        TakeOverHandOff(event);  // it may have been posted from another thread
        return CSplashWnd::PreTranslateAppMessage(watched, event);
    }
};

void InstallEventFilter()
{
    static QPointer<SplashEventFilter> filter;
    if (!filter) {
        filter = new SplashEventFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

bool IsPress(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        return true;
    default:
        return false;
    }
}

}  // namespace

void CSplashWnd::EnableSplashScreen(bool enable)
{
    c_bShowSplashWnd = enable;
}

void CSplashWnd::SetHideHandler(std::function<void()> handler)
{
    HideHandler() = std::move(handler);
}

void CSplashWnd::ShowSplashScreen(QWidget* parent)
{
    if (!c_bShowSplashWnd || c_pSplashWnd)
        return;
    QPixmap picture = SplashPicture();
    if (picture.isNull())
        return;  // no picture, no splash window; the start-up goes on
    c_pSplashWnd = new CSplashWnd(parent ? parent->window() : nullptr, std::move(picture));
    c_pSplashWnd->show();
    c_pSplashWnd->repaint();
}

// The splash window shows before the main window, which a window manager raises when it maps: only
// a window that asks to stay on top is seen above it.
CSplashWnd::CSplashWnd(QWidget* parent, QPixmap picture)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_bitmap(std::move(picture))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_bitmap.deviceIndependentSize().toSize());
    // The owner is not shown yet, so the window is centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_timer.start(static_cast<int>(ProgramTimings().splashLife.count()), this);
    InstallEventFilter();
}

CSplashWnd::~CSplashWnd()
{
    if (c_pSplashWnd == this)
        c_pSplashWnd = nullptr;
}

bool CSplashWnd::PreTranslateAppMessage(QObject* /*receiver*/, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && g_swallowKey != 0) {
        const bool same = static_cast<QKeyEvent*>(event)->key() == g_swallowKey;
        g_swallowKey = 0;
        if (same)
            return true;
    }
    if (!c_pSplashWnd)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so that it triggers no shortcut; its key press is swallowed below.
        event->accept();
        g_swallowKey = static_cast<QKeyEvent*>(event)->key();
        HideSplash();
        return true;
    }
    if (!IsPress(event->type()))
        return false;
    HideSplash();
    return true;
}

void CSplashWnd::HideSplash()
{
    if (c_pSplashWnd)
        c_pSplashWnd->HideSplashScreen();
}

void CSplashWnd::HideSplashScreen()
{
    c_pSplashWnd = nullptr;
    m_timer.stop();
    close();  // deletes the window once control is back in the event loop
    if (const auto handler = HideHandler())
        handler();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bitmap);
}

void CSplashWnd::timerEvent(QTimerEvent*)
{
    HideSplashScreen();
}
