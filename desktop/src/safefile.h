// CSafeFile: a file written safely. Everything goes into a temporary file in the target's folder,
// which Commit flushes to the disk and renames over the target, keeping the old file's mode; until
// then, and whenever anything fails, the target stays exactly as it was. Writes are buffered, so a
// recording of many small messages costs few system calls.
//
// It is a CFile, so zov can record into it, and it offers its device to Qt's writers.
#pragma once

#include <zov.h>

#include <QSaveFile>
#include <QString>

class CSafeFile final : public CFile {
public:
    CSafeFile() = default;
    ~CSafeFile() override;

    // Starts the temporary file beside path; false (ErrorString says why) when it cannot be made.
    bool Open(const QString& path);
    // Throws CFileException when the bytes cannot be written (the disk is full, ...).
    void Write(const void* buffer, std::size_t count) override;
    // Nothing reaches the target before Commit.
    void Flush() override {}
    void Close() override {}

    // Flushes the temporary file to the disk and renames it over the target; false (ErrorString
    // says why) when that fails, which leaves the target untouched.
    bool Commit();
    // Drops what was written; the target stays as it was. The destructor does the same.
    void Discard();

    // The device Qt's writers write into (a QImageWriter, ...).
    QIODevice& Device() { return m_file; }
    QString ErrorString() const { return m_file.errorString(); }

private:
    QSaveFile m_file;
};
