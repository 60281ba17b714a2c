// The About box.
#include "dialogs/aboutdlg.h"

#include "frames/programart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Lays out the icon, an empty version label and the OK button in the constructor, then fills in
// the label in OnInitDialog, which finds it by control number 1007, so both places must use the
// same number.
CAboutDlg::CAboutDlg(QWidget* parent) : CSketchDialog(parent, QStringLiteral("About lumivar"))
{
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    auto* version = new QLabel(this);
    version->setObjectName(ControlName(1007));
    QPushButton* ok = AddButton(IDOK, QStringLiteral("OK"), [this] { OnOK(); });
    ok->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(version, 1);
    row->addWidget(ok, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
}

void CAboutDlg::OnInitDialog()
{
    Control<QLabel>(1007)->setText(QStringLiteral("lumivar Version 1.13"));
}
