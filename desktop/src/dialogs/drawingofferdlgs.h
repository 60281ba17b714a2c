// The two questions of a synchronisation in which the handheld offers its drawing: whether to load
// it, and, when the open drawing has unsaved changes, whether to merge it into them. Both answer
// the handheld themselves (OK: send it; NACK: keep it).
#pragma once

#include "dialogs/sketchdialog.h"

class DialogDocument;

class CLoadDrawingDlg : public CSketchDialog {
    Q_OBJECT

public:
    CLoadDrawingDlg(DialogDocument* doc, QWidget* parent = nullptr);

    // Yes: ends with 6 after asking the handheld for its drawing, or with the merge question's
    // answer. No: the handheld keeps its drawing; ends with 7.
    void OnYes();
    void OnNo();

private:
    DialogDocument* m_pDoc;
};

class CMergeDrawingDlg : public CSketchDialog {
    Q_OBJECT

public:
    CMergeDrawingDlg(DialogDocument* doc, QWidget* parent = nullptr);

    // Merge: drops what the handheld sent meanwhile and ends with 6 (the caller then asks for the
    // drawing). Cancel and Esc: drops it, refuses the drawing, ends with 2.
    void OnMerge();
    void OnCancel() override;

private:
    [[maybe_unused]] DialogDocument* m_pDoc;  // held for the question's caller, not used by its buttons
};
