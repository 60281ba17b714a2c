// PtyPair: pseudo-terminal pair for tests that play the handheld.
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// Clamps to zero because poll() takes a negative timeout as "wait forever". The cast drops
// fractions, so 0.9 ms left already counts as 0.
int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtyPair::PtyPair()
{
    char name[256] = {};
    termios raw{};
    // Raw mode keeps the line discipline from echoing or translating bytes, so binary data such as
    // 0x03 or 0x0D passes unchanged.
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    m_slavePath = name;
    // Non-blocking reads let ReadAvailable stop once the line is drained, and non-blocking writes
    // let Write reach its deadline check when the line is full.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

ConnectionConfig PtyPair::Config(std::uint32_t baudRate) const
{
    ConnectionConfig config{};
    // Copies at most size - 1 characters; the zeroed config supplies the terminator even for a
    // path that gets cut.
    std::strncpy(config.portName, m_slavePath.c_str(), sizeof config.portName - 1);
    config.baudRate = baudRate;
    config.dataBits = 8;
    config.stopBits = 0;
    config.parity = 0;
    return config;
}

void PtyPair::Write(const Bytes& bytes)
{
    std::size_t done = 0;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error(std::string("pty write: ") + std::strerror(errno));
        if (Clock::now() > deadline)
            throw std::runtime_error("pty write timed out");
        // The line is full or the call was interrupted: wait up to 10 ms for room, then retry and
        // check the deadline again.
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}

void PtyPair::HangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    // Keeps the destructor from closing the descriptor twice. poll() ignores a negative
    // descriptor, so WaitReadable then just times out and returns false.
    m_master = -1;
}

bool PtyPair::WaitReadable(std::chrono::milliseconds timeout)
{
    pollfd p{m_master, POLLIN, 0};
    // poll() also returns a positive count for a hangup or error alone, hence the POLLIN test.
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0 && (p.revents & POLLIN);
}

PtyPair::Bytes PtyPair::ReadAvailable()
{
    Bytes out;
    std::uint8_t chunk[4096];
    for (;;) {
        ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

PtyPair::Bytes PtyPair::ReadExactly(std::size_t count, std::chrono::milliseconds timeout)
{
    Bytes out;
    auto deadline = Clock::now() + timeout;
    while (out.size() < count) {
        int left = RemainingMs(deadline);
        if (!WaitReadable(std::chrono::milliseconds(left)))
            break;
        std::uint8_t chunk[4096];
        // Never takes more than is still missing, so surplus bytes stay for the next read: a count
        // of 5000 needs at least two reads, of at most 4096 and 904.
        ssize_t n = ::read(m_master, chunk, std::min(sizeof chunk, count - out.size()));
        if (n > 0)
            out.insert(out.end(), chunk, chunk + n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        // A zero timeout still gets one pass, which collects bytes that are already waiting.
        if (left == 0)
            break;
    }
    return out;
}

PtyPair::Bytes PtyPair::ReadFor(std::chrono::milliseconds window, std::chrono::milliseconds quiet)
{
    Bytes out;
    auto deadline = Clock::now() + window;
    while (RemainingMs(deadline) > 0) {
        // Waits for the shorter of the two limits: with a 250 ms window and 100 ms quiet, data at
        // 200 ms leaves only about 50 ms to wait.
        if (!WaitReadable(std::min(quiet, std::chrono::milliseconds(RemainingMs(deadline)))))
            break;
        Bytes more = ReadAvailable();
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}
