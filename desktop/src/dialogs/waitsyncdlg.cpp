// The "Waiting For Sync..." dialog.
#include "dialogs/waitsyncdlg.h"

#include "platform/hotsync.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Keeps a modal dialog up while a timer polls for the end of the synchronisation. DoModal starts
// the timer, publishes the dialog in this pointer and enters the loop; OnTick cancels the
// published dialog once the sync has finished, by the same path as the Cancel button.
CWaitSyncDlg* g_pWaitSyncDlg = nullptr;

CWaitSyncDlg::CWaitSyncDlg(QWidget* parent, TickTimer* timer)
    : CSketchDialog(parent, QStringLiteral("Waiting For Sync...")),
      m_ownTimer(timer ? nullptr : std::make_unique<QtTickTimer>()), m_tickSource(timer ? timer : m_ownTimer.get())
{
    auto* text = new QLabel(QStringLiteral("lumivar is waiting for your synchronisation to complete..."), this);
    QPushButton* cancel = AddButton(IDCANCEL, QStringLiteral("Cancel"), [this] { OnCancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
}

CWaitSyncDlg::~CWaitSyncDlg()
{
    // The tick callback captures this, so a timer still running must not outlive the dialog.
    if (m_timer)
        m_tickSource->Stop();
    if (g_pWaitSyncDlg == this)
        g_pWaitSyncDlg = nullptr;
}

int CWaitSyncDlg::DoModal()
{
    m_timer = m_tickSource->Start(CurrentHotSyncTiming().syncPollInterval, [this] { OnTick(); });
    // Without ticks the dialog could not notice the end of the sync, so it is not shown.
    if (!m_timer)
        return 0;
    g_pWaitSyncDlg = this;
    const int result = CSketchDialog::DoModal();
    // Also reached when the loop ended without OnCancel; a later tick then finds null and does
    // nothing.
    g_pWaitSyncDlg = nullptr;
    return result;
}

void CWaitSyncDlg::OnTick()
{
    // A failing question keeps the dialog up; only a clear "no sync runs" ends it.
    if (g_pWaitSyncDlg && hotsync::SyncFinished())
        g_pWaitSyncDlg->OnCancel();
}

void CWaitSyncDlg::OnCancel()
{
    // Skips the stop when the timer is already off, so a repeated call is harmless to it.
    if (m_timer) {
        m_tickSource->Stop();
        m_timer = false;
        g_pWaitSyncDlg = nullptr;
    }
    EndDialog(IDCANCEL);
}
