// The base of the program's dialogs.
#include "dialogs/sketchdialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

CSketchDialog::CSketchDialog(QWidget* parent, const QString& caption, bool closeBox) : QDialog(parent)
{
    setWindowTitle(caption);
    setModal(true);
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

bool CSketchDialog::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Polish && !m_widenedForCaption) {
        // Word-wrapped texts would let the dialog grow narrower than its caption, which the
        // window manager then cuts in the middle.
        if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
            column->addStrut(CaptionWidth());
            m_widenedForCaption = true;
        }
        KeepFixedSize(*this);
    }
    return handled;
}

int CSketchDialog::CaptionWidth() const
{
    // Title bars commonly show the caption in bold between the window menu and up to three
    // buttons, each about one and a half lines wide with its margins, and margins of their own.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(windowTitle()) + 9 * metrics.height();
}

void CSketchDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised) {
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

void CSketchDialog::KeepFixedSize(QDialog& dialog)
{
    // A modal frame is not a sizing one. A window that can be resized gets the window manager's
    // resize handle, on many desktops a bar under the dialog's buttons.
    if (QLayout* layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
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
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}
