// The base of the program's dialogs.
#include "sketchdialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

#include <utility>

// Qt's accept and reject are routed to OnOK and OnCancel, so the Escape key takes the same path as
// a cancel button. OnInitDialog runs at the first show of each run, and done arms it again.
CSketchDialog::CSketchDialog(QWidget* parent, const QString& caption, bool closeBox)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setModal(true);
    // CustomizeWindowHint drops the default title bar buttons, so a close box appears only when
    // asked for.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
}

int CSketchDialog::DoModal()
{
    return exec();
}

void CSketchDialog::OnOK()
{
    EndDialog(IDOK);
}

void CSketchDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CSketchDialog::reject()
{
    OnCancel();
}

void CSketchDialog::accept()
{
    OnOK();
}

QString CSketchDialog::ControlName(int id)
{
    return QStringLiteral("control%1").arg(id);
}

void CSketchDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised) {
        // Set before the call, so a further show event during the run does not initialise the
        // dialog twice.
        m_initialised = true;
        OnInitDialog();
    }
}

void CSketchDialog::done(int result)
{
    // The next run of a long-lived dialog initialises it again, as a new dialog window would be.
    m_initialised = false;
    QDialog::done(result);
}

QPushButton* CSketchDialog::AddButton(int id, const QString& text, std::function<void()> onClick)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(ControlName(id));
    connect(button, &QPushButton::clicked, this, std::move(onClick));
    return button;
}

QHBoxLayout* CSketchDialog::ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    // Made without a parent; the caller has to add it to a layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}
