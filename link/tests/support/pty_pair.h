// PtyPair: a pseudo-terminal pair on which a test plays the handheld.
// The library opens the slave side by its path like a serial port; the test
// writes and reads the master side with bounded waits.
#pragma once

#include <zov.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class PtyPair {
public:
    using Bytes = std::vector<std::uint8_t>;

    PtyPair();  // throws std::runtime_error when no pair can be made
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    /// Path of the slave side ("/dev/pts/N"): the port the library opens.
    const std::string& SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }
    /// The test's own descriptor of the slave side (to read the line settings).
    int SlaveFd() const { return m_slave; }

    /// Settings that open the slave side at the given rate.
    ConnectionConfig Config(std::uint32_t baudRate = 57600) const;

    /// Writes every byte to the handheld's side of the line.
    void Write(const Bytes& bytes);
    void Write(std::initializer_list<std::uint8_t> bytes) { Write(Bytes(bytes)); }

    /// Reads until count bytes have arrived or timeout passed; returns what arrived.
    Bytes ReadExactly(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(2));
    /// Everything that arrives within window (stops early after quiet of `quiet`).
    Bytes ReadFor(std::chrono::milliseconds window, std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    /// Whatever is readable now, without waiting.
    Bytes ReadAvailable();
    /// True when a byte is readable within timeout.
    bool WaitReadable(std::chrono::milliseconds timeout);
    /// Closes the handheld's side as an unplugged adapter does: the line hangs up for good.
    void HangUp();

private:
    int m_master = -1;
    int m_slave = -1;  // held open so the line stays up while the library closes and reopens it
    std::string m_slavePath;
};
