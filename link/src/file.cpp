// CFile, CMemFile and CFileException: the files that recording and replay use.
#include <zov.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

[[noreturn]] void Fail(const char* what)
{
    // Saved first, because building the message may change errno.
    int error = errno;
    throw CFileException(std::string(what) + ": " + std::strerror(error), error);
}

}  // namespace

CFileException::CFileException(const std::string& what, int error) : std::runtime_error(what), m_error(error)
{
}

CFile::~CFile()
{
    // A close error is lost here, since a destructor should not throw; call Close to learn of it.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CFile::Open(const char* path, unsigned flags)
{
    if (m_fd >= 0)
        ::close(m_fd);
    int mode = (flags & modeReadWrite) ? O_RDWR : (flags & modeWrite) ? O_WRONLY : O_RDONLY;
    if (flags & modeCreate)
        mode |= O_CREAT | O_TRUNC;
    // A failed open leaves -1 in m_fd, so the object counts as closed even if it held a file
    // before.
    m_fd = ::open(path, mode | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

// Loops over short reads, so a result below count means the end of the file was reached; errors
// throw.
std::size_t CFile::Read(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(m_fd, bytes + done, count - done);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("read");
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Returns only once all count bytes are written; when it throws, some of them may already be in
// the file.
void CFile::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("write");
        }
        done += static_cast<std::size_t>(n);
    }
}

void CFile::Flush()
{
    if (m_fd >= 0 && ::fsync(m_fd) != 0)
        Fail("flush");
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    int fd = m_fd;
    // Cleared before the close, so that even if Fail throws, the destructor cannot close a
    // descriptor number that may by then belong to another file.
    m_fd = -1;
    if (::close(fd) != 0)
        Fail("close");
}

std::size_t CMemFile::Read(void* buffer, std::size_t count)
{
    // The inner min keeps the unsigned subtraction from wrapping when the position lies past the
    // end. With 10 bytes held, position 8 and count 5 give 2, and position 12 gives 0.
    std::size_t n = std::min(count, m_bytes.size() - std::min(m_position, m_bytes.size()));
    if (n == 0)
        return 0;
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return n;
}

void CMemFile::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (count == 0)
        return;
    if (m_position == m_bytes.size()) {
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    } else {
        // Grows but never shrinks: writing 5 bytes at position 8 of 10 makes 13, while 2 bytes at
        // position 3 leave 10.
        m_bytes.resize(std::max(m_bytes.size(), m_position + count));
        std::memcpy(m_bytes.data() + m_position, bytes, count);
    }
    m_position += count;
}
