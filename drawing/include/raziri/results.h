// Result words of the drawing library (IMGRES_*): the high byte 0x10 names the library, the low
// byte is the error, 0 meaning success. Callers test only the low byte.
#pragma once

#include <cstdint>

inline constexpr uint32_t IMGRES_OK = 0x10000000;
// Nothing to do: a layer had nothing live to clear, a history entry was not found, or a point
// lay outside a small handheld's coordinate range.
inline constexpr uint32_t IMGRES_NOTHING_DONE = 0x10000003;
inline constexpr uint32_t IMGRES_NO_COMMAND = 0x10000007;
inline constexpr uint32_t IMGRES_NOTHING_TO_UNDO = 0x10000015;
inline constexpr uint32_t IMGRES_NOTHING_TO_REDO = 0x10000016;
inline constexpr uint32_t IMGRES_BAD_LAYER = 0x10000017;
inline constexpr uint32_t IMGRES_BAD_CLEAR = 0x10000018;
inline constexpr uint32_t IMGRES_BAD_COMMAND = 0x10000019;

// The low byte of success. The layer's DeleteFirst and Compress return it as their whole word,
// without the library's byte.
inline constexpr uint8_t RESULT_SUCCESS = 0;
// The low byte that means "outside": a stroke vertex outside the clip or the handheld's range.
inline constexpr uint8_t RESULT_OUTSIDE = 3;

constexpr uint8_t ResultCode(uint32_t result) noexcept
{
    return static_cast<uint8_t>(result & 0xFF);
}
