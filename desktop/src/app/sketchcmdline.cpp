// The program's command line.
#include "app/sketchcmdline.h"

// Turns the argument list into a shell command, a file name, print-to targets and start-up flags.
// Arguments are taken in order through ParseParam, which keeps the annotate switch for itself and
// passes the rest to ParseStandardParam. The choice between a new and an opened document waits for
// the last argument.
void CSketchCommandLineInfo::ParseCommandLine(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" is too short to be a switch and counts as a plain argument.
        const bool flag = argument.size() > 1 && argument.startsWith(u'-');
        ParseParam(flag ? argument.mid(1) : argument, flag, i + 1 == arguments.size());
    }
}

void CSketchCommandLineInfo::ParseParam(const QString& param, bool flag, bool last)
{
    // Only the lower-case letter: "-Automation" is the standard switch, "-automation" is not.
    if (flag && param.startsWith(u'a')) {
        m_annotate = true;
        m_annotateRef = param.mid(1);
        return;
    }
    ParseStandardParam(param, flag, last);
}

void CSketchCommandLineInfo::ParseStandardParam(const QString& param, bool flag, bool last)
{
    // A switch that matches no comparison is ignored; "pt", "p" and "dde" must match in case.
    if (flag) {
        if (param == QLatin1String("pt")) {
            m_nShellCommand = FilePrintTo;
            m_printToArguments = 0;
        } else if (param == QLatin1String("p")) {
            m_nShellCommand = FilePrint;
        } else if (param.compare(QLatin1String("Unregister"), Qt::CaseInsensitive) == 0 ||
                   param.compare(QLatin1String("Unregserver"), Qt::CaseInsensitive) == 0) {
            m_nShellCommand = AppUnregister;
        } else if (param == QLatin1String("dde")) {
            m_nShellCommand = FileDDE;
        } else if (param.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0) {
            m_bRunEmbedded = true;
            m_bShowSplash = false;
        } else if (param.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0) {
            m_bRunAutomated = true;
            m_bShowSplash = false;
        }
    } else if (m_strFileName.isEmpty()) {
        m_strFileName = param;
    } else if (m_nShellCommand == FilePrintTo) {
        // The printer, its driver and its port follow the file, in that order.
        QString* const fields[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
        // With "-pt a P D T", a becomes the file name and P, D and T fill indexes 0 to 2; further
        // arguments are dropped.
        if (m_printToArguments < 3)
            *fields[m_printToArguments++] = param;
    }
    ParseLast(last);
}

void CSketchCommandLineInfo::ParseLast(bool last)
{
    // Only the default command is replaced: "a" alone turns FileNew into FileOpen, while "-p a"
    // stays FilePrint.
    if (last && m_nShellCommand == FileNew && !m_strFileName.isEmpty())
        m_nShellCommand = FileOpen;
}
