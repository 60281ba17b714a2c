// The synchronisation questions: load the handheld's drawing, merge it into a changed one.
#include "dialogs/drawingofferdlgs.h"

#include "dialogs/dialoghosts.h"
#include "zov.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("Synchronization");
}

CLoadDrawingDlg::CLoadDrawingDlg(DialogDocument* doc, QWidget* parent)
    : CSketchDialog(parent, kCaption, false), m_pDoc(doc)
{
    auto* text = new QLabel(QStringLiteral("Your PDA currently has a drawing in lumivar.\n\n"
                                           "Would you like to load the drawing from your PDA into lumivar ?"),
                            this);
    text->setWordWrap(true);
    QPushButton* yes = AddButton(IDYES, QStringLiteral("&Yes"), [this] { OnYes(); });
    QPushButton* no = AddButton(IDNO, QStringLiteral("&No"), [this] { OnNo(); });
    // Neither answer is the default: Return must not decide whether the handheld's drawing loads.
    for (QPushButton* button : {yes, no})
        button->setAutoDefault(false);
    QHBoxLayout* buttons = ButtonRow({yes, no});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
}

// The handheld gets one answer on each path: ClipOK from here when the result is IDYES, or
// ClipNack from the merge question when that was cancelled. With no document nothing is cleared,
// but the drawing is still asked for.
void CLoadDrawingDlg::OnYes()
{
    int result = IDYES;
    if (m_pDoc && m_pDoc->IsModified()) {
        // Unsaved changes are not cleared; the nested question returns IDYES (6) to merge or
        // IDCANCEL (2) to refuse, and that number becomes this dialog's own result.
        CMergeDrawingDlg merge(m_pDoc, this);
        result = merge.DoModal();
    } else if (m_pDoc) {
        // Nothing unsaved is lost here, so the current layer is emptied without a further
        // question, and before ClipOK asks for the drawing that is to fill it.
        m_pDoc->ClearDrawing(true, false);
    }
    if (result == IDYES)
        ClipOK();
    EndDialog(result);
}

void CLoadDrawingDlg::OnNo()
{
    ClipNack();
    EndDialog(IDNO);
}

CMergeDrawingDlg::CMergeDrawingDlg(DialogDocument* doc, QWidget* parent) : CSketchDialog(parent, kCaption), m_pDoc(doc)
{
    auto* text = new QLabel(QStringLiteral("The current drawing has been modified since it was last saved. "
                                           "How would you like to proceed ?"),
                            this);
    text->setWordWrap(true);
    // 1013 serves only as the control's name; the dialog ends with IDYES, which is what
    // CLoadDrawingDlg::OnYes tests for.
    QPushButton* merge = AddButton(1013, QStringLiteral("&Merge"), [this] { OnMerge(); });
    QPushButton* cancel = AddButton(IDCANCEL, QStringLiteral("&Cancel"), [this] { OnCancel(); });
    auto* mergeText = new QLabel(QStringLiteral("Merge the drawing from your PDA into the current document."), this);
    auto* cancelText = new QLabel(QStringLiteral("Discard the changes to the drawing on your PDA."), this);
    auto* choices = new QGridLayout;
    choices->addWidget(merge, 0, 0);
    choices->addWidget(mergeText, 0, 1);
    choices->addWidget(cancel, 1, 0);
    choices->addWidget(cancelText, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(choices);
}

void CMergeDrawingDlg::OnMerge()
{
    // Flushed before the dialog ends, because the caller sends ClipOK right afterwards; a later
    // flush could drop the drawing that this requests.
    SlipFlushBuffers();
    EndDialog(IDYES);
}

void CMergeDrawingDlg::OnCancel()
{
    SlipFlushBuffers();
    // The refusal is sent here, so the caller must not send a second one when it sees IDCANCEL.
    ClipNack();
    EndDialog(IDCANCEL);
}
