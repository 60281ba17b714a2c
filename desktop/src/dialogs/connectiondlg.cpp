// The connection details.
#include "dialogs/connectiondlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Tells the user how to connect the handheld and closes on a single button labelled OK. That
// button carries the id IDCANCEL and calls OnCancel, as do Esc and the close box through the base
// class's reject. Show sets m_running around the modal loop and OnCancel acts only while it is
// set, so the dialog must be run through Show: run by DoModal directly, its button would do
// nothing.
CConnectionDlg::CConnectionDlg(QWidget* parent)
    : CSketchDialog(parent, QStringLiteral("lumivar to Palm Connection Details"))
{
    auto* layout = new QVBoxLayout(this);
    for (const QString& text : {
             QStringLiteral("You should now make sure that the Palm is in the HotSync cradle, or "
                            "connected to the desktop with the Palm serial cable."),
             QStringLiteral("Then run lumivar on  the Palm. This will establish a connection between the "
                            "desktop and the Palm, and you can start using the Palm to draw directly on "
                            "your desktop."),
             QStringLiteral("If you have not downloaded the Palm lumivar application to the Palm already, "
                            "you will need to quit this program and run the Palm Install tool to ready "
                            "lumivar.prc for installation. Then perform a HotSync and re-run lumivar.exe ."),
         }) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    QPushButton* ok = AddButton(IDCANCEL, QStringLiteral("OK"), [this] { OnCancel(); });
    ok->setDefault(true);
    QHBoxLayout* buttons = ButtonRow({ok});
    layout->addLayout(buttons);
}

void CConnectionDlg::Show()
{
    m_running = true;
    DoModal();
    // Covers a loop that ended without OnCancel, for example through the inherited OnOK.
    m_running = false;
}

void CConnectionDlg::OnCancel()
{
    if (!m_running)
        return;
    // Cleared first, so a repeated call stops at the check above instead of ending the dialog
    // twice.
    m_running = false;
    EndDialog(IDCANCEL);
}
