// CDrawingMail: mailing the document's drawing. The mail format comes from the BinaryPrefs bits
// (or the format dialog), a copy of the drawing is written as JPEG or as a drawing file into a
// private temporary folder, and the mail program gets it as the only attachment of a new message.
// Mail never reports a failure: no mail program, no folder, a copy that cannot be written or a
// mail program that will not start all end silently. Runs on the main thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class CSketchDoc;
class MailCopyFolders;

class CDrawingMail {
public:
    // Writes the drawing to path by its extension (".LDF" a drawing file, ".JPG" a picture)
    // without changing the document's path name; false when the copy was not written.
    using CopyWriter = std::function<bool(const QString& path)>;

    CDrawingMail(CSketchDoc& doc, CopyWriter writeCopy, MailCopyFolders& folders);

    // "JPG" or "LDF" by the preference bits; with PREF_MAIL_PROMPT the format dialog asks, and
    // Cancel gives null.
    static const char* ChooseFormat(uint32_t binaryPrefs);

    // Chooses the format and mails a copy of the drawing named after the document.
    void MailDrawing(uint32_t binaryPrefs);
    // Writes the copy at file and hands it to the mail program; the document's modified flag is
    // what it was before.
    void SendMail(const QString& file);

private:
    CSketchDoc& m_doc;
    CopyWriter m_writeCopy;
    MailCopyFolders& m_folders;
};
