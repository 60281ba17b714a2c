// The connection details, shown once after the splash window: how to connect the handheld.
#pragma once

#include "dialogs/sketchdialog.h"

class CConnectionDlg : public CSketchDialog {
    Q_OBJECT

public:
    explicit CConnectionDlg(QWidget* parent = nullptr);

    // Runs the dialog modally until the user closes it or OnCancel ends it.
    void Show();
    // Ends the dialog if it runs; does nothing otherwise.
    void OnCancel() override;
    bool IsRunning() const { return m_running; }

private:
    bool m_running = false;
};
