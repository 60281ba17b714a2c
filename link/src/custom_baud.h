// SetCustomBaudRate: a bit rate without a B-constant, through termios2.
#pragma once

#include <cstdint>

/// Sets both directions of fd to rate bits per second; false on failure.
bool SetCustomBaudRate(int fd, std::uint32_t rate);
