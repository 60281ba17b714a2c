// The communications warning, shown when the serial port cannot be opened: Exit ends the program
// at once, Retry connects again, Continue runs on without a link.
#pragma once

#include "dialogs/sketchdialog.h"

class DialogDocument;

class CCommWarningDlg : public CSketchDialog {
    Q_OBJECT

public:
    explicit CCommWarningDlg(QWidget* parent = nullptr);

    // Runs the dialog for doc: after Retry the result of doc's repeated Connect, false otherwise.
    bool Run(DialogDocument* doc);

    // Exit and Enter: the HotSync Manager gets the port back, then the process ends with code 1;
    // nothing is saved, deregistered or written back.
    void OnOK() override;

private:
    DialogDocument* m_pDoc = nullptr;
};
