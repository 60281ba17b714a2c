// Byte-string helpers for tests that build link streams.
#include "byte_strings.h"

// Builds the byte strings from which tests compose link messages, each returned by value. Concat
// adds up the sizes first and so allocates once.
ByteString Concat(std::initializer_list<ByteString> parts)
{
    std::size_t size = 0;
    for (const ByteString& part : parts)
        size += part.size();
    ByteString out;
    out.reserve(size);
    for (const ByteString& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

ByteString Repeat(std::uint8_t value, std::size_t n)
{
    return ByteString(n, value);
}

ByteString LengthPrefixed(std::uint8_t type, const ByteString& payload)
{
    auto n = static_cast<std::uint32_t>(payload.size());
    // The length counts the payload without the five bytes in front: 993 is 0x03E1 and gives 00 00
    // 03 E1.
    return Concat({{type, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)},
                   payload});
}
