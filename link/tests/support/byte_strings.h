// Byte-string helpers for tests that build link streams.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

using ByteString = std::vector<std::uint8_t>;

/// The parts laid end to end.
ByteString Concat(std::initializer_list<ByteString> parts);
/// n bytes of value.
ByteString Repeat(std::uint8_t value, std::size_t n);
/// A length-prefixed message: type, 32-bit big-endian length, payload.
ByteString LengthPrefixed(std::uint8_t type, const ByteString& payload);
