// links: zov
// Fuzz target for the link's receive parser: the input is a byte stream as
// the handheld could send it. The first byte picks how the client behaves
// (flush on errors, flush after some message), the rest is parsed. Every
// record is read in full so a bad length or position shows up under ASan.
#include <zov.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kCap = 1 << 20;

struct Client {
    std::uint8_t mode = 0;
    std::uint32_t announced = 0;
    bool lengthOpen = false;
    std::uint32_t count = 0;
    std::uint32_t sink = 0;
};

Client g_client;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Callback(int code, void* record)
{
    Client& client = *static_cast<Client*>(*static_cast<void**>(record));
    Check(client.mode == g_client.mode);
    ++client.count;
    const auto* variable = static_cast<const LIPVARRECORD*>(record);
    switch (code & 0xFF) {
    case LIPCODE_DATA_LENGTH:
        Check(variable->variable.length <= kCap);
        client.announced = variable->variable.length;
        client.lengthOpen = true;
        break;
    case LIPCODE_SCREEN_IMAGE:
    case LIPCODE_VARIABLE_DATA: {
        Check(client.lengthOpen && variable->variable.length == client.announced);
        client.lengthOpen = false;
        const std::uint8_t* payload = variable->variable.Payload();
        for (std::uint32_t i = 0; i < variable->variable.length; ++i)
            client.sink += payload[i];
        break;
    }
    case LIPCODE_CONNECT:
        client.sink += static_cast<std::uint32_t>(std::strlen(variable->variable.Text()));
        break;
    case LIPCODE_ERROR: {
        std::uint32_t result = static_cast<const LIPRECORD*>(record)->result;
        Check(result == LIPRES_UNKNOWN_TYPE || result == LIPRES_BAD_TYPE || result == LIPRES_NO_MEMORY ||
              result == LIPRES_SHORT_READ);
        client.lengthOpen = false;
        if (client.mode & 1)
            SlipFlushBuffers();
        break;
    }
    default:
        break;
    }
    if ((client.mode & 2) && client.count % ((client.mode >> 2) + 1) == 0)
        SlipFlushBuffers();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ZovSetMessageCap(kCap);
    RegisterZovClient(&Callback, &g_client);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    g_client = Client{};
    g_client.mode = data[0];
    CMemFile file(std::vector<std::uint8_t>(data + 1, data + size));
    LipxLoadFile(&file, 0);
    return 0;
}
