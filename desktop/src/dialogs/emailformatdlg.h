// The choice of the format of a mailed drawing: JPEG or a drawing file.
#pragma once

#include "dialogs/sketchdialog.h"

class CEmailFormatDlg : public CSketchDialog {
    Q_OBJECT

public:
    static constexpr int kFormatList = 1035;

    // OK stores "JPG" or "LDF" through format; Cancel leaves it untouched.
    explicit CEmailFormatDlg(const char** format, QWidget* parent = nullptr);

    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    const char** m_pFormat;
};
