// The queue of calls handed to the main thread.
#include "app/mainthreadqueue.h"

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
    Instance().Deliver(std::move(static_cast<CallEvent*>(event)->m_call));
    return true;
}

void CMainThreadQueue::Deliver(std::unique_ptr<Call> call)
{
    m_waiting.push_back(std::move(call));
    // One at a time from the front: a call that runs a modal loop lets the calls behind it run
    // there, still in order.
    while (m_holds == 0 && !m_waiting.empty()) {
        const std::unique_ptr<Call> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        next->Invoke();
    }
}

CMainThreadQueue::Hold::Hold()
{
    ++Instance().m_holds;
}

CMainThreadQueue::Hold::~Hold()
{
    CMainThreadQueue& queue = Instance();
    // The waiting calls run from the loop: an empty call behind them sets them going.
    if (--queue.m_holds == 0 && !queue.m_waiting.empty())
        queue.Post(std::make_unique<QueuedCall<void (*)()>>(+[] {}));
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

void CMainThreadQueue::Post(std::unique_ptr<Call> call)
{
    auto* event = new CallEvent(std::move(call));
    AnnounceHandOff(event);
    QCoreApplication::postEvent(EnsureReceiver(), event);
}
