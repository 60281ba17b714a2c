// The mail layer: copy names, private copy folders and the runs of xdg-email.
#include "platform/mail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// As much of xdg-email's standard error as a message shows.
constexpr qint64 kMaxErrorBytes = 2048;

// Why a run that has ended failed; empty when it succeeded. errorsPath holds its standard error,
// which goes with the run.
QString RunFailure(const QProcess& run, int exitCode, QProcess::ExitStatus status, const QString& errorsPath)
{
    QFile errors(errorsPath);
    const QString written =
        errors.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(errors.read(kMaxErrorBytes)).trimmed() : QString();
    errors.remove();
    if (status == QProcess::NormalExit && exitCode == 0)
        return QString();
    if (!written.isEmpty())
        return written;
    const QString name = QFileInfo(run.program()).fileName();
    return status == QProcess::CrashExit ? QStringLiteral("%1 was ended by signal %2").arg(name).arg(exitCode)
                                         : QStringLiteral("%1 exited with status %2").arg(name).arg(exitCode);
}

}  // namespace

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

QString MailCopyFolders::NewFolder(QString* reason)
{
    // The temporary path is empty when TMPDIR names a folder that does not exist; the copy does not
    // go to the root folder instead.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty()) {
        *reason = QStringLiteral("no temporary folder was found");
        return QString();
    }
    // QTemporaryDir makes the folder with mode 0700 under a name no one else can have taken.
    auto folder = std::make_unique<QTemporaryDir>(temporary + QStringLiteral("/lumivar-mail-XXXXXX"));
    if (!folder->isValid()) {
        *reason = folder->errorString();
        return QString();
    }
    QString path = folder->path();
    m_folders.push_back(std::move(folder));
    return path;
}

void MailCopyFolders::Remove(const QString& folder)
{
    std::erase_if(m_folders, [&folder](const std::unique_ptr<QTemporaryDir>& made) { return made->path() == folder; });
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

void MailProgram::SendAttachment(const QString& program, const QString& file, const QObject& receiver,
                                 Finished finished)
{
    // Owned by the application: a run never outlives the event loop that reports its end.
    auto* run = new QProcess(QCoreApplication::instance());
    const QString errorsPath = QFileInfo(file).dir().filePath(QStringLiteral("xdg-email.errors"));
    // No pipes: a mail program that xdg-email starts inherits these channels and may outlive the
    // run, and a pipe closed under it would end it at its next write.
    run->setStandardInputFile(QProcess::nullDevice());
    run->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    run->setStandardErrorFile(errorsPath);

    QObject::connect(run, &QProcess::finished, &receiver,
                     [run, errorsPath, finished](int exitCode, QProcess::ExitStatus status) {
                         // The application ending ends a run that is still going: that is no
                         // failure to tell anyone about.
                         if (!QCoreApplication::closingDown())
                             finished(RunFailure(*run, exitCode, status, errorsPath));
                     });
    QObject::connect(run, &QProcess::errorOccurred, &receiver, [errorsPath, finished](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        QFile::remove(errorsPath);
        finished(QString::fromLatin1(kNoMailProgram));
    });
    QObject::connect(run, &QProcess::finished, run, &QObject::deleteLater);
    QObject::connect(run, &QProcess::errorOccurred, run, [run](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            run->deleteLater();
    });
    run->start(program, {QStringLiteral("--attach"), file});
}
