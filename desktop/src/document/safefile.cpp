// CSafeFile: the temporary file beside the target, renamed over it when complete.
#include "document/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// Written bytes are handed to the disk in steps of this many while the rest is still being made,
// so that the flush at the end waits only for the last of them.
constexpr off_t kWritebackStep = 1024 * 1024;
// Links followed from the path to the file they name, as far as a chain of links may go.
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;

// A name beside target that no file has yet: target.XXXXXX.
std::string TemporaryName(const std::string& target)
{
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%06x", QRandomGenerator::global()->bounded(0x1000000u));
    return target + suffix;
}

// The file a rename replaces is let go of only once the rename is done, and then on a thread of its
// own: on a file system that discards blocks as it frees them, freeing a large file takes
// milliseconds that the save need not wait for. A path descriptor holds it without opening it.
int HoldReplacedFile(const std::string& target)
{
    return ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

void LetGoOfReplacedFile(int held)
{
    if (held < 0)
        return;
    try {
        std::thread([held] { ::close(held); }).detach();
    } catch (const std::system_error&) {
        ::close(held);
    }
}

}  // namespace

CSafeFile::~CSafeFile()
{
    Discard();
}

bool CSafeFile::Open(const QString& path)
{
    Discard();
    m_failed = false;
    m_error.clear();
    // A link stays a link: the file it names gets the new content.
    QFileInfo info(path);
    for (int depth = 0; depth < kMaxLinks && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    m_target = QFile::encodeName(info.filePath()).toStdString();

    // Created as a new file is, so a new target gets the modes the user's umask allows.
    for (int attempt = 0; attempt < kNameAttempts && m_fd < 0; ++attempt) {
        m_temporary = TemporaryName(m_target);
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_temporary.clear();
        return Fail("create");
    }
    struct stat existing {};
    if (::stat(m_target.c_str(), &existing) == 0 && ::fchmod(m_fd, existing.st_mode & 07777) != 0)
        return Fail("chmod");
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kBufferSize);
    m_buffered = 0;
    m_written = 0;
    m_handedToDisk = 0;
    return true;
}

void CSafeFile::Write(const void* buffer, std::size_t count)
{
    // Most writes are one short message: it joins the block.
    if (count <= kBufferSize - m_buffered && m_fd >= 0 && !m_failed) {
        char* const at = m_buffer.get() + m_buffered;
        m_buffered += count;
        if (count != 0)
            std::memcpy(at, buffer, count);
        return;
    }
    WritePastBlock(static_cast<const char*>(buffer), count);
}

void CSafeFile::WritePastBlock(const char* bytes, std::size_t count)
{
    if (!m_failed && m_fd < 0) {
        errno = EBADF;
        Fail("write");
    }
    if (!m_failed) {
        // The block is full: it goes out, and what does not fit in an empty block goes with it.
        if (count < kBufferSize) {
            const std::size_t first = kBufferSize - m_buffered;
            std::memcpy(m_buffer.get() + m_buffered, bytes, first);
            m_buffered = kBufferSize;
            if (WriteOut()) {
                std::memcpy(m_buffer.get(), bytes + first, count - first);
                m_buffered = count - first;
            }
        } else {
            WriteOut(bytes, count);
        }
    }
    if (m_failed)
        throw CFileException(m_error.toStdString(), m_errno);
}

bool CSafeFile::WriteOut(const char* bytes, std::size_t count)
{
    const std::size_t buffered = m_buffered;
    m_buffered = 0;
    return WriteAll(m_buffer.get(), buffered) && WriteAll(bytes, count);
}

bool CSafeFile::WriteAll(const char* bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail("write");
        done += static_cast<std::size_t>(n);
    }
    m_written += static_cast<off_t>(count);
    if (m_written - m_handedToDisk >= kWritebackStep) {
        // Only a hint: whatever it does not do, the flush in Commit does, and checks.
        ::sync_file_range(m_fd, m_handedToDisk, m_written - m_handedToDisk, SYNC_FILE_RANGE_WRITE);
        m_handedToDisk = m_written;
    }
    return true;
}

bool CSafeFile::Commit()
{
    if (m_failed || m_fd < 0 || !WriteOut()) {
        Discard();
        return false;
    }
    bool complete = true;
    // A file system that cannot sync says EINVAL; the bytes are written all the same.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        complete = Fail("flush");
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && complete)
        complete = Fail("close");
    if (complete) {
        const int replaced = HoldReplacedFile(m_target);
        if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            complete = Fail("rename");
        LetGoOfReplacedFile(replaced);
    }
    if (!complete) {
        Discard();
        return false;
    }
    m_temporary.clear();
    return true;
}

void CSafeFile::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_buffered = 0;
}

bool CSafeFile::Fail(const char* call)
{
    // The first failure is the one to tell: what follows it only follows from it.
    if (!m_failed) {
        m_failed = true;
        m_errno = errno;
        m_error = QStringLiteral("%1 %2: %3")
                      .arg(QLatin1String(call), QFile::decodeName(m_target.c_str()),
                           QString::fromLocal8Bit(std::strerror(m_errno)));
    }
    return false;
}
