// OutputQueue: whole messages written to a device as it takes them.
#include "output_queue.h"

#include <unistd.h>
#include <cerrno>

// Messages enter the deque whole in Append and leave from its front in WriteTo, which keeps in
// m_headWritten how far a partly taken head got. One mutex guards all of this state. m_emptied is
// signalled when sending, a stall drop, a write failure or Stop leaves the deque empty, so
// WaitEmpty wakes for each of them. WaitEmpty tests m_stopped first, because Stop empties the
// deque too and would otherwise look like success.
PortResult OutputQueue::WaitEmpty(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_emptied.wait_for(lock, timeout, [this] { return m_messages.empty() || m_stopped; });
    if (m_stopped)
        return PortResult::Stopped();
    return m_messages.empty() ? PortResult::Ok() : PortResult::TimedOut();
}

PortResult OutputQueue::Append(std::initializer_list<Piece> pieces, bool endsMessage)
{
    std::size_t size = 0;
    for (Piece piece : pieces)
        size += piece.size();
    std::vector<std::uint8_t> message;
    message.reserve(size);
    for (Piece piece : pieces)
        message.insert(message.end(), piece.begin(), piece.end());

    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return PortResult::Stopped();
    if (size == 0)
        return PortResult::Ok();
    if (m_messages.empty())
        m_lastProgress = Clock::now();
    m_messages.push_back({std::move(message), endsMessage});
    return PortResult::Ok();
}

PortResult OutputQueue::WriteTo(int fd)
{
    std::lock_guard lock(m_mutex);
    PortResult result = PortResult::Ok();
    while (!m_messages.empty()) {
        const std::vector<std::uint8_t>& head = m_messages.front().bytes;
        ssize_t n = ::write(fd, head.data() + m_headWritten, head.size() - m_headWritten);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0) {
            // The device refuses bytes for good (hung up): nothing queued can go out.
            result = n < 0 ? PortResult::CallFailed("write") : PortResult::Failed("write", EIO);
            m_messages.clear();
            m_headWritten = 0;
            m_lineInMessage = false;
            break;
        }
        m_lastProgress = Clock::now();
        m_headWritten += static_cast<std::size_t>(n);
        if (m_headWritten == head.size()) {
            m_lineInMessage = !m_messages.front().endsMessage;
            m_messages.pop_front();
            m_headWritten = 0;
        }
    }
    if (m_messages.empty())
        m_emptied.notify_all();
    return result;
}

bool OutputQueue::Empty() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.empty();
}

bool OutputQueue::DropUnstartedAfterStall(Clock::duration stall)
{
    std::lock_guard lock(m_mutex);
    if (m_messages.empty() || Clock::now() - m_lastProgress < stall)
        return false;
    // The message in progress stays, so the stream is whole when the device takes bytes again:
    // the entry begun, or the rest of a piece already taken, up to the entry that ends it.
    std::size_t kept = 0;
    bool inMessage = m_headWritten > 0 || m_lineInMessage;
    while (inMessage && kept < m_messages.size())
        inMessage = !m_messages[kept++].endsMessage;
    m_messages.erase(m_messages.begin() + static_cast<std::ptrdiff_t>(kept), m_messages.end());
    m_lastProgress = Clock::now();
    if (m_messages.empty())
        m_emptied.notify_all();
    return true;
}

void OutputQueue::Stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_messages.clear();
    m_headWritten = 0;
    m_lineInMessage = false;
    m_emptied.notify_all();
}
