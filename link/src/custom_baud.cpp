// SetCustomBaudRate through the kernel's termios2 (BOTHER). Kept apart from
// <termios.h>, whose struct termios differs from the kernel's.
#include "custom_baud.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

PortResult SetCustomBaudRate(int fd, std::uint32_t rate)
{
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return PortResult::CallFailed("ioctl(TCGETS2)");
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
    settings.c_cflag |= BOTHER;
    settings.c_ispeed = rate;
    settings.c_ospeed = rate;
    if (ioctl(fd, TCSETS2, &settings) != 0)
        return PortResult::CallFailed("ioctl(TCSETS2)");
    return PortResult::Ok();
}
