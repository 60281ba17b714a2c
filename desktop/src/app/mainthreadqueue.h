// CMainThreadQueue: hands calls from any thread to the program's main thread through one
// first-in-first-out queue of posted events, in the order in which they were made. A call made on
// the main thread itself runs at once. The reply sink uses it so that everything the handheld's
// messages do to the drawing and the windows happens on the main thread, in arrival order.
//
// A queued call owns everything it captured (objects handed over, copies of bytes valid only
// during a callback); when it never runs (the program ends first), its captures are destroyed
// with it. Posting never blocks, so the reader thread never waits for the main thread.
//
// The main thread may hold the queue (CMainThreadQueue::Hold): the calls that arrive meanwhile
// wait, in order, and run once the last hold has gone.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

class CMainThreadQueue {
public:
    // The program's one queue.
    static CMainThreadQueue& Instance();

    // True on the thread that runs the application's event loop, and when there is no application.
    static bool OnMainThread();

    // Runs call on the main thread: at once when called there, otherwise queued behind every call
    // queued before it. call must be movable; it is destroyed on the main thread, or with the
    // application's posted events if it never runs.
    template <typename F>
    void Run(F&& call)
    {
        if (OnMainThread()) {
            std::forward<F>(call)();
            return;
        }
        Post(std::make_unique<QueuedCall<std::decay_t<F>>>(std::forward<F>(call)));
    }

    // While one lives, queued calls wait; when the last goes, the waiting calls run from the event
    // loop, in order, before any that arrives later. Main thread only.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

    // The event type of queued calls.
    static QEvent::Type CallEventType();

private:
    class Call {
    public:
        virtual ~Call() = default;
        virtual void Invoke() = 0;
    };

    template <typename F>
    class QueuedCall final : public Call {
    public:
        explicit QueuedCall(F&& f) : m_call(std::move(f)) {}
        explicit QueuedCall(const F& f) : m_call(f) {}
        void Invoke() override { m_call(); }

    private:
        F m_call;
    };

    class CallEvent : public QEvent {
    public:
        explicit CallEvent(std::unique_ptr<Call> call) : QEvent(CallEventType()), m_call(std::move(call)) {}
        std::unique_ptr<Call> m_call;
    };

    class Receiver : public QObject {
    public:
        bool event(QEvent* event) override;
    };

    CMainThreadQueue() = default;
    void Post(std::unique_ptr<Call> call);
    Receiver* EnsureReceiver();
    // On the main thread: the call goes behind the waiting ones, and they run unless held.
    void Deliver(std::unique_ptr<Call> call);

    std::mutex m_lock;
    std::unique_ptr<Receiver> m_receiver;
    // Main thread only.
    int m_holds = 0;
    std::deque<std::unique_ptr<Call>> m_waiting;
};
