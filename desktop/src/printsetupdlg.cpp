// Print Setup.
#include "printsetupdlg.h"

#include "sketchdialog.h"

// DoModal turns the page setup dialog's result into IDOK or IDCANCEL.
CPrintSetupDlg::CPrintSetupDlg(QPrinter* printer, QWidget* parent)
    : QPageSetupDialog(printer, parent)
{
}

int CPrintSetupDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
