// CSafeFile: the temporary file beside the target, renamed over it when complete.
#include "safefile.h"

#include <cerrno>

// Everything passes through one QSaveFile, which a commit closes, so the destructor drops only
// what was never committed.
CSafeFile::~CSafeFile()
{
    Discard();
}

bool CSafeFile::Open(const QString& path)
{
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly);
}

void CSafeFile::Write(const void* buffer, std::size_t count)
{
    const qint64 length = static_cast<qint64>(count);
    // Cleared so that an earlier call's error is not reported; a failure that leaves it at 0 is
    // thrown as EIO.
    errno = 0;
    if (m_file.write(static_cast<const char*>(buffer), length) != length) {
        const int error = errno != 0 ? errno : EIO;
        throw CFileException("write " + m_file.fileName().toStdString() + ": " + m_file.errorString().toStdString(),
                             error);
    }
}

bool CSafeFile::Commit()
{
    return m_file.isOpen() && m_file.commit();
}

void CSafeFile::Discard()
{
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit(); // removes the temporary file
}
