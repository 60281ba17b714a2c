// Finding and opening the help file.
#include "view/helpfile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <memory>

namespace {

// A named file replaces the system-wide settings altogether; the two are not merged. The system
// scope leaves out the user's own settings.
std::unique_ptr<QSettings> OpenInstallSettings(const QString& file)
{
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope,
                                       QStringLiteral("Tellgard Software"), QStringLiteral("lumivar"));
}

// The read-me path of the install settings; empty when a value is missing or the path does not fit.
QString InstalledReadme(const QSettings& settings)
{
    const QVariant dirValue = settings.value(QStringLiteral("InstallDir"));
    const QVariant readmeValue = settings.value(QStringLiteral("Readme"));
    // Only a missing key is rejected here; a key that is present but empty passes.
    if (!dirValue.isValid() || !readmeValue.isValid())
        return {};
    QByteArray path = dirValue.toString().toUtf8();
    // Counted in UTF-8 bytes, not characters, with one byte kept for a terminator. The length is
    // checked again once the separator and the file name are appended.
    if (path.size() + 1 > kHelpPathRoom)
        return {};
    // An empty folder gets no slash, since that would turn a relative read-me name into one at the
    // root.
    if (!path.isEmpty() && !path.endsWith('/'))
        path.append('/');
    path.append(readmeValue.toString().toUtf8());
    if (path.size() + 1 > kHelpPathRoom)
        return {};
    return QString::fromUtf8(path);
}

}  // namespace

HelpEnvironment& ProgramHelpEnvironment()
{
    static HelpEnvironment environment;
    return environment;
}

QString DefaultProgramShareFolder()
{
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    // The link is resolved to the real executable, so the result does not depend on the working
    // directory: /opt/app/bin/lumivar gives /opt/app/share/lumivar.
    const QString binFolder = QFileInfo(executable.canonicalFilePath()).absolutePath();
    return QDir::cleanPath(binFolder + QStringLiteral("/../share/lumivar"));
}

QString FindHelpFile(const HelpEnvironment& environment)
{
    const auto settings = OpenInstallSettings(environment.installSettingsFile);
    const QString readme = InstalledReadme(*settings);
    // An installed path wins without a look at the disk; whether the file exists is tested only in
    // OpenHelpFile.
    if (!readme.isEmpty())
        return readme;
    const QString folder =
        environment.programShareFolder.isEmpty() ? DefaultProgramShareFolder() : environment.programShareFolder;
    return QDir::cleanPath(folder + u'/' + QString::fromLatin1(kHelpFileName));
}

bool OpenHelpFile(const QString& path)
{
    // A relative path is refused because it would depend on the working directory. isFile is false
    // for a folder as well as for a missing file.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo(path).isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void OpenHelpContents()
{
    OpenHelpFile(FindHelpFile(ProgramHelpEnvironment()));
}
