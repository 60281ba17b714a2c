// SerialPort: one open serial device (raw termios, exclusive) together with
// the stop signal that wakes every wait on it. Shared between the link and
// its reader thread, so the descriptor lives until both have let it go.
#pragma once

#include "zov_buffer.h"

#include <zov.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// The device path for a configured port name: "COMn" is /dev/ttyS(n-1),
/// an absolute path is taken as it is, a plain name is looked up under
/// /dev. Nothing when the name is empty, unterminated or climbs out of /dev.
std::optional<std::string> ResolvePortName(const char* name, std::size_t capacity);

class SerialPort {
public:
    enum class Wait { Readable, Timeout, Stopped, Failed };
    enum class Read { Data, Nothing, Failed };

    /// Opens and configures the port: result is LIPRES_OK, LIPRES_OPEN_FAILED
    /// or LIPRES_CONFIG_FAILED; null unless LIPRES_OK.
    static std::shared_ptr<SerialPort> Open(const ConnectionConfig& config, std::uint32_t& result);

    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    /// Waits for received bytes or the stop signal (timeout < 0: no limit).
    Wait WaitReadable(int timeoutMs);
    /// Reads everything queued (up to limit bytes) into buffer.
    Read ReadAvailable(CZovBuffer& buffer, std::size_t limit = 64 * 1024);
    /// Writes all bytes before the deadline; false on failure, stop or timeout.
    bool Write(const std::uint8_t* bytes, std::size_t n, std::chrono::steady_clock::time_point deadline);
    /// Time budget of a write of n bytes at this port's settings.
    std::chrono::milliseconds WriteBudget(std::size_t n) const;
    /// Waits (bounded) until the driver has transmitted its output queue.
    void WaitOutputDrained(std::chrono::milliseconds bound);
    void PurgeReceived();
    /// Drops output the driver could not transmit (before a close).
    void AbortPendingOutput();

    /// Wakes every wait on this port for good.
    void SignalStop();
    bool StopRequested() const;
    /// Sleeps up to ms, waking early on stop.
    void Pause(int ms);

private:
    SerialPort(int fd, int wake, std::uint32_t microsPerChar);

    int m_fd;
    int m_wake;
    std::uint32_t m_microsPerChar;
};
