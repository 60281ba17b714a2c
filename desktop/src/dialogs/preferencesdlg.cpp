// The Preferences dialog.
#include "dialogs/preferencesdlg.h"

#include "dialogs/dialoghosts.h"
#include "platform/settingsstore.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The port list's own prefix search: without regard to case, from the item after start onwards
// and round to start itself; -1 when no item begins with text.
int FindPortItem(const QComboBox& box, const QString& text, int start)
{
    if (text.isEmpty())
        return -1;
    const int count = box.count();
    for (int step = 1; step <= count; ++step) {
        const int index = (start + step) % count;
        if (box.itemText(index).startsWith(text, Qt::CaseInsensitive))
            return index;
    }
    return -1;
}

}  // namespace

CPreferencesDlg::CPreferencesDlg(DialogApplication* app, QWidget* parent)
    : CSketchDialog(parent, QStringLiteral("Lumivar Preferences")), m_pApp(app)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);

    auto* asDib = new QRadioButton(QStringLiteral("Windows DIB"), this);
    asDib->setObjectName(ControlName(kImagesAsDib));
    auto* asJpeg = new QRadioButton(QStringLiteral("JPEG Compliant"), this);
    asJpeg->setObjectName(ControlName(kImagesAsJpeg));
    auto* imageGroup = new QButtonGroup(this);
    imageGroup->addButton(asDib);
    imageGroup->addButton(asJpeg);

    auto* mail = new QComboBox(this);
    mail->setObjectName(ControlName(kMailFormat));
    mail->addItems({QStringLiteral("Prompt"), QStringLiteral("JPEG"), QStringLiteral("LDF")});

    auto* port = new QComboBox(this);
    port->setObjectName(ControlName(kPort));
    port->addItem(QStringLiteral("Use Palm setting"));
    for (int n = 1; n <= 8; ++n)
        port->addItem(QStringLiteral("COM%1").arg(n));

    QPushButton* ok = AddButton(IDOK, QStringLiteral("OK"), [this] { OnOK(); });
    ok->setDefault(true);
    QPushButton* cancel = AddButton(IDCANCEL, QStringLiteral("Cancel"), [this] { OnCancel(); });

    auto* images = new QHBoxLayout;
    images->addWidget(asDib);
    images->addWidget(asJpeg);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Save imported images as :"), images);
    form->addRow(QStringLiteral("File format for sending email :"), mail);
    form->addRow(QStringLiteral("Communications port :"), port);
    QHBoxLayout* buttons = ButtonRow({ok, cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void CPreferencesDlg::OnInitDialog()
{
    const SketchSettings& settings = m_pApp->Settings();
    const uint32_t prefs = settings.m_binaryPrefs;
    auto* asDib = Control<QRadioButton>(kImagesAsDib);
    auto* asJpeg = Control<QRadioButton>(kImagesAsJpeg);
    if (asDib && asJpeg) {
        asJpeg->setChecked(prefs & PREF_IMAGES_AS_JPEG);
        asDib->setChecked(!(prefs & PREF_IMAGES_AS_JPEG));
    }
    if (auto* mail = Control<QComboBox>(kMailFormat))
        mail->setCurrentIndex((prefs & PREF_MAIL_JPEG) ? 1 : (prefs & PREF_MAIL_LDF) ? 2 : 0);
    if (auto* port = Control<QComboBox>(kPort)) {
        port->setCurrentIndex((prefs & PREF_OWN_PORT) ? FindPortItem(*port, settings.m_slipPort, 0) : 0);
    }
}

bool CPreferencesDlg::ApplyPortChoice()
{
    auto* port = Control<QComboBox>(kPort);
    if (!port)
        return true;
    const int selection = port->currentIndex();

    SketchSettings& settings = m_pApp->Settings();
    const uint32_t oldPrefs = settings.m_binaryPrefs;
    const QString oldPort = settings.m_slipPort;
    bool changed = false;
    // A stored port that is none of the listed ones shows no selection; leaving it so keeps it.
    if (selection == 0) {
        changed = (settings.m_binaryPrefs & PREF_OWN_PORT) != 0;
        settings.m_binaryPrefs &= ~PREF_OWN_PORT;
        m_pApp->ChoosePort();
    } else if (selection > 0) {
        settings.m_binaryPrefs |= PREF_OWN_PORT;
        const QString name = QStringLiteral("COM%1").arg(selection);
        changed = name != settings.m_slipPort;
        settings.m_slipPort = name;
    }
    // A port whose device hung up is opened again on OK, changed or not.
    DialogDocument* doc = changed || m_pApp->IsLinkLost() ? m_pApp->GetActiveDocument() : nullptr;
    if (!doc || doc->Connect() || !changed)
        return true;
    settings.m_binaryPrefs = oldPrefs;
    settings.m_slipPort = oldPort;
    // The failed attempt closed the link that ran on the old port: open it there again. The user
    // has seen the warning for the port chosen; the old one failing too is only written out.
    doc->ConnectWithoutWarning();
    return false;
}

void CPreferencesDlg::OnOK()
{
    if (!ApplyPortChoice())
        return;  // the dialog stays open, showing the user's choice
    SketchSettings& settings = m_pApp->Settings();
    if (auto* asJpeg = Control<QRadioButton>(kImagesAsJpeg)) {
        if (asJpeg->isChecked())
            settings.m_binaryPrefs |= PREF_IMAGES_AS_JPEG;
        else
            settings.m_binaryPrefs &= ~PREF_IMAGES_AS_JPEG;
    }
    if (auto* mail = Control<QComboBox>(kMailFormat)) {
        settings.m_binaryPrefs &= ~(PREF_MAIL_JPEG | PREF_MAIL_LDF | PREF_MAIL_PROMPT);
        switch (mail->currentIndex()) {
        case 1:
            settings.m_binaryPrefs |= PREF_MAIL_JPEG;
            break;
        case 2:
            settings.m_binaryPrefs |= PREF_MAIL_LDF;
            break;
        default:
            settings.m_binaryPrefs |= PREF_MAIL_PROMPT;
            break;
        }
    }
    if (m_pApp->IsAnnotateMode())
        m_pApp->SetAnnotatePrefs(settings.m_binaryPrefs);
    EndDialog(IDOK);
}
