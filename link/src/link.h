// Link: the library's one serial link. Owns the port and its reader thread,
// the receive buffer and the live parser, and the send path with its
// sending sessions, the handheld's credit and the recording redirect.
//
// Locks, always taken in this order: the receive lock (every live parser
// pass, the receive buffer, a replay, the reader's closing step), the
// transmit queue's lock (queue and session flag), the write lock (one
// message's bytes on the port). No wait (for credit, for the reader thread,
// for the port) holds the transmit queue's lock or the lifecycle lock of
// another thread's making.
#pragma once

#include "auto_reset_event.h"
#include "parser.h"
#include "serial_port.h"
#include "zov_buffer.h"

#include <zov.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

class Link final : private LinkActions {
public:
    using Piece = std::span<const std::uint8_t>;

    static Link& Instance();
    ~Link() override;

    // Port and reader thread
    std::uint32_t Connect(const ConnectionConfig& config);
    std::uint32_t Close();
    void GoOffline();
    bool Online() const { return m_online.load(); }
    bool OnReaderThread() const;
    /// Waits (bounded) until the port has transmitted what was written.
    void WaitOutputDrained();

    // Receive side
    std::recursive_mutex& ReceiveLock() { return m_receiveLock; }
    Parser& LiveParser() { return m_parser; }
    /// SlipFlushBuffers: the parser running on this thread, else the live one.
    void Flush();

    // Send side
    /// One message: its pieces go out together (file, queue or port).
    void Send(std::initializer_list<Piece> pieces);
    int StartSending();
    void StopSending(bool send);
    void SetRedirect(CFile* file);
    CFile* Redirect() const;
    void SetSecondRedirect(void* target) { m_secondRedirect.store(target); }
    std::int32_t Credit() const { return m_credit.load(); }

private:
    Link() : m_parser(m_rx, this) {}

    // LinkActions of the live parser
    void SendAck() override;
    void FlowControl(std::uint8_t flag, std::uint16_t credit) override;
    void PurgeReceived() override;

    struct ReaderControl;
    std::uint32_t CloseLocked();
    void StopReader();
    void ReaderMain(std::shared_ptr<SerialPort> port, std::shared_ptr<ReaderControl> control);
    bool Arrival(SerialPort& port);
    std::shared_ptr<SerialPort> CurrentPort() const;

    bool DirectWrite(std::initializer_list<Piece> pieces);
    /// Writes the queue in credit-sized pieces; false when it gave up for lack of credit.
    bool DrainWithCredit();
    bool WaitForCredit();

    // Port and reader thread
    std::mutex m_lifecycle;                 // serialises connect and close from callers' threads
    mutable std::mutex m_portMutex;         // guards m_port
    std::shared_ptr<SerialPort> m_port;
    std::thread m_reader;
    std::shared_ptr<ReaderControl> m_readerControl;
    std::atomic<std::thread::id> m_readerId{};
    std::atomic<bool> m_online{false};

    // Receive side
    std::recursive_mutex m_receiveLock;
    CZovBuffer m_rx;
    Parser m_parser;

    // Send side
    std::recursive_mutex m_writeLock;
    std::mutex m_txMutex;
    CZovBuffer m_tx;
    bool m_session = false;                 // guarded by m_txMutex
    std::atomic<std::int32_t> m_credit{512};
    std::atomic<std::uint64_t> m_grants{0};
    AutoResetEvent m_creditEvent;
    mutable std::mutex m_redirectMutex;
    CFile* m_redirect = nullptr;            // guarded by m_redirectMutex
    std::thread::id m_redirectThread;
    std::atomic<void*> m_secondRedirect{nullptr};
};
