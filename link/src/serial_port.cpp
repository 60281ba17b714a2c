// SerialPort: POSIX termios port set-up, the I/O thread's waits, reads and
// queued writes that wake on stop.
#include "serial_port.h"

#include "custom_baud.h"
#include "tuning.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

struct Rate {
    std::uint32_t bits;
    speed_t constant;
};

constexpr Rate kRates[] = {
    {50, B50},           {75, B75},         {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000},
};

std::optional<speed_t> StandardRate(std::uint32_t bits)
{
    for (const Rate& rate : kRates)
        if (rate.bits == bits)
            return rate.constant;
    return std::nullopt;
}

// Closes a descriptor on every early return of the open.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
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

// Pseudo-terminal slaves have no sysfs entry: their majors are the ones
// /proc/devices names "pts".
bool IsPseudoTerminalMajor(unsigned major)
{
    FILE* devices = std::fopen("/proc/devices", "re");
    if (!devices)
        return false;
    bool found = false;
    bool characterDevices = false;
    char line[128];
    while (!found && std::fgets(line, sizeof line, devices)) {
        if (std::strncmp(line, "Character devices:", 18) == 0) {
            characterDevices = true;
            continue;
        }
        if (std::strncmp(line, "Block devices:", 14) == 0)
            break;
        unsigned number = 0;
        char name[64] = {};
        found = characterDevices && std::sscanf(line, "%u %63s", &number, name) == 2 && number == major &&
                std::strcmp(name, "pts") == 0;
    }
    std::fclose(devices);
    return found;
}

// Whether a character device is a terminal, from its number alone, so that no
// other device (a watchdog, a printer) is ever opened: its sysfs class is tty,
// or it is a pseudo-terminal.
bool IsTtyDevice(dev_t device)
{
    char entry[64];
    std::snprintf(entry, sizeof entry, "/sys/dev/char/%u:%u/subsystem", ::major(device), ::minor(device));
    char target[PATH_MAX];
    ssize_t n = ::readlink(entry, target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        const char* leaf = std::strrchr(target, '/');
        return std::strcmp(leaf ? leaf + 1 : target, "tty") == 0;
    }
    return IsPseudoTerminalMajor(::major(device));
}

// Raw 8-bit line as the handheld speaks it: no parity, RTS/CTS handshake,
// no XON/XOFF (0x11 and 0x13 are messages), modem lines ignored, no hang-up on
// close, DTR down (the line opened with it raised).
PortResult Configure(int fd, const ConnectionConfig& config)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return PortResult::CallFailed("tcgetattr");
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | HUPCL);
    switch (config.dataBits) {
    case 5:
        settings.c_cflag |= CS5;
        break;
    case 6:
        settings.c_cflag |= CS6;
        break;
    case 7:
        settings.c_cflag |= CS7;
        break;
    case 8:
        settings.c_cflag |= CS8;
        break;
    default:
        return PortResult::Failed(nullptr, EINVAL);
    }
    if (config.stopBits != 0)
        settings.c_cflag |= CSTOPB;  // Linux has no one and a half; two is the nearest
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
        return PortResult::CallFailed("tcsetattr");
    if (!standard) {
        PortResult custom =
            config.baudRate == 0 ? PortResult::Failed(nullptr, EINVAL) : SetCustomBaudRate(fd, config.baudRate);
        if (!custom.IsOk())
            return custom;
    }
    // Not every terminal has modem lines (a pseudo-terminal has none): a refusal is no failure.
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIC, &dtr);
    return PortResult::Ok();
}

}  // namespace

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

SerialPort::OpenResult SerialPort::Open(const ConnectionConfig& config)
{
    auto openFailed = [](PortResult why) { return OpenResult{nullptr, LIPRES_OPEN_FAILED, why}; };
    auto configFailed = [](PortResult why) { return OpenResult{nullptr, LIPRES_CONFIG_FAILED, why}; };
    std::optional<std::string> path = ResolvePortName(config.portName, sizeof config.portName);
    if (!path)
        return openFailed(PortResult::Failed(nullptr, ENOENT));
    struct stat info {};
    if (::stat(path->c_str(), &info) != 0)
        return openFailed(PortResult::CallFailed("stat"));
    // A regular file, a pipe, a folder or a device of another kind (a watchdog) is never opened.
    if (!S_ISCHR(info.st_mode) || !IsTtyDevice(info.st_rdev))
        return openFailed(PortResult::Failed(nullptr, ENOTTY));
    FdGuard fd(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        return openFailed(PortResult::CallFailed("open"));
    if (!::isatty(fd.Get()))
        return openFailed(PortResult::Failed(nullptr, ENOTTY));
    // No sharing: the terminal's exclusive mode, and a lock that also holds against root.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;  // another program holds the port
        return openFailed(PortResult::Failed("flock", error));
    }
    ::ioctl(fd.Get(), TIOCEXCL);

    PortResult configured = Configure(fd.Get(), config);
    if (!configured.IsOk())
        return configFailed(configured);
    ::tcflush(fd.Get(), TCIOFLUSH);
    FdGuard wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.Get() < 0)
        return configFailed(PortResult::CallFailed("eventfd"));
    FdGuard kick(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (kick.Get() < 0)
        return configFailed(PortResult::CallFailed("eventfd"));
    std::shared_ptr<SerialPort> port(new SerialPort(fd.Release(), wake.Release(), kick.Release()));
    return OpenResult{std::move(port), LIPRES_OK, PortResult::Ok()};
}

SerialPort::SerialPort(int fd, int wake, int kick) : m_fd(fd), m_wake(wake), m_kick(kick)
{
}

SerialPort::~SerialPort()
{
    AbortPendingOutput();
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    ::close(m_wake);
    ::close(m_kick);
}

void SerialPort::SignalStop()
{
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
    m_output.Stop();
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

void SerialPort::ReleaseDevice()
{
    // The number stays valid for the thread that still uses it: it now names a
    // pipe whose writer is gone, which reads as a hang-up.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    ::close(ends[1]);
    ::ioctl(m_fd, TIOCNXCL);
    ::dup2(ends[0], m_fd);
    ::close(ends[0]);
}

void SerialPort::Kick()
{
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_kick, &one, sizeof one);
}

SerialPort::Polled SerialPort::PollOnce(short events, int timeoutMs)
{
    ZovTimings timings = Timings();
    bool pending = !m_output.Empty();
    if (pending)
        timeoutMs = timeoutMs < 0 ? timings.outputWaitMs : std::min(timeoutMs, timings.outputWaitMs);
    pollfd fds[3] = {
        {m_fd, static_cast<short>(events | (pending ? POLLOUT : 0)), 0}, {m_wake, POLLIN, 0}, {m_kick, POLLIN, 0}};
    Polled polled;
    int n = ::poll(fds, 3, timeoutMs);
    if (n > 0) {
        if (fds[1].revents) {
            polled.stopped = true;
            return polled;
        }
        if (fds[2].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t r = ::read(m_kick, &count, sizeof count);
        }
        if (fds[0].revents & POLLOUT)
            m_output.WriteTo(m_fd);
        polled.readable = (fds[0].revents & POLLIN) != 0;
        polled.hungUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    // A device that takes nothing for fruitlessWaitLimit waits keeps only the message it has started.
    if (pending)
        m_output.DropUnstartedAfterStall(Ms(timings.outputWaitMs) * std::max(timings.fruitlessWaitLimit, 1));
    return polled;
}

SerialPort::Wait SerialPort::WaitIo(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + Ms(timeoutMs);
    for (;;) {
        int left = -1;
        if (timeoutMs >= 0)
            left = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
        Polled polled = PollOnce(POLLIN, left);
        if (polled.stopped)
            return Wait::Stopped;
        if (polled.readable)
            return Wait::Readable;
        if (polled.hungUp)
            return Wait::HungUp;
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return Wait::Timeout;
    }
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
        if (any)
            break;  // the bytes first; the next read tells the rest
        // 0 bytes after poll said readable, or EIO: the device is gone for good.
        if (n == 0 || errno == EIO || errno == ENXIO || errno == ENODEV)
            return Read::HungUp;
        return Read::Failed;
    }
    return any ? Read::Data : Read::Nothing;
}

PortResult SerialPort::WaitOutputQueue(std::chrono::milliseconds timeout, bool ioThread)
{
    if (!ioThread)
        return m_output.WaitEmpty(timeout);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    while (!m_output.Empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return PortResult::TimedOut();
        Polled polled = PollOnce(0, static_cast<int>(left));
        if (polled.stopped)
            return PortResult::Stopped();
        if (polled.hungUp)
            return PortResult::Failed(nullptr, EIO);
    }
    return PortResult::Ok();
}

PortResult SerialPort::Send(std::initializer_list<Piece> pieces, bool ioThread)
{
    // The previous message's bytes may still be on their way: this one waits
    // for them only so long, then queues behind them.
    PortResult waited = WaitForQueuedOutput(ioThread);
    if (waited.IsStopped())
        return waited;
    return Queue(pieces, ioThread);
}

PortResult SerialPort::WaitForQueuedOutput(bool ioThread)
{
    return WaitOutputQueue(Ms(Timings().writeWaitMs), ioThread);
}

PortResult SerialPort::Queue(std::initializer_list<Piece> pieces, bool ioThread, bool endsMessage)
{
    // On a device that hung up, the write below finds it gone and drops what cannot go out.
    PortResult queued = m_output.Append(pieces, endsMessage);
    if (!queued.IsOk())
        return queued;
    PortResult written = m_output.WriteTo(m_fd);
    if (!written.IsOk())
        return written;
    if (!ioThread && !m_output.Empty())
        Kick();
    return PortResult::Ok();
}

PortResult SerialPort::WaitOutputDrained(std::chrono::milliseconds bound, bool ioThread)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    PortResult waited = WaitOutputQueue(bound, ioThread);
    if (waited.IsStopped())
        return waited;
    for (;;) {
        int queued = 0;
        if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0)
            return PortResult::CallFailed("ioctl(TIOCOUTQ)");
        if (queued <= 0)
            return PortResult::Ok();
        if (std::chrono::steady_clock::now() >= deadline)
            return PortResult::TimedOut();
        if (StopRequested())
            return PortResult::Stopped();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SerialPort::PurgeReceived()
{
    ::tcflush(m_fd, TCIFLUSH);
}

void SerialPort::AbortPendingOutput()
{
    // Only what the driver still holds: bytes already on their way are left
    // alone, and a line stalled by flow control cannot make the close hang.
    int queued = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued > 0)
        ::tcflush(m_fd, TCOFLUSH);
}
