// Mailing the drawing: format, copy, attachment, and the report of a mail that failed.
#include "document/drawingmail.h"

#include "app/prompt.h"
#include "app/sketchapp.h"
#include "app/waitcursor.h"
#include "dialogs/emailformatdlg.h"
#include "document/sketchdoc.h"
#include "platform/mail.h"
#include "platform/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

void CSketchDoc::MailDrawing()
{
    CSketchApp* app = AfxGetApp();
    CDrawingMail mail(
        *this, [this](const QString& path, QString* reason) { return WriteDocument(path, reason); },
        ProgramMailFolders());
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
    QString reason;
    const QString folder = m_folders.NewFolder(&reason);
    if (folder.isEmpty()) {
        ReportFailure(m_folders, folder, reason);
        return;
    }
    SendMail(QDir(folder).filePath(MailCopyName(m_doc.GetPathName(), QString::fromLatin1(format))));
}

void CDrawingMail::SendMail(const QString& file)
{
    // Reported after the wait cursor has gone.
    const QString failure = HandOver(file);
    if (!failure.isEmpty())
        ReportFailure(m_folders, QFileInfo(file).path(), failure);
}

QString CDrawingMail::HandOver(const QString& file)
{
    const CWaitCursor wait;
    const QString program = MailProgram::Find();
    if (program.isEmpty())
        return QString::fromLatin1(kNoMailProgram);
    const bool wasModified = m_doc.IsModified();
    QString reason;
    // A copy that was not written is not mailed: the message would carry no drawing.
    const bool written = m_writeCopy(file, &reason);
    m_doc.SetModifiedFlag(wasModified);
    if (!written)
        return reason;
    MailProgram::SendAttachment(program, file, m_folders,
                                [&folders = m_folders, folder = QFileInfo(file).path()](const QString& failure) {
                                    if (!failure.isEmpty())
                                        ReportFailure(folders, folder, failure);
                                });
    return QString();
}

void CDrawingMail::ReportFailure(MailCopyFolders& folders, const QString& folder, const QString& reason)
{
    folders.Remove(folder);
    ShowPrompt(QApplication::focusWidget(), QStringLiteral("The drawing could not be mailed: %1").arg(reason),
               QStringLiteral("Error"), PromptButtons::Ok, PromptIcon::Error);
}
