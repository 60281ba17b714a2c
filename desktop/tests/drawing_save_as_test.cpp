// Save and Save As: the file dialog's proposal, the extension of the chosen file type added to a
// name typed without one, the refused extensions and the question about extra dots, all answered
// on the real dialog.
#include "drawing_files_support.h"

#include <QFileDialog>
#include <QLineEdit>

namespace {

class SaveAsTest : public DocumentTest {
protected:
    // When the save dialog shows: remembers what it proposes, then chooses name with the filter.
    void Choose(const QString& name, const QString& filter = QStringLiteral("lumivar Files (*.ldf)"))
    {
        script.Then<QFileDialog>([this, name, filter](QFileDialog& dialog) {
            proposals.push_back(dialog.selectedFiles().value(0));
            titles.push_back(dialog.windowTitle());
            dialog.selectNameFilter(filter);
            // Typed, as a user would: the dialog leaves a focused name field to its typist.
            auto* typed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(typed, nullptr);
            typed->setText(name);
            QMetaObject::invokeMethod(&dialog, "accept");
        });
    }
    void Cancel()
    {
        script.Then<QFileDialog>([this](QFileDialog& dialog) {
            proposals.push_back(dialog.selectedFiles().value(0));
            dialog.reject();
        });
    }

    ModalScript script;
    std::vector<QString> proposals;
    std::vector<QString> titles;
};

TEST_F(SaveAsTest, ANameWithoutExtensionTakesTheChosenTypesAndBecomesTheDocumentsFile)
{
    AddStroke({{100, 200}, {104, 208}}, 8, RGB(255, 0, 0));
    doc->SetModifiedFlag(true);
    Choose(Path(QStringLiteral("drawing")));
    ASSERT_TRUE(doc->DoSave(QString(), true));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(titles, std::vector<QString>{QStringLiteral("Save As")});
    EXPECT_TRUE(proposals.front().endsWith(QLatin1String("/Untitled")));
    const QString saved = Path(QStringLiteral("drawing.ldf"));
    EXPECT_EQ(doc->GetPathName(), saved);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(ReadFile(saved), Recording());
    EXPECT_TRUE(app->GetMainFrame()->windowTitle().contains(QLatin1String("drawing.ldf")));

    // Save writes the document's file again without asking.
    AddStroke({{300, 200}, {304, 208}}, 8, RGB(255, 0, 0));
    ASSERT_TRUE(doc->DoSave(doc->GetPathName(), true));
    EXPECT_EQ(ReadFile(saved), Recording());
}

TEST_F(SaveAsTest, RefusedExtensionsBringTheDialogBack)
{
    doc->SetModifiedFlag(true);
    Choose(Path(QStringLiteral("drawing.jpeg")), QStringLiteral("JPEG Files(*.jpg)"));
    Choose(Path(QStringLiteral("drawing.png")), QStringLiteral("JPEG Files(*.jpg)"));
    Choose(Path(QStringLiteral("drawing")), QStringLiteral("Windows BMP Files(*.bmp)"));
    ASSERT_TRUE(doc->DoSave(QString(), true));
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(prompt.AskedSoFar().size(), 2u);
    EXPECT_EQ(prompt.AskedSoFar()[0].text, QStringLiteral("Extension \".JPEG\" is an unrecognised file extension."));
    EXPECT_EQ(prompt.AskedSoFar()[0].caption, QStringLiteral("Save As"));
    EXPECT_EQ(prompt.AskedSoFar()[1].text, QStringLiteral("Extension \".PNG\" is an unrecognised file extension."));
    // A picture was exported: the document is still to be saved as a drawing.
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("drawing.bmp"))));
    EXPECT_EQ(doc->GetPathName(), Path(QStringLiteral("drawing.bmp")));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(SaveAsTest, OnlyDotsInTheFilesOwnNameAreQuestioned)
{
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("j.doe"))));
    const QString inDottedFolder = Path(QStringLiteral("j.doe/drawing.ldf"));
    Choose(inDottedFolder);
    ASSERT_TRUE(doc->DoSave(QString(), true));
    EXPECT_TRUE(prompt.AskedSoFar().empty());
    EXPECT_EQ(doc->GetPathName(), inDottedFolder);

    // Save As proposes the file without its extension, the folder's dot left alone.
    const QString dotted = Path(QStringLiteral("j.doe/my.drawing.ldf"));
    prompt.Answer(PROMPT_CANCEL);
    Choose(dotted);
    Cancel();
    EXPECT_FALSE(doc->DoSave(QString(), true));
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(prompt.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompt.AskedSoFar()[0].text, QStringLiteral("File will be saved as \"%1\", is this ok?").arg(dotted));
    EXPECT_EQ(prompt.AskedSoFar()[0].buttons, PromptButtons::OkCancel);
    EXPECT_EQ(proposals[1], Path(QStringLiteral("j.doe/drawing")));
    EXPECT_EQ(proposals[2], dotted);
    EXPECT_FALSE(QFileInfo::exists(dotted));

    prompt.Answer(PROMPT_OK);
    Choose(dotted);
    ASSERT_TRUE(doc->DoSave(QString(), true));
    EXPECT_EQ(doc->GetPathName(), dotted);
}

TEST_F(SaveAsTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const Bytes old = {CLIP_HEADER, 0x01, 0x0C, 0x21, CLIP_START_FRAGMENT_TRACE, CLIP_END_FRAGMENT_TRACE};
    const QString taken = Path(QStringLiteral("taken.ldf"));
    WriteFile(taken, old);
    AddStroke({{100, 200}, {104, 208}}, 8, RGB(255, 0, 0));

    // Typed without its extension, the name is the existing file's once the chosen type's is added.
    // No brings the dialog back with that name.
    prompt.Answer(PROMPT_NO);
    Choose(Path(QStringLiteral("taken")));
    Cancel();
    EXPECT_FALSE(doc->DoSave(QString(), true));
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(prompt.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompt.AskedSoFar()[0].text, QStringLiteral("taken.ldf already exists. Do you want to replace it?"));
    EXPECT_EQ(prompt.AskedSoFar()[0].caption, QStringLiteral("Save As"));
    EXPECT_EQ(prompt.AskedSoFar()[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(proposals[1], taken);
    EXPECT_EQ(ReadFile(taken), old);

    prompt.Answer(PROMPT_YES);
    Choose(taken);
    ASSERT_TRUE(doc->DoSave(QString(), true));
    EXPECT_EQ(prompt.AskedSoFar().size(), 2u);
    EXPECT_EQ(ReadFile(taken), Recording());
    EXPECT_EQ(doc->GetPathName(), taken);

    // A copy asks too, under its own dialog's title.
    prompt.Answer(PROMPT_NO);
    Choose(taken);
    Cancel();
    EXPECT_FALSE(doc->DoSave(QString(), false));
    ASSERT_EQ(prompt.AskedSoFar().size(), 3u);
    EXPECT_EQ(prompt.AskedSoFar()[2].caption, QStringLiteral("Save Copy As"));
}

TEST_F(SaveAsTest, ACopyKeepsTheDocumentsFileAndAFailedSaveChangesNothing)
{
    doc->SetPathName(Path(QStringLiteral("mine.ldf")));
    Choose(Path(QStringLiteral("copy.ldf")));
    ASSERT_TRUE(doc->DoSave(QString(), false));
    EXPECT_EQ(titles, std::vector<QString>{QStringLiteral("Save Copy As")});
    EXPECT_EQ(doc->GetPathName(), Path(QStringLiteral("mine.ldf")));

    doc->SetModifiedFlag(true);
    EXPECT_FALSE(doc->DoSave(Path(QStringLiteral("no-such-folder/x.ldf")), true));
    EXPECT_EQ(doc->GetPathName(), Path(QStringLiteral("mine.ldf")));
    EXPECT_TRUE(doc->IsModified());
}

}  // namespace
