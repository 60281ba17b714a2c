// The prompt interface through which the program puts up every message box, the message-box
// implementation used when the program runs, and a scripted implementation for tests.
//
// Code that asks the user something calls ShowPrompt(); the answer is one of the PromptAnswer
// values, numbered as the program's dialogs number their results (Yes 6, No 7, ...). Only the main
// thread may show a prompt.
#pragma once

#include <QString>

#include <deque>
#include <vector>

class QWidget;

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

enum class PromptIcon { None, Information, Warning, Error, Question };

enum PromptAnswer : int {
    PROMPT_OK = 1,
    PROMPT_CANCEL = 2,
    PROMPT_ABORT = 3,
    PROMPT_RETRY = 4,
    PROMPT_IGNORE = 5,
    PROMPT_YES = 6,
    PROMPT_NO = 7,
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows text under caption with the given buttons and waits for the answer. owner may be null.
    virtual int Show(QWidget* owner, const QString& text, const QString& caption, PromptButtons buttons,
                     PromptIcon icon) = 0;
};

// A modal QMessageBox with the text and caption as given. Asked before the application can show
// a window (no QApplication yet), it holds the message, answers with the box's first button, and
// shows it at ShowHeldPrompts().
class MessageBoxPrompt final : public Prompt {
public:
    int Show(QWidget* owner, const QString& text, const QString& caption, PromptButtons buttons,
             PromptIcon icon) override;
};

// Answers from a script and remembers every question. With the script used up it answers with the
// first button of the box (OK, Yes, Retry or Abort), as pressing Enter on a box would.
class ScriptedPrompt final : public Prompt {
public:
    struct Asked {
        QString text;
        QString caption;
        PromptButtons buttons;
        PromptIcon icon;
        QWidget* owner;
    };

    void Answer(int answer) { m_script.push_back(answer); }
    const std::vector<Asked>& AskedSoFar() const { return m_asked; }
    int Show(QWidget* owner, const QString& text, const QString& caption, PromptButtons buttons,
             PromptIcon icon) override;

private:
    std::deque<int> m_script;
    std::vector<Asked> m_asked;
};

// The prompt in force: a MessageBoxPrompt unless one was installed.
Prompt& CurrentPrompt();

// Installs prompt for the program (not owned; null restores the message boxes) and gives back the
// one it replaces.
Prompt* InstallPrompt(Prompt* prompt);

// Installs a prompt for the life of a scope, then puts the previous one back.
class ScopedPrompt {
public:
    explicit ScopedPrompt(Prompt& prompt) : m_previous(InstallPrompt(&prompt)) {}
    ~ScopedPrompt() { InstallPrompt(m_previous); }
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;

private:
    Prompt* m_previous;
};

// Shows the messages that were asked for before the application could show them, in order.
void ShowHeldPrompts();

// Asks through the prompt in force.
int ShowPrompt(QWidget* owner, const QString& text, const QString& caption, PromptButtons buttons = PromptButtons::Ok,
               PromptIcon icon = PromptIcon::None);
