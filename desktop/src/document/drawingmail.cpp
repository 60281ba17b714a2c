// Mailing the drawing: format, copy, attachment.
#include "document/drawingmail.h"

#include "app/sketchapp.h"
#include "app/waitcursor.h"
#include "dialogs/emailformatdlg.h"
#include "document/sketchdoc.h"
#include "platform/mail.h"
#include "platform/settingsstore.h"

#include <QDir>

void CSketchDoc::MailDrawing()
{
    CSketchApp* app = AfxGetApp();
    CDrawingMail mail(
        *this, [this](const QString& path) { return DoSave(path, false); }, ProgramMailFolders());
    mail.MailDrawing(app ? app->Settings().m_binaryPrefs : 0);
}

CDrawingMail::CDrawingMail(CSketchDoc& doc, CopyWriter writeCopy, MailCopyFolders& folders)
    : m_doc(doc), m_writeCopy(std::move(writeCopy)), m_folders(folders)
{
}

const char* CDrawingMail::ChooseFormat(uint32_t binaryPrefs)
{
    if (binaryPrefs & PREF_MAIL_PROMPT) {
        const char* format = nullptr;
        CEmailFormatDlg dialog(&format);
        dialog.DoModal();
        return format;
    }
    return (binaryPrefs & PREF_MAIL_JPEG) ? "JPG" : "LDF";
}

void CDrawingMail::MailDrawing(uint32_t binaryPrefs)
{
    const char* format = ChooseFormat(binaryPrefs);
    if (format == nullptr)
        return;
    // A fresh folder of its own: the copy can never be the document's own file, and it stays for
    // the mail program to read after the start returns.
    const QString folder = m_folders.NewFolder();
    if (folder.isEmpty())
        return;
    SendMail(QDir(folder).filePath(MailCopyName(m_doc.GetPathName(), QString::fromLatin1(format))));
}

void CDrawingMail::SendMail(const QString& file)
{
    const CWaitCursor wait;
    const QString program = MailProgram::Find();
    if (program.isEmpty())
        return;
    const bool wasModified = m_doc.IsModified();
    // A copy that was not written is not mailed: the message would carry no drawing.
    if (m_writeCopy(file))
        MailProgram::SendAttachment(program, file);
    m_doc.SetModifiedFlag(wasModified);
}
