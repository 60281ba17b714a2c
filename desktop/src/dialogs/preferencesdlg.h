// The Preferences dialog: the picture format of saved drawings, the format of mailed drawings and
// the serial port (the HotSync Manager's or one of COM1 to COM8). A port change reopens the link
// and is kept only when that succeeds.
#pragma once

#include "dialogs/sketchdialog.h"

class DialogApplication;

class CPreferencesDlg : public CSketchDialog {
    Q_OBJECT

public:
    static constexpr int kImagesAsDib = 1019;
    static constexpr int kImagesAsJpeg = 1020;
    static constexpr int kMailFormat = 1035;
    static constexpr int kPort = 1036;

    explicit CPreferencesDlg(DialogApplication* app, QWidget* parent = nullptr);

    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    // Applies the port choice; false when the link could not be opened on the new port (the old
    // settings are back and the link reopened on them).
    bool ApplyPortChoice();

    DialogApplication* m_pApp;
};
