// The prompt interface: message boxes for the running program, scripted answers for tests.
#include "app/prompt.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace {

// Not owned: whoever installs a prompt keeps it alive until it is replaced. Null makes
// CurrentPrompt() fall back to its own message boxes.
Prompt* g_installedPrompt = nullptr;

// The owner is not kept: ShowHeldPrompts() shows the box later with a null owner.
struct HeldPrompt {
    QString text;
    QString caption;
    PromptButtons buttons;
    PromptIcon icon;
};

// Built on first use, so a message asked for during static initialisation still finds a
// constructed list.
std::vector<HeldPrompt>& HeldPrompts()
{
    static std::vector<HeldPrompt> held;
    return held;
}

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    int answer;
};

// The order matters: the first entry is the default button, and also the answer when no box can be
// shown or a script has run out. For YesNo that is PROMPT_YES.
std::vector<ButtonAnswer> ButtonsOf(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok:
        return {{QMessageBox::Ok, PROMPT_OK}};
    case PromptButtons::OkCancel:
        return {{QMessageBox::Ok, PROMPT_OK}, {QMessageBox::Cancel, PROMPT_CANCEL}};
    case PromptButtons::YesNo:
        return {{QMessageBox::Yes, PROMPT_YES}, {QMessageBox::No, PROMPT_NO}};
    case PromptButtons::YesNoCancel:
        return {{QMessageBox::Yes, PROMPT_YES}, {QMessageBox::No, PROMPT_NO}, {QMessageBox::Cancel, PROMPT_CANCEL}};
    case PromptButtons::RetryCancel:
        return {{QMessageBox::Retry, PROMPT_RETRY}, {QMessageBox::Cancel, PROMPT_CANCEL}};
    case PromptButtons::AbortRetryIgnore:
        return {{QMessageBox::Abort, PROMPT_ABORT},
                {QMessageBox::Retry, PROMPT_RETRY},
                {QMessageBox::Ignore, PROMPT_IGNORE}};
    }
    // Reached only by a value outside the enumeration; it keeps the list non-empty, which the
    // callers' front() relies on.
    return {{QMessageBox::Ok, PROMPT_OK}};
}

QMessageBox::Icon IconOf(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::None:
        return QMessageBox::NoIcon;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int MessageBoxPrompt::Show(QWidget* owner, const QString& text, const QString& caption, PromptButtons buttons,
                           PromptIcon icon)
{
    const auto answers = ButtonsOf(buttons);
    // The cast also fails for a plain QCoreApplication, under which no widget may be created.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        HeldPrompts().push_back({text, caption, buttons, icon});
        // The caller goes on with this answer at once; the button clicked when the held box
        // finally appears changes nothing.
        return answers.front().answer;
    }
    QMessageBox box(IconOf(icon), caption, text, QMessageBox::NoButton, owner);
    QMessageBox::StandardButtons standard;
    for (const auto& entry : answers)
        standard |= entry.button;
    box.setStandardButtons(standard);
    box.setDefaultButton(answers.front().button);
    // Runs a nested event loop and returns Qt's button value, not a PromptAnswer, so the loop
    // below translates it: QMessageBox::Yes becomes PROMPT_YES, 6.
    const int clicked = box.exec();
    for (const auto& entry : answers) {
        if (entry.button == clicked)
            return entry.answer;
    }
    // Closed without a button (only possible where the box has a cancel or a single button).
    return answers.size() == 1 ? answers.front().answer : PROMPT_CANCEL;
}

int ScriptedPrompt::Show(QWidget* owner, const QString& text, const QString& caption, PromptButtons buttons,
                         PromptIcon icon)
{
    m_asked.push_back({text, caption, buttons, icon, owner});
    if (m_script.empty())
        return ButtonsOf(buttons).front().answer;
    const int answer = m_script.front();
    m_script.pop_front();
    return answer;
}

Prompt& CurrentPrompt()
{
    static MessageBoxPrompt messageBoxes;
    return g_installedPrompt ? *g_installedPrompt : messageBoxes;
}

Prompt* InstallPrompt(Prompt* prompt)
{
    // Handing back the old pointer lets scopes nest: each ScopedPrompt restores what it replaced.
    return std::exchange(g_installedPrompt, prompt);
}

void ShowHeldPrompts()
{
    // The list is emptied before the first box opens, so a message held during the loop goes into
    // a fresh list and cannot disturb the iteration.
    const std::vector<HeldPrompt> held = std::exchange(HeldPrompts(), {});
    // Used directly, so held messages appear as boxes even while another prompt is installed.
    MessageBoxPrompt boxes;
    for (const HeldPrompt& prompt : held)
        boxes.Show(nullptr, prompt.text, prompt.caption, prompt.buttons, prompt.icon);
}

int ShowPrompt(QWidget* owner, const QString& text, const QString& caption, PromptButtons buttons, PromptIcon icon)
{
    return CurrentPrompt().Show(owner, text, caption, buttons, icon);
}
