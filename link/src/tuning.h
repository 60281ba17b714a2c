// The link's timing constants and message size cap, as the library reads them.
#pragma once

#include <zov.h>

#include <chrono>
#include <cstdint>

ZovTimings Timings();
std::uint32_t MessageCap();

inline std::chrono::milliseconds Ms(int ms)
{
    return std::chrono::milliseconds(ms < 0 ? 0 : ms);
}
