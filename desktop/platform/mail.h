// The mail layer: hands one file to the user's mail program as the only attachment of a new
// message, through xdg-email started with an argument vector (never a shell), and the private
// folders that mailed copies are written into.
//
// The mail program is started detached and reads the attachment whenever it gets to it (a running
// mail client may be handed the file and open its composer much later), so a copy cannot be
// deleted when the start returns: each copy gets a folder of its own, readable by the user only,
// that lives as long as the folders' owner (the program's folders until the program ends).
#pragma once

#include <QString>

#include <memory>
#include <vector>

class QTemporaryDir;

// The name of a mailed copy of the document at documentPath in format ("JPG" or "LDF"):
// "Untitled." and the format for a document without a path; otherwise the path's file name (after
// its last '/' or '\') with everything after its last '.' replaced by the format, or '.' and the
// format appended when it has no '.'.
QString MailCopyName(const QString& documentPath, const QString& format);

// Private folders (mode 0700) for mailed copies, each removed with its contents when the owner goes.
class MailCopyFolders {
public:
    MailCopyFolders();
    ~MailCopyFolders();
    MailCopyFolders(const MailCopyFolders&) = delete;
    MailCopyFolders& operator=(const MailCopyFolders&) = delete;

    // A new, empty folder in the system's temporary folder; empty when none can be made.
    QString NewFolder();

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};

// The program's folders, removed when the program ends.
MailCopyFolders& ProgramMailFolders();

// The user's mail program, as the desktop's xdg-email offers it.
class MailProgram {
public:
    // xdg-email as found on PATH now; empty when there is none.
    static QString Find();

    // Starts program (an absolute path from Find) with the arguments "--attach" and file, detached;
    // false when it could not be started. Nothing is logged and no shell sees the arguments.
    static bool SendAttachment(const QString& program, const QString& file);
};
