// The communications warning.
#include "dialogs/commwarningdlg.h"

#include "dialogs/dialoghosts.h"
#include "platform/hotsync.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

// Offers three ways on after a failed port, each ending the modal loop differently. Retry closes
// with its own code, which makes Run connect again; Continue cancels, and Run returns false. Exit
// goes through OnOK, which ends the process, so Run never sees a result from it.
CCommWarningDlg::CCommWarningDlg(QWidget* parent)
    : CSketchDialog(parent, QStringLiteral("lumivar Communications Warning"))
{
    auto* first = new QLabel(QStringLiteral("Could not open the specified communications port.\n"
                                            "It is probably in use by the HotSync Manager or another "
                                            "communications program."),
                             this);
    auto* second = new QLabel(QStringLiteral("Please close the conflicting application and try again, "
                                             "or click \"Continue\" to run lumivar and change to another "
                                             "communications port."),
                              this);
    first->setWordWrap(true);
    second->setWordWrap(true);
    QPushButton* exitButton = AddButton(IDOK, QStringLiteral("Exit"), [this] { OnOK(); });
    // As the default button, Exit is also what Enter triggers.
    exitButton->setDefault(true);
    QPushButton* retry = AddButton(1004, QStringLiteral("Retry"), [this] { EndDialog(IDRETRY); });
    QPushButton* cont = AddButton(IDCANCEL, QStringLiteral("Continue"), [this] { OnCancel(); });

    QHBoxLayout* buttons = ButtonRow({exitButton, retry, cont});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addLayout(buttons);
}

bool CCommWarningDlg::Run(DialogDocument* doc)
{
    m_pDoc = doc;
    // A null document makes Retry return false, like Continue.
    if (DoModal() == IDRETRY && m_pDoc)
        return m_pDoc->Connect();
    return false;
}

void CCommWarningDlg::OnOK()
{
    // The link client asked the manager to suspend before the port failed to open; leaving it
    // suspended would keep every later synchronisation from running.
    hotsync::ResumeIfIdle();
    // Ends the process without running destructors or exit handlers, so the resume above has to
    // come first.
    std::_Exit(1);
}
