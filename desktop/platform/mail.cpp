// The mail layer: copy names, private copy folders and the start of xdg-email.
#include "platform/mail.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

// Prepares a mailed copy and hands it over: the copy's name comes from the document's path, a
// fresh folder gives it a place, and the mail program is started detached with the file as its
// attachment. The folder objects are kept in a list, so a copy outlasts the call that made its
// folder.
QString MailCopyName(const QString& documentPath, const QString& format)
{
    if (documentPath.isEmpty())
        return QStringLiteral("Untitled.") + format;
    const qsizetype slash = std::max(documentPath.lastIndexOf(u'/'), documentPath.lastIndexOf(u'\\'));
    QString name = documentPath.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return name + u'.' + format;
    // Keeps the dot itself: "plan.old.ldf" with format JPG becomes "plan.old.JPG".
    name.truncate(dot + 1);
    return name + format;
}

MailCopyFolders::MailCopyFolders() = default;
MailCopyFolders::~MailCopyFolders() = default;

QString MailCopyFolders::NewFolder()
{
    // QTemporaryDir makes the folder with mode 0700 under a name no one else can have taken.
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumivar-mail-XXXXXX"));
    if (!folder->isValid())
        return QString();
    // Taken before the move below, which leaves folder null.
    QString path = folder->path();
    m_folders.push_back(std::move(folder));
    return path;
}

MailCopyFolders& ProgramMailFolders()
{
    static MailCopyFolders folders;
    return folders;
}

QString MailProgram::Find()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

bool MailProgram::SendAttachment(const QString& program, const QString& file)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {QStringLiteral("--attach"), file});
}
