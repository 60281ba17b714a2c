// The link's timing constants and message size cap: one copy for the library,
// replaced whole by ZovSetTimings.
#include "tuning.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_timingsMutex;
ZovTimings g_timings;
std::atomic<std::uint32_t> g_messageCap{256u * 1024 * 1024};

}  // namespace

ZovTimings Timings()
{
    std::lock_guard lock(g_timingsMutex);
    return g_timings;
}

std::uint32_t MessageCap()
{
    return g_messageCap.load(std::memory_order_relaxed);
}

ZOV_API ZovTimings ZovGetTimings()
{
    return Timings();
}

ZOV_API void ZovSetTimings(const ZovTimings& timings)
{
    std::lock_guard lock(g_timingsMutex);
    g_timings = timings;
}

ZOV_API std::uint32_t ZovGetMessageCap()
{
    return MessageCap();
}

ZOV_API void ZovSetMessageCap(std::uint32_t bytes)
{
    g_messageCap.store(bytes, std::memory_order_relaxed);
}
