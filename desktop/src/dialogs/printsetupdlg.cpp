// Print Setup.
#include "dialogs/printsetupdlg.h"

#include "dialogs/sketchdialog.h"

CPrintSetupDlg::CPrintSetupDlg(QPrinter* printer, QWidget* parent) : QPageSetupDialog(printer, parent)
{
    // Without a layout on the dialog this does nothing.
    CSketchDialog::KeepFixedSize(*this);
}

int CPrintSetupDlg::DoModal()
{
    // Qt's Rejected is 0, so a cancel is mapped to 2, as in CSketchDialog.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
