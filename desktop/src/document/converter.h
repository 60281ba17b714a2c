// The converter module: turns a drawing into a picture file. Its version is compared with the
// version the program expects whenever the document connects.
#pragma once

#include <cstdint>

// The module's version: 1.12, the major version above the low byte.
inline constexpr uint32_t kConverterVersion = 0x010C;

uint32_t ConverterGetVersion();
