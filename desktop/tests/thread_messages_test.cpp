// The thread messages on the main thread: what each one does to the document and its views, that
// they arrive while a modal dialog runs, that only the program's own posts count, and the end of
// the program by WM_SKETCH_QUIT.
#include "app/threadmessages.h"
#include "program_on_pty.h"

#include <raziri/sketch_object.h>

#include <QDialog>
#include <QTimer>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using ThreadMessagesTest = ProgramOnPty;

TEST_F(ThreadMessagesTest, PostedMessagesArriveWhileAModalDialogRuns)
{
    view->SizeClientWindow(640, 640);
    Rect_t seenInDialog;
    ModalScript script;
    script.Then<QDialog>([&](QDialog& dialog) {
        SendMessageToApp(WM_SKETCH_MOVE_CLIENT_WINDOW, 1000, 100);
        SendMessageToApp(WM_SKETCH_SEND_DRAWING, 0, 0);
        QTimer::singleShot(50, &dialog, [&] {
            view->GetClientCoords(&seenInDialog);
            dialog.accept();
        });
    });
    QDialog dialog(view);
    dialog.exec();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(seenInDialog.TopLeft(), Point_t(1000, 100));
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
}

TEST_F(ThreadMessagesTest, TheWindowMoveCarriesSignedSixteenBitCoordinates)
{
    view->SizeClientWindow(640, 640);
    view->ScrollTo(400, 400, false);
    // y in the low 16 bits only; whatever lies above them is not part of it.
    SendMessageToApp(WM_SKETCH_MOVE_CLIENT_WINDOW, 1000, 0xABCD0000u | 600u);
    SpinUntil([this] { return ClientWindow().left == 1000; });
    EXPECT_EQ(ClientWindow().TopLeft(), Point_t(1000, 600));
    // x = 65535 is -1: left of the client area, so the window is clamped to its left edge.
    SendMessageToApp(WM_SKETCH_MOVE_CLIENT_WINDOW, 65535, 600);
    SpinUntil([this] { return ClientWindow().left != 1000; });
    EXPECT_EQ(ClientWindow().TopLeft(), Point_t(400, 600));
}

TEST_F(ThreadMessagesTest, OnlyTheProgramsOwnPostsAreThreadMessages)
{
    const QEvent foreign(static_cast<QEvent::Type>(WM_SKETCH_UNDO));
    EXPECT_EQ(AsThreadMessage(&foreign), nullptr);
    const AppMessageEvent own(WM_SKETCH_UNDO, 0, 0);
    EXPECT_EQ(AsThreadMessage(&own), &own);
    const AppMessageEvent outside(1041, 0, 0);
    EXPECT_EQ(AsThreadMessage(&outside), nullptr);
}

TEST_F(ThreadMessagesTest, UndoWithNothingToUndoDoesNothing)
{
    view->viewport()->repaint();
    SendMessageToApp(WM_SKETCH_UNDO, 0, 0);
    SendMessageToApp(WM_SKETCH_REDO, 0, 0);
    Settle();
    EXPECT_THAT(sends, IsEmpty());
}

TEST_F(ThreadMessagesTest, ADrawMessageNeverReadsItsObject)
{
    // The object is gone by the time the message is handled; the views draw what the drawing holds.
    CLinkedPoint* dot = CreateSketchPoint(4, nullptr);
    dot->SetPosition(Point_t(400, 400));
    dot->SetGroup(OBJGROUP_POINT);
    doc->GetImage()->AddAtTail(dot);
    doc->GetImage()->DeleteAll(DELALL_EVERYTHING);
    SendMessageToApp(WM_SKETCH_DRAW_OBJECT, 0, 0xDEADBEEF);
    Settle();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(view->BackBuffer().pixel(100, 100), 0xFFFFFFFFu);
}

TEST_F(ThreadMessagesTest, QuitDeregistersTheLinkAndEndsTheLoopWithZero)
{
    ASSERT_TRUE(app->GetLinkClient()->IsLinkUp());
    QTimer::singleShot(0, [] { SendMessageToApp(WM_SKETCH_QUIT, 0, 0); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(app->GetLinkClient()->IsLinkUp());
    // The handheld heard the disconnection.
    const Bytes heard = pty.ReadFor(std::chrono::milliseconds(200));
    EXPECT_NE(std::find(heard.begin(), heard.end(), CLIP_DISCONNECT), heard.end());
}

}  // namespace
