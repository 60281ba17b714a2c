// CSafeFile: a file written safely. Everything goes into a temporary file in the target's folder,
// which Commit writes out, flushes to the disk, closes and renames over the target, keeping the
// old file's mode; the rename happens only when every one of those steps succeeded, so until then,
// and whenever anything fails, the target stays exactly as it was. Writes are buffered, so a
// recording of many small messages costs few system calls.
//
// It is a CFile: zov records into it, and whatever else writes a file hands it the bytes.
#pragma once

#include <zov.h>

#include <QString>

#include <sys/types.h>

#include <memory>
#include <string>

class CSafeFile final : public CFile {
public:
    CSafeFile() = default;
    ~CSafeFile() override;
    CSafeFile(const CSafeFile&) = delete;
    CSafeFile& operator=(const CSafeFile&) = delete;

    // Starts the temporary file beside path (beside the file a symbolic link at path names); false
    // (ErrorString says why) when it cannot be made.
    bool Open(const QString& path);
    // Throws CFileException when the bytes cannot be written (the disk is full, ...).
    void Write(const void* buffer, std::size_t count) override;
    // Nothing reaches the target before Commit.
    void Flush() override {}
    void Close() override {}

    // Writes out, flushes and closes the temporary file and renames it over the target; false
    // (ErrorString says why) when any of that fails, which leaves the target untouched.
    bool Commit();
    // Drops what was written; the target stays as it was. The destructor does the same.
    void Discard();

    // What failed: the system call, the file and the system's reason.
    QString ErrorString() const { return m_error; }

private:
    // Write's way for bytes that do not fit in the block, and for a file that failed or is closed.
    [[gnu::noinline]] void WritePastBlock(const char* bytes, std::size_t count);
    // Writes out what is buffered, then count bytes from bytes.
    bool WriteOut(const char* bytes = nullptr, std::size_t count = 0);
    bool WriteAll(const char* bytes, std::size_t count);
    // Records the failure of call with the errno it left; always false.
    bool Fail(const char* call);

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    // The bytes not yet written out: the first m_buffered of a fixed block.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_buffered = 0;
    // The bytes in the temporary file, and how many of them were handed to the disk.
    off_t m_written = 0;
    off_t m_handedToDisk = 0;
    bool m_failed = false;
    int m_errno = 0;
    QString m_error;
};
