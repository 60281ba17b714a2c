// The About box: the program's icon and its version.
#pragma once

#include "dialogs/sketchdialog.h"

class CAboutDlg : public CSketchDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
};
