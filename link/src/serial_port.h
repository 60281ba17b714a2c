// SerialPort: one open serial device (raw termios, exclusive) with its output
// queue and the stop signal that wakes every wait on it. Shared between the
// link and its reader thread, which is the port's I/O thread: it reads the
// device and writes the queued output as the device takes it. The descriptor
// lives until both have let the port go, or until the device is released.
#pragma once

#include "output_queue.h"
#include "port_result.h"
#include "zov_buffer.h"

#include <zov.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

/// The device path for a configured port name: "COMn" is /dev/ttyS(n-1),
/// an absolute path is taken as it is, a plain name is looked up under
/// /dev. Nothing when the name is empty, unterminated or climbs out of /dev.
std::optional<std::string> ResolvePortName(const char* name, std::size_t capacity);

class SerialPort {
public:
    using Piece = OutputQueue::Piece;
    enum class Wait { Readable, Timeout, Stopped, HungUp };
    enum class Read { Data, Nothing, HungUp, Failed };

    /// What an open came to: the port, or the step that failed and why.
    struct OpenResult {
        std::shared_ptr<SerialPort> port;         // null unless code is LIPRES_OK
        std::uint32_t code = LIPRES_OPEN_FAILED;  // LIPRES_OK, LIPRES_OPEN_FAILED or LIPRES_CONFIG_FAILED
        PortResult failure;                       // why, unless LIPRES_OK
    };

    /// Opens and configures the port. A failure's error is ENOTTY for
    /// anything but a serial terminal, EBUSY for a port another program
    /// holds, else that of the call that failed. A device that is not a tty
    /// is never opened.
    static OpenResult Open(const ConnectionConfig& config);

    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    /// The I/O thread's wait for received bytes, the stop signal or a hang-up
    /// (timeout < 0: no limit); writes queued output meanwhile.
    Wait WaitIo(int timeoutMs);
    /// Reads everything queued (up to limit bytes) into buffer.
    Read ReadAvailable(CZovBuffer& buffer, std::size_t limit = 64 * 1024);
    /// One message: waits (bounded) for the previous one to go out, queues
    /// this one and writes what the device takes now; the rest goes out from
    /// the I/O thread. ioThread: the caller is that thread, so it writes while
    /// it waits. Stopped when the port is stopping, failed when the device is gone.
    PortResult Send(std::initializer_list<Piece> pieces, bool ioThread);
    /// Send without the wait: the message queues behind whatever is queued,
    /// in the order of the calls. endsMessage false: the pieces are the first
    /// part of a message, whose rest is the next Queue.
    PortResult Queue(std::initializer_list<Piece> pieces, bool ioThread, bool endsMessage = true);
    /// Send's wait alone: up to the write wait for the queued output to go
    /// out; stopped when the port is stopping.
    PortResult WaitForQueuedOutput(bool ioThread);
    /// Waits (bounded) until the queued output and the driver's output queue
    /// have gone out: ok, timed out, stopped, or failed when the driver's
    /// queue cannot be read.
    PortResult WaitOutputDrained(std::chrono::milliseconds bound, bool ioThread);
    void PurgeReceived();
    /// Drops output the driver could not transmit (before a close).
    void AbortPendingOutput();

    /// Wakes every wait on this port for good and drops the queued output.
    void SignalStop();
    bool StopRequested() const;
    /// Sleeps up to ms, waking early on stop.
    void Pause(int ms);
    /// Lets the device go now while this object lives on (its reader was given
    /// up on): the device can be opened again, and the descriptor here reads
    /// as hung up.
    void ReleaseDevice();

private:
    struct Polled {
        bool stopped = false;
        bool readable = false;
        bool hungUp = false;
    };

    SerialPort(int fd, int wake, int kick);
    /// One poll of the device for events (and for room while output waits),
    /// the stop signal and the kick, up to timeoutMs; writes output when the
    /// device has room.
    Polled PollOnce(short events, int timeoutMs);
    /// Waits up to timeout for the queued output to go out, writing it itself on the I/O thread;
    /// failed when the device hung up meanwhile.
    PortResult WaitOutputQueue(std::chrono::milliseconds timeout, bool ioThread);
    /// Tells the I/O thread that output waits.
    void Kick();

    int m_fd;
    int m_wake;  // stop signal: set once, never cleared
    int m_kick;  // output queued by another thread
    OutputQueue m_output;
};
