// Recording outgoing messages into a file and replaying a file through a
// parser of its own.
#include "link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Redirects this thread's messages into a file for the scope's length,
// restoring whatever redirect was there before.
class RedirectScope {
public:
    explicit RedirectScope(CFile& file) : m_previous(Link::Instance().Redirect())
    {
        Link::Instance().SetRedirect(&file);
    }
    ~RedirectScope() { Link::Instance().SetRedirect(m_previous); }
    RedirectScope(const RedirectScope&) = delete;
    RedirectScope& operator=(const RedirectScope&) = delete;

private:
    CFile* m_previous;
};

// A temporary file beside the target, removed unless committed.
class TemporaryBeside {
public:
    explicit TemporaryBeside(const std::string& target) : m_path(target + ".XXXXXX")
    {
        int fd = ::mkstemp(m_path.data());
        if (fd < 0) {
            m_path.clear();
            return;
        }
        struct stat existing {};
        mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : DefaultMode();
        ::fchmod(fd, mode);
        ::close(fd);
    }
    ~TemporaryBeside()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    TemporaryBeside(const TemporaryBeside&) = delete;
    TemporaryBeside& operator=(const TemporaryBeside&) = delete;

    bool Made() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    void Commit() { m_path.clear(); }

private:
    // What a plain creat() would give: 0666 less the process's umask.
    static mode_t DefaultMode()
    {
        mode_t mask = 022;
        if (FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[128];
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "Umask: %o", &mask) == 1)
                    break;
            std::fclose(status);
        }
        return 0666 & ~mask;
    }

    std::string m_path;
};

void SyncFolderOf(const std::string& path)
{
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

constexpr std::size_t kReplayChunk = 4096;

}  // namespace

std::uint32_t CZovApp::ZovSaveToFile(const char* path, void (*record)())
{
    if (!path || !*path)
        return LIPRES_FILE_OPEN_FAILED;
    std::string target(path);
    TemporaryBeside temporary(target);
    CFile file;
    if (!temporary.Made() || !file.Open(temporary.Path().c_str(), CFile::modeWrite))
        return LIPRES_FILE_OPEN_FAILED;
    {
        RedirectScope redirect(file);
        if (record)
            record();
    }
    file.Flush();
    file.Close();
    if (std::rename(temporary.Path().c_str(), target.c_str()) != 0) {
        int error = errno;
        throw CFileException("rename to " + target + ": " + std::strerror(error), error);
    }
    temporary.Commit();
    SyncFolderOf(target);
    return LIPRES_FILE_OK;
}

std::uint32_t CZovApp::ZovSaveToFile(CFile& file, void (*record)())
{
    RedirectScope redirect(file);
    if (record)
        record();
    return 0;
}

std::uint32_t CZovApp::ZovLoadFromFile(const char* path, bool flag)
{
    CFile file;
    if (!path || !file.Open(path, CFile::modeRead))
        return LIPRES_FILE_OPEN_FAILED;
    LipxLoadFile(&file, flag ? 1 : 0);
    return LIPRES_FILE_OK;
}

ZOV_API bool LipxLoadFile(CFile* file, int /*flag*/)
{
    if (!file)
        return false;
    // Held for the whole replay: no live message is delivered in between.
    Link::ReceiveAccess receive = Link::Instance().LockReceive();
    auto [callback, clientData] = receive.LiveParser().Client();
    if (!callback)
        return false;  // nobody to deliver to
    CZovBuffer buffer;
    Parser replay(buffer, nullptr);
    replay.SetClient(callback, clientData);

    std::uint8_t chunk[kReplayChunk];
    bool reading = true;
    for (;;) {
        std::size_t got = 0;
        if (reading) {
            got = file->Read(chunk, sizeof chunk);
            if (got < sizeof chunk)
                reading = false;
            buffer.Append(chunk, got);
        }
        if (buffer.Empty())
            break;
        std::size_t before = buffer.Count();
        replay.PassAll();
        if (replay.Flushed())
            break;  // the client gave up on the file
        if (!replay.HasClient())
            return false;  // the client deregistered: nothing more is delivered
        if (buffer.Count() == before && got == 0)
            break;
    }
    // A message cut off by the end of the file is dropped; one refused for its size is still reported.
    return replay.DropUnfinished(false);
}
