// The clipboard's memory file: growth in steps, reads over the caller's bytes.
#include "clipboard/clipmemfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

// Keeps one position and one size for both uses, and the null or non-null buffer given here fixes
// which of them the file serves. A writer's position is also its written length, while its size is
// the larger allocated capacity.
CClipMemFile::CClipMemFile(const void* buffer, std::uint32_t size)
    : m_pBuffer(static_cast<const std::uint8_t*>(buffer)), m_nSize(buffer ? size : 0), m_writing(buffer == nullptr)
{
}

std::size_t CClipMemFile::Read(void* dst, std::size_t count)
{
    if (m_pBuffer == nullptr || m_writing)
        return 0;
    // Reading never moves the position past the size, so this subtraction cannot wrap.
    const std::size_t n = std::min<std::size_t>(count, m_nSize - m_nPosition);
    if (n != 0)
        std::memcpy(dst, m_pBuffer + m_nPosition, n);
    m_nPosition += static_cast<std::uint32_t>(n);
    return n;
}

void CClipMemFile::Write(const void* src, std::size_t count)
{
    if (!m_writing)
        throw CFileException("the clipboard data cannot be written to", EBADF);
    if (count == 0)
        return;
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t needed = std::uint64_t{m_nPosition} + count;
    if (needed > kLimit)
        throw CFileException("the clipboard data is too large", EFBIG);
    if (needed > m_nSize) {
        // With size 4096, position 4000 and 200 bytes to write, 4200 are needed and the block
        // grows to 8192.
        const std::uint64_t capacity = std::min(kLimit, std::max(needed, std::uint64_t{m_nSize} + kGrowBy));
        try {
            m_block.resize(static_cast<std::size_t>(capacity));
        } catch (const std::bad_alloc&) {
            throw CFileException("no memory for the clipboard data", ENOMEM);
        }
        // Resizing may move the block, so the pointer is taken again.
        m_pBuffer = m_block.data();
        m_nSize = static_cast<std::uint32_t>(capacity);
    }
    std::memcpy(m_block.data() + m_nPosition, src, count);
    m_nPosition = static_cast<std::uint32_t>(needed);
}

std::vector<std::uint8_t> CClipMemFile::TakeWrittenBytes()
{
    std::vector<std::uint8_t> bytes = std::move(m_block);
    // Cuts off the capacity that was never written.
    bytes.resize(m_writing ? m_nPosition : 0);
    m_block.clear();
    m_pBuffer = nullptr;
    m_nSize = 0;
    m_nPosition = 0;
    return bytes;
}
