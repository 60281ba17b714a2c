// links: lumivar_core
// Fuzz target for opening a drawing file through the program's link client: the input is
// replayed as an .ldf file into the client, whose sink drops every object it is given. Whatever
// the file holds, the replay must end with one of the load results, build only well-formed
// objects, and leave the live state as it was.
#include "document/annotate_reply.h"
#include "document/link_client.h"

#include <zov.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

Scrivane_Server& Client()
{
    static Scrivane_Server client;
    return client;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ZovSetMessageCap(1 << 20);
    Client();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Scrivane_Server& client = Client();
    CMemFile file(std::vector<std::uint8_t>(data, data + size));
    const std::uint32_t result = client.LoadFile(&file);
    if (result != LDFLOAD_OK && result != LDFLOAD_NO_HEADER && result != LDFLOAD_WRONG_VERSION &&
        result != LDFLOAD_ERRORS)
        std::abort();
    if (client.IsFileMode() || client.IsSessionActive())
        std::abort();
    return 0;
}
