// The "Waiting For Sync..." dialog: shown while a HotSync synchronisation runs after the handheld
// ended a session; it asks the HotSync Manager every tick and closes itself when the sync is over.
// Cancel ends it at any time, so a manager that cannot be asked never hangs the program.
#pragma once

#include "app/ticktimer.h"
#include "dialogs/sketchdialog.h"

#include <memory>

class CWaitSyncDlg;

// The wait dialog that is running its modal loop, or null.
extern CWaitSyncDlg* g_pWaitSyncDlg;

class CWaitSyncDlg : public CSketchDialog {
    Q_OBJECT

public:
    // timer drives the ticks (a QTimer unless a test gives its own; not owned when given).
    explicit CWaitSyncDlg(QWidget* parent = nullptr, TickTimer* timer = nullptr);
    ~CWaitSyncDlg() override;

    // 0 without showing anything when the timer cannot be started; otherwise the dialog's result.
    int DoModal() override;
    void OnCancel() override;

private:
    void OnTick();

    std::unique_ptr<TickTimer> m_ownTimer;
    TickTimer* m_tickSource;
    bool m_timer = false;  // the tick timer runs
};
