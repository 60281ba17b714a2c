// CSafeFile: the temporary file beside the target, renamed over it when complete, or the target
// written in place beside a copy of its old content.
#include "document/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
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
// What a temporary name adds to the target's: ".XXXXXX".
constexpr std::size_t kSuffixLength = 7;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The longest name the folder holds; what the system allows any folder when it cannot say.
std::size_t NameMax(const std::string& folder)
{
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > static_cast<long>(kSuffixLength) ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// A name beside target that no file has yet: target.XXXXXX, with the target's own name cut
// (between characters, not inside one) where the whole would be longer than the folder holds.
std::string TemporaryName(const std::string& target, std::size_t nameMax)
{
    const std::size_t nameStart = target.rfind('/') + 1;  // 0 without a folder
    std::size_t kept = target.size() - nameStart;
    if (kept + kSuffixLength > nameMax) {
        kept = nameMax - kSuffixLength;
        // A UTF-8 continuation byte (10xxxxxx) where the cut falls belongs to a character it splits.
        while (kept > 0 && (static_cast<unsigned char>(target[nameStart + kept]) & 0xC0) == 0x80)
            --kept;
    }
    char suffix[kSuffixLength + 1];
    std::snprintf(suffix, sizeof suffix, ".%06x", QRandomGenerator::global()->bounded(0x1000000u));
    return target.substr(0, nameStart + kept) + suffix;
}

// All count bytes, or false with errno.
bool WriteFully(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes to's content the whole of from's and hands it to the disk; the name of the call that
// failed (errno says why), or null.
const char* CopyContent(int from, int to, char* buffer, std::size_t size)
{
    if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0)
        return "seek";
    if (::ftruncate(to, 0) != 0)
        return "truncate";
    for (;;) {
        const ssize_t got = ::read(from, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return "read";
        if (got == 0)
            break;
        if (!WriteFully(to, buffer, static_cast<std::size_t>(got)))
            return "write";
    }
    // A file system that cannot sync says EINVAL; the bytes are written all the same.
    if (::fsync(to) != 0 && errno != EINVAL)
        return "flush";
    return nullptr;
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

QString Describe(const char* call, const std::string& file, int error)
{
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(call), QFile::decodeName(file.c_str()), QString::fromLocal8Bit(std::strerror(error)));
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
    m_errno = 0;
    m_error.clear();
    // A link stays a link: the file it names gets the new content.
    QFileInfo info(path);
    for (int depth = 0; depth < kMaxLinks && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    m_target = QFile::encodeName(info.filePath()).toStdString();
    m_nameMax = NameMax(FolderOf(m_target));
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kBufferSize);
    m_buffered = 0;
    m_written = 0;
    m_handedToDisk = 0;

    struct stat existing {};
    if (::stat(m_target.c_str(), &existing) != 0)
        return errno == ENOENT ? StartReplacement(nullptr) : Fail("stat");
    // A pipe, a socket or a device would take the bytes, or give way to a file in its place.
    if (!S_ISREG(existing.st_mode))
        return Fail(QStringLiteral("%1 is not a regular file.").arg(path), EINVAL);
    // What the user could not open for writing is not replaced either; the kernel's own rule
    // says so (root may, a read-only file system may not).
    if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
        return Fail("open");
    if (existing.st_nlink == 1 && StartReplacement(&existing))
        return true;
    return !m_failed && StartInPlace(existing);
}

bool CSafeFile::StartReplacement(const struct stat* existing)
{
    // Created as a new file is, so a new target gets the modes the user's umask allows.
    m_fd = CreateBeside(m_temporary, 0666);
    if (m_fd < 0)
        return Fail("create");
    if (existing == nullptr)
        return true;
    // The owner and group first: a change of them clears the set-id bits that the mode then sets.
    // Where they cannot be changed, they may be the saver's already.
    if (::fchown(m_fd, existing->st_uid, existing->st_gid) != 0) {
        struct stat made {};
        if (::fstat(m_fd, &made) != 0 || made.st_uid != existing->st_uid || made.st_gid != existing->st_gid) {
            Discard();
            return false;
        }
    }
    if (::fchmod(m_fd, existing->st_mode & 07777) != 0)
        return Fail("chmod");
    return true;
}

bool CSafeFile::StartInPlace(const struct stat& existing)
{
    m_inPlace = true;
    m_fd = ::open(m_target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return Fail("open");
    struct stat opened {};
    if (::fstat(m_fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != existing.st_ino ||
        opened.st_dev != existing.st_dev) {
        errno = ESTALE;
        return Fail("open");
    }
    // The copy is the saver's alone: the old content may be private.
    const int copy = CreateBeside(m_oldCopy, 0600);
    if (copy < 0)
        return Fail("create");
    const char* failed = CopyContent(m_fd, copy, m_buffer.get(), kBufferSize);
    const int error = errno;
    if (::close(copy) != 0 && failed == nullptr)
        failed = "close";
    else
        errno = error;
    if (failed != nullptr)
        return Fail(failed, m_oldCopy);
    if (::lseek(m_fd, 0, SEEK_SET) < 0 || ::ftruncate(m_fd, 0) != 0)
        return Fail("truncate");
    m_targetTouched = true;
    return true;
}

int CSafeFile::CreateBeside(std::string& name, mode_t mode) const
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = TemporaryName(m_target, m_nameMax);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return -1;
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
    if (!WriteFully(m_fd, bytes, count))
        return Fail("write");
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
    // A file system that cannot sync says EINVAL; the bytes are written all the same.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return Fail("flush");
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail("close");
    if (m_inPlace) {
        // The new content is on the disk: the old one's copy has served.
        ::unlink(m_oldCopy.c_str());
        m_oldCopy.clear();
        m_inPlace = false;
        m_targetTouched = false;
        return true;
    }
    const int replaced = HoldReplacedFile(m_target);
    const bool renamed = std::rename(m_temporary.c_str(), m_target.c_str()) == 0;
    const int error = errno;
    LetGoOfReplacedFile(replaced);
    if (!renamed) {
        errno = error;
        return Fail("rename");
    }
    m_temporary.clear();
    return true;
}

void CSafeFile::Discard()
{
    if (m_inPlace)
        RestoreOldContent();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_inPlace = false;
    m_targetTouched = false;
    m_buffered = 0;
}

void CSafeFile::RestoreOldContent()
{
    if (m_oldCopy.empty())
        return;
    const char* failed = nullptr;
    if (m_targetTouched) {
        const int copy = ::open(m_oldCopy.c_str(), O_RDONLY | O_CLOEXEC);
        const int target = m_fd >= 0 ? m_fd : ::open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        failed = copy < 0 || target < 0 ? "open" : CopyContent(copy, target, m_buffer.get(), kBufferSize);
        const int error = errno;
        if (copy >= 0)
            ::close(copy);
        if (target >= 0 && target != m_fd && ::close(target) != 0 && failed == nullptr)
            failed = "close";
        else
            errno = error;
    }
    if (failed == nullptr) {
        ::unlink(m_oldCopy.c_str());
    } else {
        // The copy stays, and the failure says where the old content is.
        const int error = errno;
        Record(Describe(failed, m_target, error), error);
        m_error += QStringLiteral("\nIts old content is kept in %1.").arg(QFile::decodeName(m_oldCopy.c_str()));
    }
    m_oldCopy.clear();
}

bool CSafeFile::Fail(const char* call, const std::string& file)
{
    const int error = errno;
    return Fail(Describe(call, file, error), error);
}

bool CSafeFile::Fail(const QString& reason, int error)
{
    Record(reason, error);
    Discard();
    return false;
}

void CSafeFile::Record(const QString& reason, int error)
{
    // The first failure is the one to tell: what follows it only follows from it.
    if (m_failed)
        return;
    m_failed = true;
    m_errno = error;
    m_error = reason;
}
