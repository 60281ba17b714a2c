// Byte-string helpers for tests that build link streams.
#pragma once

#include <zov.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

using ByteString = std::vector<std::uint8_t>;

// Field values of link messages that the library has no names for.
/// CLIP_HEADER: the version both sides speak (the library's own) and the device byte of a colour handheld.
inline constexpr std::uint8_t kHeaderMajor = ZOV_VERSION >> 8;
inline constexpr std::uint8_t kHeaderMinor = ZOV_VERSION & 0xFF;
inline constexpr std::uint8_t kColourHandheld = 0x21;
/// CLIP_FLOW_CONTROL's flag: a query for the other side's credit, or a credit (a grant or an answer).
inline constexpr std::uint8_t kFlowQuery = 0x00;
inline constexpr std::uint8_t kFlowCredit = 0x01;

/// The parts laid end to end.
ByteString Concat(std::initializer_list<ByteString> parts);
/// n bytes of value.
ByteString Repeat(std::uint8_t value, std::size_t n);
/// A length-prefixed message: type, 32-bit big-endian length, payload.
ByteString LengthPrefixed(std::uint8_t type, const ByteString& payload);
