// The prompt interface: scripted answers for tests, and the real message box with its text,
// caption and buttons.
#include "app/prompt.h"
#include "widget_test_support.h"

#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

TEST(ScriptedPrompt, AnswersInOrderAndRemembersTheQuestions)
{
    ScriptedPrompt script;
    script.Answer(PROMPT_NO);
    // Sends ShowPrompt to the script for as long as it lives. The script is declared first and so
    // is destroyed last, after it is no longer installed.
    ScopedPrompt installed(script);

    EXPECT_EQ(ShowPrompt(nullptr, QStringLiteral("first"), QStringLiteral("Warning"), PromptButtons::YesNo,
                         PromptIcon::Warning),
              PROMPT_NO);
    // Script used up: the first button, as Enter would choose.
    EXPECT_EQ(ShowPrompt(nullptr, QStringLiteral("second"), QStringLiteral("Error"), PromptButtons::RetryCancel),
              PROMPT_RETRY);
    // Without a button argument the prompt has just OK, which is then also the first button.
    EXPECT_EQ(ShowPrompt(nullptr, QStringLiteral("third"), QStringLiteral("lumivar")), PROMPT_OK);

    // Questions answered by the fallback are recorded too, so there are three entries for one
    // scripted answer.
    ASSERT_EQ(script.AskedSoFar().size(), 3u);
    EXPECT_EQ(script.AskedSoFar()[0].text, QStringLiteral("first"));
    EXPECT_EQ(script.AskedSoFar()[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(script.AskedSoFar()[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(script.AskedSoFar()[1].caption, QStringLiteral("Error"));
}

TEST(ScriptedPrompt, ScopesNestAndRestore)
{
    ScriptedPrompt outer;
    ScopedPrompt outerScope(outer);
    {
        ScriptedPrompt inner;
        ScopedPrompt innerScope(inner);
        EXPECT_EQ(&CurrentPrompt(), &inner);
    }
    // The end of the inner scope must bring back the prompt installed before it, not the default
    // one.
    EXPECT_EQ(&CurrentPrompt(), &outer);
}

// Runs first (before any test makes the application): a message asked for before any window can
// exist is held, and shows once the application runs.
TEST(MessageBoxPromptBeforeTheApplication, IsHeldUntilItCanShow)
{
    // With an application running, Show would open a real modal box here, and nobody would click
    // it.
    if (QCoreApplication::instance())
        GTEST_SKIP() << "the application exists already";
    MessageBoxPrompt prompt;
    // The answer comes back at once, before the user has seen anything, so a caller this early
    // cannot wait for a real choice.
    EXPECT_EQ(prompt.Show(nullptr, QStringLiteral("SLIP registration failed !"), QStringLiteral("Error"),
                          PromptButtons::Ok, PromptIcon::Error),
              PROMPT_OK);

    QString seen;
    // Must stay below the call to Show: once the application exists, the message would no longer
    // be held.
    ModalScript script;  // makes the application
    // Set up before ShowHeldPrompts because the box is modal and that call returns only after the
    // click.
    script.Then<QMessageBox>([&](QMessageBox& box) {
        seen = box.windowTitle() + u':' + box.text();
        box.button(QMessageBox::Ok)->click();
    });
    ShowHeldPrompts();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(seen, QStringLiteral("Error:SLIP registration failed !"));
    // No scripted click is left, so a box shown again would find nobody to close it.
    ShowHeldPrompts();  // shown once
}

TEST(MessageBoxPrompt, ShowsTheTextAndCaptionAndGivesTheClickedButton)
{
    // Each row clicks a button that belongs to its set. QMessageBox::button gives null for one the
    // box lacks, so a row with a foreign button would crash instead of failing.
    const struct {
        PromptButtons buttons;
        QMessageBox::StandardButton click;
        int answer;
    } cases[] = {
        {PromptButtons::Ok, QMessageBox::Ok, PROMPT_OK},
        {PromptButtons::YesNo, QMessageBox::No, PROMPT_NO},
        {PromptButtons::YesNoCancel, QMessageBox::Cancel, PROMPT_CANCEL},
        {PromptButtons::RetryCancel, QMessageBox::Retry, PROMPT_RETRY},
        {PromptButtons::AbortRetryIgnore, QMessageBox::Ignore, PROMPT_IGNORE},
    };
    for (const auto& c : cases) {
        QString seenText;
        QString seenCaption;
        ModalScript script;
        // The text and caption are copied while the box is open and compared after Show has
        // returned, when the box may be gone.
        script.Then<QMessageBox>([&](QMessageBox& box) {
            seenText = box.text();
            seenCaption = box.windowTitle();
            box.button(c.click)->click();
        });
        MessageBoxPrompt prompt;
        EXPECT_EQ(prompt.Show(nullptr, QStringLiteral(" ! Zov communication port configuration failed ! "),
                              QStringLiteral("ZOV Configuration Error"), c.buttons, PromptIcon::Error),
                  c.answer);
        EXPECT_TRUE(script.Done());
        // The spaces at both ends belong to the message and must arrive untrimmed.
        EXPECT_EQ(seenText, QStringLiteral(" ! Zov communication port configuration failed ! "));
        EXPECT_EQ(seenCaption, QStringLiteral("ZOV Configuration Error"));
    }
}

}  // namespace
