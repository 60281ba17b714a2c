// CSafeFile: a file written safely. Everything goes into a temporary file in the target's folder,
// which Commit writes out, flushes to the disk, closes and renames over the target, which keeps
// the old file's mode, group and owner; the rename happens only when every one of those steps
// succeeded, so until then, and whenever anything fails, the target stays exactly as it was.
// A target whose owner or group the new file cannot take, or that has other names (hard links),
// is written in place instead, with a whole copy of its old content beside it until the new
// content is on the disk: a failure puts the old content back, or names the copy that holds it.
// Writes are buffered, so a recording of many small messages costs few system calls.
//
// Only a regular file, or a name where none is yet, is written: a pipe, a socket or a device is
// refused, and so is a file its user may not write (root may, as with any editor).
//
// It is a CFile: zov records into it, and whatever else writes a file hands it the bytes.
#pragma once

#include <zov.h>

#include <QString>

#include <sys/types.h>

#include <memory>
#include <string>

struct stat;

class CSafeFile final : public CFile {
public:
    CSafeFile() = default;
    ~CSafeFile() override;
    CSafeFile(const CSafeFile&) = delete;
    CSafeFile& operator=(const CSafeFile&) = delete;

    // Starts the new content for path (for the file a symbolic link at path names); false
    // (ErrorString says why) when path may not or cannot be written.
    bool Open(const QString& path);
    // Throws CFileException when the bytes cannot be written (the disk is full, ...); the target
    // is as it was by then.
    void Write(const void* buffer, std::size_t count) override;
    // Nothing reaches the target before Commit.
    void Flush() override {}
    void Close() override {}

    // Writes out and flushes the new content and puts it in the target's place; false
    // (ErrorString says why) when any of that fails, which leaves the target as it was.
    bool Commit();
    // Drops what was written; the target holds its old content again. The destructor does the
    // same. Should the old content not go back, ErrorString names the copy that holds it.
    void Discard();

    // What failed: the system call, the file and the system's reason.
    QString ErrorString() const { return m_error; }

private:
    // The temporary file that replaces the target, made like the old one; false without a failure
    // when it could not take the old one's owner and group.
    bool StartReplacement(const struct stat* existing);
    // The old content copied beside the target, then the target opened and emptied for the new.
    bool StartInPlace(const struct stat& existing);
    // A new file beside the target, of mode (less the umask), its name in name; -1 and errno.
    int CreateBeside(std::string& name, mode_t mode) const;
    // Puts the old content back from its copy, which goes once the target holds it again.
    void RestoreOldContent();

    // Write's way for bytes that do not fit in the block, and for a file that failed or is closed.
    [[gnu::noinline]] void WritePastBlock(const char* bytes, std::size_t count);
    // Writes out what is buffered, then count bytes from bytes.
    bool WriteOut(const char* bytes = nullptr, std::size_t count = 0);
    bool WriteAll(const char* bytes, std::size_t count);
    // Records the failure of call on file (the target when not named) with the errno it left,
    // or reason with error, and drops what was written; always false.
    bool Fail(const char* call) { return Fail(call, m_target); }
    bool Fail(const char* call, const std::string& file);
    bool Fail(const QString& reason, int error);
    // The first failure is the one told.
    void Record(const QString& reason, int error);

    std::string m_target;
    // The longest name the target's folder holds.
    std::size_t m_nameMax = 0;
    // The new content's temporary file, or (written in place) the old content's copy.
    std::string m_temporary;
    std::string m_oldCopy;
    // Written in place, and the target already emptied for the new content.
    bool m_inPlace = false;
    bool m_targetTouched = false;
    int m_fd = -1;
    // The bytes not yet written out: the first m_buffered of a fixed block.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_buffered = 0;
    // The bytes in the file, and how many of them were handed to the disk.
    off_t m_written = 0;
    off_t m_handedToDisk = 0;
    bool m_failed = false;
    int m_errno = 0;
    QString m_error;
};
