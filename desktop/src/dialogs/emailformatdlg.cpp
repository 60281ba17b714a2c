// The mail format choice.
#include "dialogs/emailformatdlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Offers two mail formats in a list and hands the choice back through the caller's pointer, which
// must stay valid until OK is handled. OnInitDialog puts the list back on its first entry each
// time the dialog comes up, so an earlier choice does not carry over to the next run.
CEmailFormatDlg::CEmailFormatDlg(const char** format, QWidget* parent)
    : CSketchDialog(parent, QStringLiteral("Select email format :")), m_pFormat(format)
{
    auto* list = new QComboBox(this);
    list->setObjectName(ControlName(kFormatList));
    list->addItems({QStringLiteral("JPEG"), QStringLiteral("LDF")});
    QPushButton* ok = AddButton(IDOK, QStringLiteral("OK"), [this] { OnOK(); });
    ok->setDefault(true);
    QPushButton* cancel = AddButton(IDCANCEL, QStringLiteral("Cancel"), [this] { OnCancel(); });
    QHBoxLayout* buttons = ButtonRow({ok, cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(buttons);
}

void CEmailFormatDlg::OnInitDialog()
{
    if (auto* list = Control<QComboBox>(kFormatList))
        list->setCurrentIndex(0);
}

void CEmailFormatDlg::OnOK()
{
    if (auto* list = Control<QComboBox>(kFormatList))
        *m_pFormat = list->currentIndex() == 0 ? "JPG" : "LDF";
    EndDialog(IDOK);
}
