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

Link& Link::Instance()
{
    static Link link;
    return link;
}

Link::~Link()
{
    // The library may be unloaded with a link open: stop the reader while its
    // code is still there, and call no client that may be gone already.
    {
        std::lock_guard receive(m_receiveLock);
        m_parser.ClearClient();
    }
    std::lock_guard lock(m_lifecycle);
    m_online = false;
    StopReader();
    std::lock_guard portLock(m_portMutex);
    m_port.reset();
}

bool Link::OnReaderThread() const { return m_readerId.load() == std::this_thread::get_id(); }

std::shared_ptr<SerialPort> Link::CurrentPort() const
{
    std::lock_guard lock(m_portMutex);
    return m_port;
}

std::uint32_t Link::Connect(const ConnectionConfig& config)
{
    if (OnReaderThread()) {
        errno = EDEADLK;   // closing first would mean waiting for this very thread
        return LIPRES_OPEN_FAILED;
    }
    std::lock_guard lock(m_lifecycle);
    if (m_online || m_reader.joinable() || CurrentPort())
        CloseLocked();

    std::uint32_t result = LIPRES_OPEN_FAILED;
    std::shared_ptr<SerialPort> port = SerialPort::Open(config, result);
    if (!port)
        return result;
    {
        std::lock_guard receive(m_receiveLock);
        m_rx.Clear();
    }
    {
        std::lock_guard tx(m_txMutex);
        m_tx.Clear();
    }
    {
        std::lock_guard portLock(m_portMutex);
        m_port = port;
    }
    m_online = true;
    auto control = std::make_shared<ReaderControl>();
    try {
        m_reader = std::thread(&Link::ReaderMain, this, port, control);
    } catch (const std::system_error&) {
        m_online = false;
        std::lock_guard portLock(m_portMutex);
        m_port.reset();
        return LIPRES_CONFIG_FAILED;
    }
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
        std::lock_guard portLock(m_portMutex);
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
        std::lock_guard portLock(m_portMutex);
        port = std::move(m_port);
    }
    if (port)
        port->SignalStop();   // the reader thread holds its own reference until it ends
}

void Link::StopReader()
{
    if (std::shared_ptr<SerialPort> port = CurrentPort())
        port->SignalStop();
    if (!m_reader.joinable())
        return;
    std::shared_ptr<ReaderControl> control = std::move(m_readerControl);
    bool ended = true;
    if (control) {
        std::unique_lock lock(control->mutex);
        ended = control->finished.wait_for(lock, Ms(Timings().readerStopMs), [&] { return control->done; });
    }
    if (ended) {
        m_reader.join();
    } else {
        // A callback that never returns keeps its thread; it holds its own port
        // reference and ends on its own once the callback comes back.
        m_reader.detach();
        m_readerId = std::thread::id{};   // no longer the link's reader
    }
}

void Link::ReaderMain(std::shared_ptr<SerialPort> port, std::shared_ptr<ReaderControl> control)
{
    m_readerId = std::this_thread::get_id();
    int backoff = 0;
    while (m_online && !port->StopRequested()) {
        SerialPort::Wait wait = port->WaitReadable(-1);
        if (wait == SerialPort::Wait::Stopped)
            break;
        if (wait == SerialPort::Wait::Readable && Arrival(*port)) {
            backoff = 0;
            continue;
        }
        // A line that keeps failing (an unplugged adapter) is retried slowly, not spun on.
        ZovTimings timings = Timings();
        backoff = backoff == 0 ? timings.readRetryMinMs : std::min(backoff * 2, timings.readRetryMaxMs);
        port->Pause(backoff);
    }
    // A reader given up on by a close (its callback outlasted the wait) ends
    // quietly: the link may belong to a newer port and reader by now.
    if (m_readerId.load() == std::this_thread::get_id()) {
        std::lock_guard receive(m_receiveLock);
        m_rx.Clear();
        m_rx.Append(&CLIP_LINK_CLOSED, 1);
        m_parser.Reset();
        try {
            m_parser.Pass(1);
        } catch (...) {
            // The client's exception must not end the library with the thread.
        }
        m_parser.Reset();
        m_rx.Clear();
    }
    port.reset();
    std::thread::id self = std::this_thread::get_id();
    m_readerId.compare_exchange_strong(self, std::thread::id{});
    std::lock_guard lock(control->mutex);
    control->done = true;
    control->finished.notify_all();
}

bool Link::Arrival(SerialPort& port)
{
    std::lock_guard receive(m_receiveLock);
    SerialPort::Read read = port.ReadAvailable(m_rx);
    if (read == SerialPort::Read::Failed)
        return false;
    try {
        m_parser.PassAll();
    } catch (...) {
        // Dropped: the parser cleared its state before it called the client.
    }
    return true;
}

void Link::WaitOutputDrained()
{
    if (std::shared_ptr<SerialPort> port = CurrentPort())
        port->WaitOutputDrained(Ms(Timings().outputDrainMs));
}

void Link::Flush()
{
    Parser* active = Parser::ActiveOnThisThread();
    Parser& parser = active ? *active : m_parser;
    parser.RequestAbort();
    std::lock_guard receive(m_receiveLock);
    parser.Flush();
}

void Link::PurgeReceived()
{
    if (std::shared_ptr<SerialPort> port = CurrentPort())
        port->PurgeReceived();
}
