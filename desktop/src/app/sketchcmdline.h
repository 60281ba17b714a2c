// The program's command line: the standard arguments (a file to open, print, print-to, DDE,
// Embedding, Automation, Unregister) and the annotate switch, a lower-case "a" directly followed
// by an "annotate://" reference in the same argument.
//
// A switch begins with "-". The Windows form "/x" is not a switch here, since on this system a
// path begins with "/".
#pragma once

#include <QString>
#include <QStringList>

class CSketchCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing };

    // The longest annotate text the program takes; a longer one makes the annotate start fail.
    static constexpr int kMaxAnnotateRef = 102;

    virtual ~CSketchCommandLineInfo() = default;

    // Every argument after the program's name, in order.
    void ParseCommandLine(const QStringList& arguments);
    // One argument: param without its "-" when flag is set; last tells whether it is the last one.
    virtual void ParseParam(const QString& param, bool flag, bool last);

    // The annotate switch was given, and the text after its letter.
    bool m_annotate = false;
    QString m_annotateRef;

    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
    QString m_strPrinterName;
    QString m_strDriverName;
    QString m_strPortName;
    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;

private:
    // The platform's parser for everything but the annotate switch.
    void ParseStandardParam(const QString& param, bool flag, bool last);
    void ParseLast(bool last);

    int m_printToArguments = 0;  // arguments of -pt still to come
};
