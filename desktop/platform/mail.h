// The mail layer: hands one file to the user's mail program as the only attachment of a new
// message, through xdg-email started with an argument vector (never a shell), and the private
// folders that mailed copies are written into.
//
// xdg-email hands the file to the mail program and normally ends at once, but it may also run the
// mail program itself and last as long as it does; its end is therefore watched from the event
// loop, never waited for. The mail program reads the attachment whenever it gets to it (a running
// mail client may be handed the file and open its composer much later), so a copy cannot be
// deleted when xdg-email ends: each copy gets a folder of its own, readable by the user only, that
// lives as long as the folders' owner (the program's folders until the program ends), or until
// the mail from it has failed. Main thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

// Why a mail failed when there is no mail program to hand it to.
inline constexpr char kNoMailProgram[] = "no mail program was found";

// The name of a mailed copy of the document at documentPath in format ("JPG" or "LDF"):
// "Untitled." and the format for a document without a path; otherwise the path's file name (after
// its last '/' or '\') with everything after its last '.' replaced by the format, or '.' and the
// format appended when it has no '.'.
QString MailCopyName(const QString& documentPath, const QString& format);

// Private folders (mode 0700) for mailed copies, each removed with its contents when the owner
// goes or when it is removed. The owner is also the receiver of the mail program's results for
// the copies in its folders, which end with it.
class MailCopyFolders final : public QObject {
public:
    MailCopyFolders();
    ~MailCopyFolders() override;

    // A new, empty folder in the system's temporary folder; empty, and why in reason, when none
    // can be made.
    QString NewFolder(QString* reason);
    // Removes folder, one of ours, with its contents now.
    void Remove(const QString& folder);

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};

// The program's folders, removed when the program ends.
MailCopyFolders& ProgramMailFolders();

// The user's mail program, as the desktop's xdg-email offers it.
class MailProgram {
public:
    // Called once with why the mail failed, or with an empty text when xdg-email succeeded (which
    // includes a mail the user then cancelled: xdg-email cannot tell).
    using Finished = std::function<void(const QString& failure)>;

    // xdg-email as found on PATH now; empty when there is none.
    static QString Find();

    // Starts program (an absolute path from Find) with the arguments "--attach" and file; no shell
    // sees them. finished comes from the event loop once xdg-email has ended, unless receiver has
    // gone by then; a failure is kNoMailProgram when it could not be started, else what it wrote
    // to its standard error or its exit status. xdg-email's standard error is kept in a file
    // beside file while it runs; standard input is empty and standard output is the program's
    // own, so the mail program it may start keeps no pipe to us. A run still going when the
    // application object goes is ended with it; the mail program it started runs on.
    static void SendAttachment(const QString& program, const QString& file, const QObject& receiver, Finished finished);
};
