// The queue of calls handed to the main thread.
#include "mainthreadqueue.h"

#include <raziri/thread_handoff.h>

CMainThreadQueue& CMainThreadQueue::Instance()
{
    static CMainThreadQueue queue;
    return queue;
}

bool CMainThreadQueue::OnMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

QEvent::Type CMainThreadQueue::CallEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool CMainThreadQueue::Receiver::event(QEvent* event)
{
    TakeOverHandOff(event);
    if (event->type() != CallEventType())
        return QObject::event(event);
    static_cast<CallEvent*>(event)->Invoke();
    return true;
}

CMainThreadQueue::Receiver* CMainThreadQueue::EnsureReceiver()
{
    std::lock_guard guard(m_lock);
    if (!m_receiver) {
        // Made on whichever thread posts first, then given to the main thread, whose event loop
        // (modal ones included) delivers posted events to it in posting order.
        m_receiver = std::make_unique<Receiver>();
        m_receiver->moveToThread(QCoreApplication::instance()->thread());
    }
    return m_receiver.get();
}

void CMainThreadQueue::Post(std::unique_ptr<CallEvent> call)
{
    AnnounceHandOff(call.get());
    QCoreApplication::postEvent(EnsureReceiver(), call.release());
}
