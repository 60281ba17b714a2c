// CDrawingMail: mailing the document's drawing. The mail format comes from the BinaryPrefs bits
// (or the format dialog), a copy of the drawing is written as JPEG or as a drawing file into a
// private temporary folder, and the mail program gets it as the only attachment of a new message.
// A mail that cannot be sent says why in a message box: no temporary folder, a copy that cannot be
// written, no mail program, or xdg-email's failure, which arrives once it has ended. The folder of
// a failed mail is removed at once. A mail the user cancels in the mail program stays silent, as
// xdg-email cannot tell. Runs on the main thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class CSketchDoc;
class MailCopyFolders;

class CDrawingMail {
public:
    // Writes the drawing to path by its extension (".LDF" a drawing file, ".JPG" a picture)
    // without changing the document's path name; false, and why in reason, when the copy was not
    // written.
    using CopyWriter = std::function<bool(const QString& path, QString* reason)>;

    CDrawingMail(CSketchDoc& doc, CopyWriter writeCopy, MailCopyFolders& folders);

    // "JPG" or "LDF" by the preference bits; with PREF_MAIL_PROMPT the format dialog asks, and
    // Cancel gives null.
    static const char* ChooseFormat(uint32_t binaryPrefs);

    // Chooses the format and mails a copy of the drawing named after the document.
    void MailDrawing(uint32_t binaryPrefs);
    // Writes the copy at file, in a folder of its own from the folders, and hands it to the mail
    // program; the document's modified flag is what it was before.
    void SendMail(const QString& file);

private:
    // Writes the copy at file and starts the mail program with it; why not, if it could not.
    QString HandOver(const QString& file);
    // Removes folder, if it is one of the folders, and says that the drawing could not be mailed
    // and why.
    static void ReportFailure(MailCopyFolders& folders, const QString& folder, const QString& reason);

    CSketchDoc& m_doc;
    CopyWriter m_writeCopy;
    MailCopyFolders& m_folders;
};
