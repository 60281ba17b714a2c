// Test helper: the exact bytes that some code sends to the handheld, taken from the link
// library's own recording of this thread's messages.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <zov.h>

inline std::vector<uint8_t> RecordMessages(std::function<void()> send)
{
    static thread_local std::function<void()>* current = nullptr;
    CMemFile file;
    current = &send;
    CZovApp::ZovSaveToFile(file, [] { (*current)(); });
    current = nullptr;
    return file.Bytes();
}

// "08 0A 01" -> {0x08, 0x0A, 0x01}
inline std::vector<uint8_t> Bytes(const std::string& hex)
{
    std::istringstream in(hex);
    std::vector<uint8_t> out;
    unsigned v = 0;
    while (in >> std::hex >> v)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}
