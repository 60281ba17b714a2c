// Link: port lifecycle, reader thread and receive side.
#include "link.h"

#include "tuning.h"

#include <cerrno>
#include <condition_variable>
#include <system_error>

struct Link::ReaderControl {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

struct Link::ReceiveSide {
    explicit ReceiveSide(LinkActions* actions) : parser(rx, actions) {}

    std::recursive_mutex lock;
    CZovBuffer rx;
    Parser parser;
    // rx holds bytes of an earlier port: the first read of the new one drops them. A connect
    // only marks them, so it never waits for a replay that holds the lock and may close the link.
    std::atomic<bool> rxStale{false};
};

thread_local Link::ReaderContext Link::t_reader;

Link::ReceiveAccess::ReceiveAccess(std::shared_ptr<ReceiveSide> side) : m_side(std::move(side)), m_lock(m_side->lock)
{
}

Parser& Link::ReceiveAccess::LiveParser()
{
    return m_side->parser;
}

Link::Link() : m_receive(std::make_shared<ReceiveSide>(static_cast<LinkActions*>(this)))
{
}

Link::~Link()
{
    // The library may be unloaded with a link open: stop the reader while its
    // code is still there, and call no client that may be gone already.
    LockReceive().LiveParser().ClearClient();
    std::lock_guard lock(m_lifecycle);
    m_online = false;
    StopReader();
    std::lock_guard handles(m_handlesMutex);
    m_port.reset();
}

bool Link::OnReaderThread() const
{
    return m_readerId.load() == std::this_thread::get_id();
}

std::shared_ptr<SerialPort> Link::CurrentPort() const
{
    std::lock_guard lock(m_handlesMutex);
    return m_port;
}

std::shared_ptr<Link::ReceiveSide> Link::CurrentReceive() const
{
    std::lock_guard lock(m_handlesMutex);
    return m_receive;
}

Link::ReceiveAccess Link::LockReceive()
{
    return ReceiveAccess(CurrentReceive());
}

std::uint32_t Link::Connect(const ConnectionConfig& config)
{
    if (OnReaderThread()) {
        errno = EDEADLK;  // closing first would mean waiting for this very thread
        return LIPRES_OPEN_FAILED;
    }
    std::lock_guard lock(m_lifecycle);
    if (m_online || m_reader.joinable() || CurrentPort())
        CloseLocked();

    SerialPort::OpenResult opened = SerialPort::Open(config);
    if (!opened.port) {
        errno = opened.failure.error;  // callers learn why from errno
        return opened.code;
    }
    std::shared_ptr<SerialPort> port = std::move(opened.port);
    std::shared_ptr<ReceiveSide> side = CurrentReceive();
    side->rxStale = true;
    {
        std::lock_guard tx(m_txMutex);
        m_tx.Clear();
    }
    {
        std::lock_guard handles(m_handlesMutex);
        m_port = port;
    }
    m_online = true;
    auto control = std::make_shared<ReaderControl>();
    try {
        m_reader = std::thread(&Link::ReaderMain, this, port, side, control);
    } catch (const std::system_error&) {
        m_online = false;
        std::lock_guard handles(m_handlesMutex);
        m_port.reset();
        return LIPRES_CONFIG_FAILED;
    }
    m_readerId = m_reader.get_id();
    m_readerPort = port;
    m_readerControl = control;
    return LIPRES_OK;
}

std::uint32_t Link::Close()
{
    if (OnReaderThread()) {
        // Called from the client callback: stop without waiting for ourselves.
        GoOffline();
        return LIPRES_OK;
    }
    std::lock_guard lock(m_lifecycle);
    return CloseLocked();
}

std::uint32_t Link::CloseLocked()
{
    if (std::shared_ptr<SerialPort> port = CurrentPort()) {
        port->PurgeReceived();
        port->AbortPendingOutput();
    }
    m_online = false;
    StopReader();
    {
        std::lock_guard handles(m_handlesMutex);
        m_port.reset();
    }
    std::this_thread::sleep_for(Ms(Timings().closeSettleMs));
    return LIPRES_OK;
}

void Link::GoOffline()
{
    m_online = false;
    std::shared_ptr<SerialPort> port;
    {
        std::lock_guard handles(m_handlesMutex);
        port = std::move(m_port);
    }
    if (port)
        port->SignalStop();  // the reader thread holds its own reference until it ends
}

void Link::LetGoOf(const std::shared_ptr<SerialPort>& port)
{
    port->SignalStop();  // nothing queued can go out any more
    std::lock_guard handles(m_handlesMutex);
    if (m_port == port) {
        m_port.reset();
        m_online = false;
    }
}

void Link::StopReader()
{
    if (m_readerPort)
        m_readerPort->SignalStop();
    if (!m_reader.joinable())
        return;
    std::shared_ptr<ReaderControl> control = std::move(m_readerControl);
    bool ended = true;
    if (control) {
        std::unique_lock lock(control->mutex);
        ended = control->finished.wait_for(lock, Ms(Timings().readerStopMs), [&] { return control->done; });
    }
    if (ended)
        m_reader.join();
    else
        GiveUpOnReader();
    m_readerPort.reset();
}

void Link::GiveUpOnReader()
{
    // A callback that outlasts the close keeps its thread. The thread goes on
    // with the port object and the receive side it had, and calls nobody once
    // the callback returns; the device and the receive lock are the next
    // link's at once.
    m_reader.detach();
    m_readerId = std::thread::id{};
    if (m_readerPort)
        m_readerPort->ReleaseDevice();
    std::shared_ptr<ReceiveSide> abandoned = CurrentReceive();
    abandoned->parser.Silence();
    auto fresh = std::make_shared<ReceiveSide>(static_cast<LinkActions*>(this));
    auto [callback, clientData] = abandoned->parser.Client();
    if (callback)
        fresh->parser.SetClient(callback, clientData);
    std::lock_guard handles(m_handlesMutex);
    m_receive = std::move(fresh);
}

void Link::ReaderMain(std::shared_ptr<SerialPort> port, std::shared_ptr<ReceiveSide> side,
                      std::shared_ptr<ReaderControl> control)
{
    using Clock = std::chrono::steady_clock;
    const std::thread::id self = std::this_thread::get_id();
    m_readerId = self;
    t_reader = {port.get(), side.get()};
    bool hungUp = false;
    bool inMessage = false;
    Clock::time_point lastArrival = Clock::now();
    int backoff = 0;
    while (m_online && !port->StopRequested()) {
        ZovTimings timings = Timings();
        // A message in progress is given idleMessageMs from the last byte; otherwise the wait has no limit.
        int timeout = -1;
        if (inMessage) {
            auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastArrival).count();
            timeout = static_cast<int>(std::max<long long>(0, timings.idleMessageMs - idle));
        }
        SerialPort::Wait wait = port->WaitIo(timeout);
        if (wait == SerialPort::Wait::Stopped)
            break;
        if (wait == SerialPort::Wait::HungUp) {
            hungUp = true;
            break;
        }
        if (wait == SerialPort::Wait::Timeout) {
            if (inMessage && Clock::now() - lastArrival >= Ms(timings.idleMessageMs))
                inMessage = DropIdleMessage(*side);
            continue;
        }
        SerialPort::Read read = Arrival(*port, *side, inMessage);
        if (read == SerialPort::Read::HungUp) {
            hungUp = true;
            break;
        }
        if (read == SerialPort::Read::Failed) {
            // A line that keeps failing is retried slowly, not spun on.
            backoff = backoff == 0 ? timings.readRetryMinMs : std::min(backoff * 2, timings.readRetryMaxMs);
            port->Pause(backoff);
            continue;
        }
        if (read == SerialPort::Read::Data)
            lastArrival = Clock::now();
        backoff = 0;
    }
    // A hung-up tty never recovers: the link goes offline, and a new open finds the device when it is back.
    if (hungUp)
        LetGoOf(port);
    // A reader given up on by a close ends quietly: the link may belong to a newer port and reader by now.
    if (m_readerId.load() == self) {
        std::lock_guard receive(side->lock);
        try {
            side->parser.DeliverLinkClosed(hungUp);
        } catch (...) {
            // The client's exception must not end the library with the thread.
        }
    }
    t_reader = {};
    port.reset();
    side.reset();
    std::thread::id expected = self;
    m_readerId.compare_exchange_strong(expected, std::thread::id{});
    std::lock_guard lock(control->mutex);
    control->done = true;
    control->finished.notify_all();
}

SerialPort::Read Link::Arrival(SerialPort& port, ReceiveSide& side, bool& inMessage)
{
    std::lock_guard receive(side.lock);
    if (side.rxStale.exchange(false))
        side.rx.Clear();
    SerialPort::Read read = port.ReadAvailable(side.rx);
    if (read == SerialPort::Read::Data) {
        try {
            side.parser.PassAll();
        } catch (...) {
            // Dropped: the parser cleared its state before it called the client.
        }
    }
    inMessage = side.parser.MessageInProgress();
    return read;
}

bool Link::DropIdleMessage(ReceiveSide& side)
{
    std::lock_guard receive(side.lock);
    try {
        side.parser.DropUnfinished(true);
    } catch (...) {
        // As for any delivery: the client's exception is dropped.
    }
    return side.parser.MessageInProgress();
}

void Link::WaitOutputDrained()
{
    if (std::shared_ptr<SerialPort> port = CurrentPort())
        port->WaitOutputDrained(Ms(Timings().outputDrainMs), IsIoThreadOf(*port));
}

void Link::Flush()
{
    std::shared_ptr<ReceiveSide> side = CurrentReceive();
    Parser* active = Parser::ActiveOnThisThread();
    Parser& parser = active ? *active : side->parser;
    parser.RequestAbort();
    std::lock_guard receive(side->lock);
    parser.Flush();
}

void Link::ForgetClient()
{
    LockReceive().LiveParser().ClearClient();
    Parser::ForgetClientsOnThisThread();
}

void Link::PurgeReceived()
{
    if (std::shared_ptr<SerialPort> port = CurrentPort())
        port->PurgeReceived();
}
