// CClipMemFile: the memory file through which the clipboard's drawing recording is written and
// read back. zov records into it and replays from it through the virtual Read and Write only.
//
// Writing: the block grows by at least 4096 bytes at a time, so a long recording is not copied
// once per message; GetWrittenLength is the recording's exact length. A block that cannot grow
// makes Write throw CFileException, which fails the recording (a recording with a hole in it
// would otherwise pass as complete).
// Reading: a file over the caller's bytes, which must outlive it; nothing is copied.
#pragma once

#include "zov.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CClipMemFile final : public CFile {
public:
    // The smallest step by which a written block grows.
    static constexpr std::uint32_t kGrowBy = 4096;

    // (null, 0): a file for writing; (data, length): a file for reading those bytes.
    CClipMemFile(const void* buffer, std::uint32_t size);
    ~CClipMemFile() override = default;

    // Copies up to count bytes from the position and advances it; 0 at the end or without bytes.
    std::size_t Read(void* dst, std::size_t count) override;
    // Appends at the position, growing the block first when needed. Refused on a file for reading.
    void Write(const void* src, std::size_t count) override;
    void Flush() override {}
    void Close() override {}

    const std::uint8_t* GetBuffer() const { return m_pBuffer; }
    std::uint32_t GetWrittenLength() const { return m_nPosition; }
    // The capacity of a written block, or the number of readable bytes.
    std::uint32_t GetCapacity() const { return m_nSize; }
    // The written bytes, exactly GetWrittenLength of them; the file is empty afterwards.
    std::vector<std::uint8_t> TakeWrittenBytes();

private:
    std::vector<std::uint8_t> m_block;  // the written block; unused when reading
    const std::uint8_t* m_pBuffer = nullptr;
    std::uint32_t m_nSize = 0;
    std::uint32_t m_nPosition = 0;
    bool m_writing = true;
};
