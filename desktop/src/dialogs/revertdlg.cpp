// The revert question: Yes (6), No (7), Esc (2).
#include "dialogs/revertdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Asks for confirmation and only reports the answer; reverting is left to the caller. Yes is the
// default button, so Return confirms. Esc and the close box end with IDCANCEL through the base
// class, so a caller should go ahead on IDYES alone rather than on anything but IDNO.
CRevertDlg::CRevertDlg(QWidget* parent) : CSketchDialog(parent, QStringLiteral("Revert To Saved ?"))
{
    auto* text = new QLabel(QStringLiteral("Are you sure you want to revert to the previously saved "
                                           "version of this document ?"),
                            this);
    text->setWordWrap(true);
    QPushButton* yes = AddButton(IDYES, QStringLiteral("Yes"), [this] { EndDialog(IDYES); });
    yes->setDefault(true);
    QPushButton* no = AddButton(IDNO, QStringLiteral("No"), [this] { EndDialog(IDNO); });
    QHBoxLayout* buttons = ButtonRow({yes, no});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
}
