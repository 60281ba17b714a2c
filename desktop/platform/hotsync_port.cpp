// PILOTPORT taken as the port setting only when it names a character device.
#include "platform/hotsync_port.h"

#include <sys/stat.h>

#include <cstdlib>

std::optional<std::string> ReadHotSyncPort()
{
    const char* value = std::getenv("PILOTPORT");
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    struct stat info {};
    if (stat(value, &info) != 0 || !S_ISCHR(info.st_mode))
        return std::nullopt;
    return std::string(value);
}
