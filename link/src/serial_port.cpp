// SerialPort: POSIX termios port set-up, reads and writes that wake on stop.
#include "serial_port.h"

#include "custom_baud.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

struct Rate {
    std::uint32_t bits;
    speed_t constant;
};

constexpr Rate kRates[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
};

std::optional<speed_t> StandardRate(std::uint32_t bits)
{
    for (const Rate& rate : kRates)
        if (rate.bits == bits)
            return rate.constant;
    return std::nullopt;
}

// Closes a descriptor on every early return of the open, keeping the errno that says why the open
// failed.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0) {
            const int error = errno;
            ::close(m_fd);
            errno = error;
        }
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool IsSerialTty(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && ::isatty(fd);
}

// Raw 8-bit line as the handheld speaks it: no parity, RTS/CTS handshake,
// no XON/XOFF (0x11 and 0x13 are messages), modem lines ignored, no hang-up on close.
bool Configure(int fd, const ConnectionConfig& config)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | HUPCL);
    switch (config.dataBits) {
    case 5: settings.c_cflag |= CS5; break;
    case 6: settings.c_cflag |= CS6; break;
    case 7: settings.c_cflag |= CS7; break;
    case 8: settings.c_cflag |= CS8; break;
    default: return false;
    }
    if (config.stopBits != 0)
        settings.c_cflag |= CSTOPB;   // Linux has no one and a half; two is the nearest
    settings.c_cflag |= CREAD | CLOCAL | CRTSCTS;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    std::optional<speed_t> standard = StandardRate(config.baudRate);
    if (standard) {
        ::cfsetispeed(&settings, *standard);
        ::cfsetospeed(&settings, *standard);
    }
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        return false;
    if (!standard && (config.baudRate == 0 || !SetCustomBaudRate(fd, config.baudRate)))
        return false;
    return true;
}

} // namespace

std::optional<std::string> ResolvePortName(const char* name, std::size_t capacity)
{
    std::size_t length = ::strnlen(name, capacity);
    if (length == 0 || length == capacity)
        return std::nullopt;
    std::string text(name, length);
    if ((text.rfind("COM", 0) == 0 || text.rfind("com", 0) == 0) && text.size() > 3) {
        bool digits = text.find_first_not_of("0123456789", 3) == std::string::npos;
        if (digits && text.size() <= 6) {
            int number = std::stoi(text.substr(3));
            if (number >= 1)
                return "/dev/ttyS" + std::to_string(number - 1);
        }
    }
    if (text.front() == '/')
        return text;
    if (text.find('/') != std::string::npos || text == "." || text == "..")
        return std::nullopt;
    return "/dev/" + text;
}

std::shared_ptr<SerialPort> SerialPort::Open(const ConnectionConfig& config, std::uint32_t& result)
{
    result = LIPRES_OPEN_FAILED;
    std::optional<std::string> path = ResolvePortName(config.portName, sizeof config.portName);
    if (!path) {
        errno = ENOENT;
        return nullptr;
    }
    struct stat info {};
    if (::stat(path->c_str(), &info) != 0)
        return nullptr;
    if (!S_ISCHR(info.st_mode)) {
        errno = ENOTTY;   // a regular file, a pipe or a folder is never opened as a port
        return nullptr;
    }
    FdGuard fd(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        return nullptr;
    if (!IsSerialTty(fd.Get())) {
        errno = ENOTTY;
        return nullptr;
    }
    // No sharing: the terminal's exclusive mode, and a lock that also holds against root.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        errno = errno == EWOULDBLOCK ? EBUSY : errno;   // another program holds the port
        return nullptr;
    }
    ::ioctl(fd.Get(), TIOCEXCL);

    result = LIPRES_CONFIG_FAILED;
    if (!Configure(fd.Get(), config))
        return nullptr;
    ::tcflush(fd.Get(), TCIOFLUSH);
    FdGuard wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.Get() < 0)
        return nullptr;

    std::uint32_t bitsPerChar = 1u + config.dataBits + (config.stopBits ? 2u : 1u);
    std::uint32_t rate = config.baudRate ? config.baudRate : 1;
    std::uint32_t microsPerChar = static_cast<std::uint32_t>((std::uint64_t{bitsPerChar} * 1000000 + rate - 1) / rate);
    result = LIPRES_OK;
    return std::shared_ptr<SerialPort>(new SerialPort(fd.Release(), wake.Release(), microsPerChar));
}

SerialPort::SerialPort(int fd, int wake, std::uint32_t microsPerChar) : m_fd(fd), m_wake(wake), m_microsPerChar(microsPerChar) {}

SerialPort::~SerialPort()
{
    AbortPendingOutput();
    ::close(m_fd);
    ::close(m_wake);
}

void SerialPort::SignalStop()
{
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
}

bool SerialPort::StopRequested() const
{
    pollfd wake{m_wake, POLLIN, 0};
    return ::poll(&wake, 1, 0) > 0;
}

void SerialPort::Pause(int ms)
{
    pollfd wake{m_wake, POLLIN, 0};
    ::poll(&wake, 1, ms);
}

SerialPort::Wait SerialPort::WaitReadable(int timeoutMs)
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    int n = ::poll(fds, 2, timeoutMs);
    if (n == 0)
        return Wait::Timeout;
    if (n < 0)
        return errno == EINTR ? Wait::Timeout : Wait::Failed;
    if (fds[1].revents)
        return Wait::Stopped;
    if (fds[0].revents & POLLIN)
        return Wait::Readable;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
        return Wait::Failed;
    return Wait::Failed;
}

SerialPort::Read SerialPort::ReadAvailable(CZovBuffer& buffer, std::size_t limit)
{
    bool any = false;
    while (limit > 0) {
        std::size_t chunk = std::min<std::size_t>(limit, 4096);
        ssize_t n = ::read(m_fd, buffer.Reserve(chunk), chunk);
        if (n > 0) {
            buffer.Commit(static_cast<std::size_t>(n));
            limit -= static_cast<std::size_t>(n);
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // 0 bytes after poll said readable, or an error: the device is gone or failing.
        return any ? Read::Data : Read::Failed;
    }
    return any ? Read::Data : Read::Nothing;
}

std::chrono::milliseconds SerialPort::WriteBudget(std::size_t n) const
{
    ZovTimings timings = ZovGetTimings();
    std::uint64_t micros = std::uint64_t{n} * m_microsPerChar * static_cast<std::uint64_t>(timings.writeCharTimeFactor < 1 ? 1 : timings.writeCharTimeFactor);
    return std::chrono::milliseconds(timings.writeBaseMs) + std::chrono::milliseconds(micros / 1000 + 1);
}

bool SerialPort::Write(const std::uint8_t* bytes, std::size_t n, std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < n) {
        ssize_t written = ::write(m_fd, bytes + done, n - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wake, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000))) > 0 && fds[1].revents)
            return false;
    }
    return true;
}

void SerialPort::WaitOutputDrained(std::chrono::milliseconds bound)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int queued = 0;
        if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return;
        if (std::chrono::steady_clock::now() >= deadline || StopRequested())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SerialPort::PurgeReceived() { ::tcflush(m_fd, TCIFLUSH); }

void SerialPort::AbortPendingOutput()
{
    // Only what the driver still holds: bytes already on their way are left
    // alone, and a line stalled by flow control cannot make the close hang.
    int queued = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued > 0)
        ::tcflush(m_fd, TCOFLUSH);
}
