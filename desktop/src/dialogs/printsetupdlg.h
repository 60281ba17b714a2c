// Print Setup: the page set-up of the printer the program prints with; the printer keeps what the
// user chose for later printing.
#pragma once

#include <QPageSetupDialog>

class QPrinter;

class CPrintSetupDlg : public QPageSetupDialog {
    Q_OBJECT

public:
    explicit CPrintSetupDlg(QPrinter* printer, QWidget* parent = nullptr);

    // 1 when the user confirmed the settings, 2 when cancelled.
    int DoModal();
};
