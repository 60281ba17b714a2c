// Link: the send path (recording redirect, sending sessions, direct writes)
// and the handheld's credit.
#include "link.h"

#include "tuning.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kFlowQuery[] = {CLIP_FLOW_CONTROL, 0, 0, 0};

// Each thread records on its own: two recordings at once never mix. The library is linked with
// the program, never opened later, so its thread data sits in the initial block and a message
// reaches it without a call.
thread_local CFile* t_redirect [[gnu::tls_model("initial-exec")]] = nullptr;
// This thread began a session inside its recording: the session is the file's, and it ends with
// the recording at the latest.
thread_local bool t_recordedSession [[gnu::tls_model("initial-exec")]] = false;

}  // namespace

void Link::SetRedirect(CFile* file)
{
    t_redirect = file;
    t_recordedSession = false;
}

CFile* Link::Redirect() const
{
    return t_redirect;
}

void Link::Send(std::initializer_list<Piece> pieces)
{
    if (CFile* file = t_redirect) {
        // Only this thread writes this file, so its pieces stay together.
        for (Piece piece : pieces)
            file->Write(piece.data(), piece.size());
        return;
    }
    SendToHandheld(pieces);
}

void Link::SendToHandheld(std::initializer_list<Piece> pieces)
{
    if (!m_online)
        return;
    {
        std::lock_guard tx(m_txMutex);
        if (m_session) {
            m_tx.AppendMessage(pieces);
            return;
        }
    }
    DirectWrite(pieces);
}

PortResult Link::DirectWrite(std::initializer_list<Piece> pieces)
{
    std::shared_ptr<SerialPort> port = CurrentPort();
    if (!port || !m_online)
        return PortResult::Stopped();  // the link is closed or closing
    return port->Send(pieces, IsIoThreadOf(*port));
}

PortResult Link::QueueWrite(std::initializer_list<Piece> pieces, bool endsMessage)
{
    std::shared_ptr<SerialPort> port = CurrentPort();
    if (!port || !m_online)
        return PortResult::Stopped();
    return port->Queue(pieces, IsIoThreadOf(*port), endsMessage);
}

void Link::WaitForQueuedOutput()
{
    if (std::shared_ptr<SerialPort> port = CurrentPort(); port && m_online)
        port->WaitForQueuedOutput(IsIoThreadOf(*port));
}

void Link::SendAck()
{
    Send({Piece(&CLIP_ACK, 1)});
}

void Link::FlowControl(std::uint8_t flag, std::uint16_t credit)
{
    if (flag != 0) {
        m_credit = credit;  // a grant is an absolute allowance
        ++m_grants;
        m_creditEvent.Set();
        return;
    }
    // The answer goes ahead of a queued burst: the handheld may be waiting for it before it
    // grants the credit that burst needs. It queues under the transmit lock, behind whatever the
    // drain has queued, so it never lands inside a message: when the drain's last piece ended
    // inside one, the rest of that message goes first, and the answer reports the credit left.
    std::lock_guard tx(m_txMutex);
    FinishStartedMessage();
    std::int32_t left = std::clamp<std::int32_t>(m_credit.load(), 0, 0xFFFF);
    std::uint8_t answer[] = {CLIP_FLOW_CONTROL, 1, static_cast<std::uint8_t>(left >> 8),
                             static_cast<std::uint8_t>(left)};
    QueueWrite({Piece(answer)});
}

int Link::StartSending()
{
    if (CFile* file = t_redirect) {
        // Inside a recording the session's start and end go where its messages go; the link is
        // not touched.
        file->Write(&CLIP_START_FRAGMENT_TRACE, 1);
        t_recordedSession = true;
        return 1;
    }
    if (!m_online)  // online means a reader thread runs
        return 0;
    std::lock_guard tx(m_txMutex);
    m_session = true;
    m_tx.AppendMessage({Piece(&CLIP_START_FRAGMENT_TRACE, 1)});
    return 1;
}

void Link::StopSending(bool send)
{
    if (t_recordedSession) {
        t_recordedSession = false;
        t_redirect->Write(&CLIP_END_OF_SENDING, 1);  // the recording is still on: it ends the session
        return;
    }
    {
        std::lock_guard tx(m_txMutex);
        if (!m_session) {
            m_tx.Clear();
            return;
        }
        m_tx.AppendMessage({Piece(&CLIP_END_OF_SENDING, 1)});
    }
    if (m_credit.load() == 0) {
        // Ask the handheld for credit past the queue, then give it one wait to answer.
        DirectWrite({Piece(kFlowQuery)});
        WaitForCredit();
    }
    // The session ends only with an empty queue, so a message another thread
    // queues during the drain goes out too (send false discards the burst).
    for (;;) {
        bool drained = send && DrainWithCredit();
        std::lock_guard tx(m_txMutex);
        if (!drained || m_tx.Empty()) {
            m_session = false;
            m_tx.Clear();
            break;
        }
    }
    WaitForCredit();
}

bool Link::DrainWithCredit()
{
    int fruitless = 1;
    int limit = Timings().fruitlessWaitLimit;
    for (;;) {
        bool queuedPiece = false;
        {
            std::lock_guard tx(m_txMutex);
            std::size_t queued = m_tx.Count();
            if (queued == 0)
                return true;
            if (!m_online) {  // the link went away under the drain: nothing can go out
                m_tx.Clear();
                return false;
            }
            std::int32_t credit = m_credit.load();
            std::int32_t size = static_cast<std::int32_t>(std::min<std::size_t>(queued, 0x7FFFFFFF));
            size = std::min(size, credit);
            // Take the piece's credit only if no grant replaced it meanwhile. The piece queues
            // under the lock, so the buffer's front is where the line stands for every write
            // made under it.
            if (size > 0 && m_credit.compare_exchange_strong(credit, credit - size)) {
                auto n = static_cast<std::size_t>(size);
                QueueWrite({Piece(m_tx.Front(), n)}, m_tx.EndsMessage(n));
                m_tx.Drop(n);
                if (m_tx.Empty())
                    return true;
                queuedPiece = true;
            }
        }
        if (queuedPiece) {
            // The next piece waits (bounded) for this one to go out, as a direct write would.
            WaitForQueuedOutput();
            continue;
        }
        if (WaitForCredit())
            fruitless = 0;
        if (fruitless >= limit) {
            std::lock_guard tx(m_txMutex);
            FinishStartedMessage();  // only the messages not yet begun are dropped
            m_tx.Clear();
            return false;
        }
        ++fruitless;
    }
}

void Link::FinishStartedMessage()
{
    std::size_t rest = m_tx.RestOfStartedMessage();
    if (rest == 0)
        return;
    // The handheld has the message's beginning, and the credit that began it was the handheld's:
    // the rest goes out past the credit, taking what the credit still holds (a grant that
    // replaced it meanwhile stays whole).
    std::int32_t credit = m_credit.load();
    auto paid = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(std::max(credit, 0)), rest));
    m_credit.compare_exchange_strong(credit, credit - paid);
    QueueWrite({Piece(m_tx.Front(), rest)});
    m_tx.Drop(rest);
}

bool Link::WaitForCredit()
{
    ZovTimings timings = Timings();
    if (!OnReaderThread())
        return m_creditEvent.WaitFor(Ms(timings.creditWaitMs));

    // Inside the client callback the reader thread cannot deliver the grant:
    // read and parse here, nested in the current pass.
    std::uint64_t grants = m_grants.load();
    auto deadline = std::chrono::steady_clock::now() + Ms(timings.creditWaitMs);
    SerialPort* port = t_reader.port;
    while (port) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        SerialPort::Wait wait = port->WaitIo(static_cast<int>(std::min<long long>(left, timings.reentrantPollMs)));
        if (wait == SerialPort::Wait::Stopped || wait == SerialPort::Wait::HungUp)
            break;
        if (wait == SerialPort::Wait::Readable) {
            bool inMessage = false;
            SerialPort::Read read = Arrival(*port, *t_reader.side, inMessage);
            if (read == SerialPort::Read::HungUp)
                break;
            if (read == SerialPort::Read::Failed)
                port->Pause(timings.reentrantPollMs);
        }
        if (m_grants.load() != grants) {
            m_creditEvent.Reset();
            return true;
        }
    }
    return false;
}
