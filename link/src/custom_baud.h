// SetCustomBaudRate: a bit rate without a B-constant, through termios2.
#pragma once

#include "port_result.h"

#include <cstdint>

/// Sets both directions of fd to rate bits per second.
PortResult SetCustomBaudRate(int fd, std::uint32_t rate);
