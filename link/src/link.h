// Link: the library's one serial link. Owns the port and its reader thread
// (the port's I/O thread), the receive side (receive lock, receive buffer,
// live parser) and the send path with its sending sessions, the handheld's
// credit and the per-thread recording redirect.
//
// Locks, always taken in this order: the receive lock (every live parser
// pass, the receive buffer, a replay, the reader's closing step), the
// transmit queue's lock (queue, session flag, and the order of the writes
// queued under it), the port's output queue (one message's bytes). No wait
// (for credit, for the reader thread, for the port) holds the transmit
// queue's lock or the lifecycle lock of another thread's making, and the
// lifecycle lock is never held to take the receive lock: a replay holds that
// one, and its client may connect or close. A reader given up on by a close
// keeps the port object and the receive side it had; the link goes on with
// new ones.
#pragma once

#include "auto_reset_event.h"
#include "parser.h"
#include "serial_port.h"
#include "transmit_buffer.h"

#include <zov.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

class Link final : private LinkActions {
    struct ReceiveSide;

public:
    using Piece = std::span<const std::uint8_t>;

    /// The receive side, locked for as long as this lives.
    class ReceiveAccess {
    public:
        explicit ReceiveAccess(std::shared_ptr<ReceiveSide> side);
        Parser& LiveParser();

    private:
        std::shared_ptr<ReceiveSide> m_side;
        std::unique_lock<std::recursive_mutex> m_lock;
    };

    // Inline: every recorded message asks for it.
    static Link& Instance()
    {
        static Link link;
        return link;
    }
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
    ReceiveAccess LockReceive();
    /// SlipFlushBuffers: the parser running on this thread, else the live one.
    void Flush();
    /// The registered client is gone: neither the live parser nor a replay
    /// running on this thread calls it again.
    void ForgetClient();

    // Send side
    /// One message: its pieces go out together (file, queue or port).
    void Send(std::initializer_list<Piece> pieces);
    int StartSending();
    void StopSending(bool send);
    /// The calling thread's messages go into file (null: to the link again).
    void SetRedirect(CFile* file);
    CFile* Redirect() const;
    void SetSecondRedirect(void* target) { m_secondRedirect.store(target); }
    std::int32_t Credit() const { return m_credit.load(); }

private:
    Link();

    // LinkActions of the live parser
    void SendAck() override;
    void FlowControl(std::uint8_t flag, std::uint16_t credit) override;
    void PurgeReceived() override;

    struct ReaderControl;
    /// What a reader thread works on, for the waits and writes it makes inside its callback.
    struct ReaderContext {
        SerialPort* port = nullptr;
        ReceiveSide* side = nullptr;
    };
    static thread_local ReaderContext t_reader;
    /// Whether the calling thread is port's I/O thread, which writes its output itself while it waits.
    static bool IsIoThreadOf(const SerialPort& port) { return t_reader.port == &port; }

    std::uint32_t CloseLocked();
    void StopReader();
    /// Lets a reader that outlasted the close go: its device and receive side
    /// are left to it, the link takes new ones.
    void GiveUpOnReader();
    void ReaderMain(std::shared_ptr<SerialPort> port, std::shared_ptr<ReceiveSide> side,
                    std::shared_ptr<ReaderControl> control);
    /// Takes the link offline after its device hung up, unless a newer port has replaced it.
    void LetGoOf(const std::shared_ptr<SerialPort>& port);
    /// Reads what arrived and parses it; whether a message is left in progress comes back in inMessage.
    SerialPort::Read Arrival(SerialPort& port, ReceiveSide& side, bool& inMessage);
    /// Drops a message the idle line left unfinished; whether one is still in progress.
    static bool DropIdleMessage(ReceiveSide& side);
    std::shared_ptr<SerialPort> CurrentPort() const;
    std::shared_ptr<ReceiveSide> CurrentReceive() const;

    // Send's way when this thread records nothing: a session's buffer or the port. Out of line,
    // so that a recording's many small messages take the short way.
    [[gnu::noinline]] void SendToHandheld(std::initializer_list<Piece> pieces);
    PortResult DirectWrite(std::initializer_list<Piece> pieces);
    /// A direct write that queues behind the port's output without waiting for it, so that
    /// writes made under the transmit queue's lock reach the line in that lock's order.
    /// endsMessage false: the first part of a message, whose rest is the next write.
    PortResult QueueWrite(std::initializer_list<Piece> pieces, bool endsMessage = true);
    /// A direct write's wait (bounded) for the port's queued output, without the write.
    void WaitForQueuedOutput();
    /// Writes the queue in credit-sized pieces; false when it gave up for lack of credit. A drain
    /// that gives up still finishes the message its last piece began.
    bool DrainWithCredit();
    /// Under the transmit queue's lock: sends the rest of the message that the drain's last piece
    /// began, if it ended inside one, so that what goes out next follows a whole message.
    void FinishStartedMessage();
    bool WaitForCredit();

    // Port and reader thread
    std::mutex m_lifecycle;             // serialises connect and close from callers' threads
    mutable std::mutex m_handlesMutex;  // guards m_port and m_receive
    std::shared_ptr<SerialPort> m_port;
    std::thread m_reader;
    std::shared_ptr<SerialPort> m_readerPort;
    std::shared_ptr<ReaderControl> m_readerControl;
    std::atomic<std::thread::id> m_readerId{};
    std::atomic<bool> m_online{false};

    // Receive side
    std::shared_ptr<ReceiveSide> m_receive;

    // Send side
    std::mutex m_txMutex;
    TransmitBuffer m_tx;
    bool m_session = false;  // guarded by m_txMutex
    std::atomic<std::int32_t> m_credit{512};
    std::atomic<std::uint64_t> m_grants{0};
    AutoResetEvent m_creditEvent;
    std::atomic<void*> m_secondRedirect{nullptr};
};
