// links: zov
// Fuzz target for replaying a drawing file: the input is written to a file
// on disk and opened as the program opens an .ldf drawing, with a client
// that flushes on every error as the program's link client does. A
// recording of the replayed messages, replayed again, must give the same
// messages: the builders and the parser agree.
#include <zov.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kCap = 1 << 20;

struct Message {
    int code;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Message& other) const { return code == other.code && bytes == other.bytes; }
};

std::vector<Message>* g_log = nullptr;
std::string g_path;

void Callback(int code, void* record)
{
    code &= 0xFF;
    Message message{code, {}};
    if (code == LIPCODE_VARIABLE_DATA || code == LIPCODE_SCREEN_IMAGE) {
        const LDFVARIABLE& v = static_cast<const LIPVARRECORD*>(record)->variable;
        message.bytes.assign(v.Payload(), v.Payload() + v.length);
    } else if (code == LIPCODE_CONNECT) {
        std::string text = static_cast<const LIPVARRECORD*>(record)->variable.Text();
        message.bytes.assign(text.begin(), text.end());
    } else if (code != LIPCODE_DATA_LENGTH) {
        const LIPRECORD* fixed = static_cast<const LIPRECORD*>(record);
        message.bytes.assign(fixed->bytes, fixed->bytes + sizeof fixed->bytes);
    }
    if (code == LIPCODE_ERROR)
        SlipFlushBuffers();
    if (g_log)
        g_log->push_back(std::move(message));
}

// Sends the messages the builders can make again, as the program would record them.
std::vector<Message> g_toRecord;
void Rerecord()
{
    for (const Message& m : g_toRecord) {
        switch (m.code) {
        case LIPCODE_TINY_POINT:
            ClipTinyPoint(m.bytes[1], m.bytes[2], m.bytes[3]);
            break;
        case LIPCODE_VARIABLE_DATA:
            ClipVariableData(0, nullptr, static_cast<std::uint32_t>(m.bytes.size()), m.bytes.data());
            break;
        case LIPCODE_START_TRACE:
            ClipStartFragmentTrace();
            break;
        case LIPCODE_END_TRACE:
            ClipEndFragmentTrace();
            break;
        default:
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ZovSetMessageCap(kCap);
    RegisterZovClient(&Callback, nullptr);
    g_path = "/tmp/fuzz_link_replay." + std::to_string(::getpid()) + ".ldf";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    std::vector<Message> first;
    g_log = &first;
    if (CZovApp::ZovLoadFromFile(g_path.c_str(), false) != LIPRES_FILE_OK)
        std::abort();
    g_log = nullptr;

    // Round trip of what the builders can say again.
    g_toRecord.clear();
    for (const Message& m : first)
        if (m.code == LIPCODE_TINY_POINT || m.code == LIPCODE_VARIABLE_DATA || m.code == LIPCODE_START_TRACE ||
            m.code == LIPCODE_END_TRACE)
            g_toRecord.push_back(m);
    CMemFile recording;
    CZovApp::ZovSaveToFile(recording, &Rerecord);
    recording.SeekToBegin();
    std::vector<Message> second;
    g_log = &second;
    LipxLoadFile(&recording, 0);
    g_log = nullptr;
    std::vector<Message> expected;
    for (const Message& m : second)
        if (m.code != LIPCODE_DATA_LENGTH)
            expected.push_back(m);
    if (expected != g_toRecord)
        std::abort();
    ::unlink(g_path.c_str());
    return 0;
}
