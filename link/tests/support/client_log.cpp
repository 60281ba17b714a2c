// ClientLog: copies zov's records for tests.
#include "client_log.h"

#include <algorithm>
#include <cstring>

// Copies each record handed to the client callback into a Delivery and keeps it under a mutex, so
// that a test can read, clear or wait for deliveries while another thread adds to them. Callback
// stores the copy, wakes the waiters and then runs the test's hook. Equality covers code and
// content but not thread or client data, so a replay can be compared with a live stream.
bool Delivery::operator==(const Delivery& other) const
{
    return code == other.code && std::memcmp(fixed.bytes, other.fixed.bytes, sizeof fixed.bytes) == 0 &&
           length == other.length && payload == other.payload && text == other.text;
}

void ClientLog::Callback(int code, void* record)
{
    // Both record kinds start with the client data.
    auto* log = static_cast<ClientLog*>(*static_cast<void**>(record));
    Delivery delivery;
    // Only the low byte is stored and matched. The hook gets the code as it came.
    delivery.code = code & 0xFF;
    delivery.clientData = log;
    delivery.thread = std::this_thread::get_id();
    const auto* variable = static_cast<const LIPVARRECORD*>(record);
    switch (delivery.code) {
    case LIPCODE_CONNECT:
        delivery.text = variable->variable.Text();
        break;
    case LIPCODE_SCREEN_IMAGE:
    case LIPCODE_VARIABLE_DATA:
        delivery.length = variable->variable.length;
        delivery.payload.assign(variable->variable.Payload(), variable->variable.Payload() + variable->variable.length);
        break;
    case LIPCODE_DATA_LENGTH:
        delivery.length = variable->variable.length;
        break;
    default:
        // Fixed records are copied whole. For the variable kinds, fixed keeps its initial value.
        delivery.fixed = *static_cast<const LIPRECORD*>(record);
        break;
    }
    std::shared_ptr<const Hook> hook;
    {
        std::lock_guard lock(log->m_mutex);
        log->m_deliveries.push_back(std::move(delivery));
        // The hook is shared, so it stays alive while it runs even if SetHook replaces it
        // meanwhile.
        hook = log->m_hook;
    }
    log->m_arrived.notify_all();
    // Runs without the mutex, because a hook that calls back into this log would otherwise
    // deadlock. The inner test skips an empty function, as left by SetHook(nullptr).
    if (hook && *hook)
        (*hook)(code, record);
}

void ClientLog::SetHook(Hook hook)
{
    auto shared = std::make_shared<const Hook>(std::move(hook));
    std::lock_guard lock(m_mutex);
    m_hook = std::move(shared);
}

std::vector<Delivery> ClientLog::Deliveries() const
{
    std::lock_guard lock(m_mutex);
    return m_deliveries;
}

std::vector<int> ClientLog::Codes() const
{
    std::lock_guard lock(m_mutex);
    std::vector<int> codes;
    for (const Delivery& d : m_deliveries)
        codes.push_back(d.code);
    return codes;
}

std::size_t ClientLog::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_deliveries.size();
}

void ClientLog::Clear()
{
    std::lock_guard lock(m_mutex);
    m_deliveries.clear();
}

bool ClientLog::WaitForCount(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before waiting, so deliveries that have already arrived count at
    // once.
    return m_arrived.wait_for(lock, timeout, [&] { return m_deliveries.size() >= count; });
}

bool ClientLog::WaitForCode(int code, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] {
        // Matches older deliveries too, so call Clear first when a new one is meant.
        return std::any_of(m_deliveries.begin(), m_deliveries.end(), [&](const Delivery& d) { return d.code == code; });
    });
}
