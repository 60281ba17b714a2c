// ClientLog: a zov client for tests. It copies every record it is given
// (records are valid only during the callback) and lets a test wait for them.
#pragma once

#include <zov.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Delivery {
    int code = LIPCODE_NONE;
    LIPRECORD fixed{};                  // for fixed records
    std::uint32_t length = 0;           // variable records: the length field
    std::vector<std::uint8_t> payload;  // LIPCODE_SCREEN_IMAGE, LIPCODE_VARIABLE_DATA
    std::string text;                   // LIPCODE_CONNECT
    void* clientData = nullptr;
    std::thread::id thread;

    bool operator==(const Delivery& other) const;
};

class ClientLog {
public:
    /// The callback to register, with the log itself as client data.
    static void Callback(int code, void* record);

    using Hook = std::function<void(int code, void* record)>;
    /// Called inside the callback after the record is logged (may send, flush, ...);
    /// an empty hook removes it. Safe while the reader thread delivers.
    void SetHook(Hook hook);

    std::vector<Delivery> Deliveries() const;
    std::vector<int> Codes() const;
    std::size_t Count() const;
    void Clear();
    /// True when at least count deliveries arrived within timeout.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(3));
    /// True when a delivery with code arrived within timeout.
    bool WaitForCode(int code, std::chrono::milliseconds timeout = std::chrono::seconds(3));

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Delivery> m_deliveries;
    std::shared_ptr<const Hook> m_hook;
};
