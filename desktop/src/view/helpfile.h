// The help command's file: the read-me document that the installation names in its install
// settings (InstallDir and Readme), or else the program's own HTML help installed beside it; and
// its opening with the desktop's viewer for that file's type.
//
// The install settings are the system-wide settings of the installation (organisation
// "Tellgard Software", application "lumivar", INI format), the counterpart of the machine-wide
// key the installer writes. Only an absolute path to a regular file is ever opened, as one file
// URL: a relative path would be resolved against whatever folder the program was started in, and
// nothing is ever run.
#pragma once

#include <QString>

// Where the help command looks.
struct HelpEnvironment {
    QString installSettingsFile;  // an INI file; empty: the installation's system-wide settings
    QString programShareFolder;   // empty: DefaultProgramShareFolder()
};

// Where the program's help command looks (tests point it elsewhere).
HelpEnvironment& ProgramHelpEnvironment();

// The help file that the program installs, used when the install settings name no read-me.
inline constexpr const char* kHelpFileName = "scrivane.html";

// The room for the read-me's path, its terminating null character included; a longer path falls
// back to the program's own help file.
inline constexpr int kHelpPathRoom = 260;

// The program's shared-data folder: share/lumivar beside the folder that holds the running
// executable (bin/lumivar -> share/lumivar), found through /proc/self/exe.
QString DefaultProgramShareFolder();

// The path the help command opens: InstallDir, a separator unless it ends in one, and Readme, when
// both values are there and the whole fits in kHelpPathRoom bytes; otherwise the program's help file.
QString FindHelpFile(const HelpEnvironment& environment);

// Opens the file with the desktop's viewer; false (nothing opened) when it is not an absolute path
// to a regular file or the desktop refused it.
bool OpenHelpFile(const QString& path);

// The help command: opens FindHelpFile (ProgramHelpEnvironment ()); a failure is ignored.
void OpenHelpContents();
