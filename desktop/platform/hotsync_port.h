// The serial port that the handheld tools of this system are set up for: the PILOTPORT
// environment variable, the Linux form of the synchronisation manager's own port setting.
#pragma once

#include <optional>
#include <string>

// The value of PILOTPORT, exactly as set, when it names a device (an absolute path to a character
// device); nothing otherwise (unset, empty, a "usb:" or "net:" address, a file, a missing path).
std::optional<std::string> ReadHotSyncPort();
