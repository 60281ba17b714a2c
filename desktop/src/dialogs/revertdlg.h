// The question whether to go back to the saved version of the open drawing.
#pragma once

#include "dialogs/sketchdialog.h"

class CRevertDlg : public CSketchDialog {
    Q_OBJECT

public:
    explicit CRevertDlg(QWidget* parent = nullptr);
};
