// The reply sink with a pseudo-terminal pair playing the handheld: strokes mapped into the drawing
// and shown in the view's back buffer, replays with a load offset, the handheld's drags, steps,
// zooms and page moves, a clear followed by points, and the moves that come before the handheld
// has told its screen size.
#include "program_on_pty.h"
#include "view/dragoutline.h"

#include <raziri/layer.h>
#include <raziri/sketch_object.h>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace handheld;

namespace {

struct Seen {
    Point_t at;
    int width;
};

// The foreground's points, oldest first.
std::vector<Seen> Points(CSketchDoc& doc)
{
    std::vector<Seen> seen;
    TellgardImage* layer = doc.GetImage()->GetForeground();
    for (auto it = layer->GetFirstObject(); it != layer->GetObjectsEnd(); ++it)
        seen.push_back({(*it)->GetPosition(), (*it)->GetWidth()});
    return seen;
}

using SketchReplyTest = ProgramOnPty;

TEST_F(SketchReplyTest, AStrokeLandsInTheHandheldsWindowAndInTheBackBuffer)
{
    StartSession();
    view->m_clientWindow.SetOffset(1000, 500, MapperBase::TRANSFORM_NONE, true);
    view->SetClientScale(4.0f);
    Handheld(Concat({kStartTrace, Width(2), Point(10, 20)}));
    const std::vector<Seen> points = Points(*doc);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].at, Point_t(1040, 580));
    EXPECT_EQ(points[0].width, 8);
    EXPECT_EQ(pty.ReadExactly(1), (Bytes{CLIP_ACK}));  // the stroke's start is acknowledged
    // Drawn at (1040, 580) / 4 with a pen of 8 / 4 pixels.
    EXPECT_EQ(view->BackBuffer().pixel(260, 145), 0xFF000000u);
    EXPECT_EQ(view->BackBuffer().pixel(250, 145), 0xFFFFFFFFu);
}

TEST_F(SketchReplyTest, AWidePenIsClampedToAByte)
{
    StartSession();
    view->SetClientScale(4.0f);
    Handheld(Concat({kStartTrace, Width(64), Point(10, 20)}));
    ASSERT_EQ(Points(*doc).size(), 1u);
    EXPECT_EQ(Points(*doc)[0].width, 255);
}

TEST_F(SketchReplyTest, AReplayedPointKeepsItsPlaceAndGetsTheLoadOffset)
{
    StartSession();
    view->m_clientWindow.SetOffset(1000, 500, MapperBase::TRANSFORM_NONE, true);
    CMemFile file(Concat({kHeader, kStartTrace, Width(2), Point(10, 20), kEndTrace}));
    CSketchReply::Instance().SetLoadOffset(100, 0);
    EXPECT_EQ(app->GetLinkClient()->LoadFile(&file), LDFLOAD_OK);
    CSketchReply::Instance().ClearLoadOffset();
    const std::vector<Seen> points = Points(*doc);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].at, Point_t(110, 20));
    EXPECT_EQ(points[0].width, 2);
    // The replay refreshes the view once it is over; its point is then in the buffer.
    EXPECT_EQ(view->BackBuffer().pixel(27, 5), 0xFF000000u);
}

TEST_F(SketchReplyTest, AClearFollowedByPointsKeepsThePoints)
{
    StartSession();
    Handheld(Concat({kStartTrace, Point(10, 20), Point(12, 22), kEndTrace}));
    ASSERT_EQ(Points(*doc).size(), 2u);
    Handheld(Concat({kClear, kStartTrace, Point(30, 40), Point(32, 42), kEndTrace}));
    // The first stroke is cleared (kept for undo), the second one is live.
    Rect_t bounds;
    doc->GetBounds(&bounds);
    Point_t first(30, 40);
    view->TransformPoint(first, VIEWMAP_HANDHELD_TO_DRAWING);
    EXPECT_LE(bounds.left, first.x);
    EXPECT_GT(bounds.right, first.x);
    Point_t cleared(10, 20);
    view->TransformPoint(cleared, VIEWMAP_HANDHELD_TO_DRAWING);
    EXPECT_GT(bounds.left, cleared.x);
    EXPECT_THAT(sends, ::testing::Contains(LAYER_ALL));  // the clear sends the drawing back
}

TEST_F(SketchReplyTest, ADragMovesTheOutlineThenTheWindowAtTheRefresh)
{
    StartSession(160, 160);
    view->SizeClientWindow(1280, 1280);  // 320 screen pixels for 160 handheld pixels
    view->SetClientScale(8.0f);
    const Rect_t before = ClientWindow();
    Rect_t start = before;
    view->TransformRect(start, VIEWMAP_DRAWING_TO_SCREEN);
    const QPoint origin = view->viewport()->mapToGlobal(QPoint(0, 0));
    start.OffsetRect(Point_t(origin.x(), origin.y()));

    Handheld(WindowMessage(CLIENTWND_DRAG, 10, 0));
    EXPECT_EQ(pty.ReadExactly(1), (Bytes{CLIP_ACK}));
    ASSERT_EQ(CDragOutline::ShownOutlines().size(), 1u);
    EXPECT_EQ(CDragOutline::ShownOutlines()[0].left, start.left + 20);
    Handheld(WindowMessage(CLIENTWND_DRAG, 10, 0));
    EXPECT_EQ(pty.ReadExactly(1), (Bytes{CLIP_ACK}));
    ASSERT_EQ(CDragOutline::ShownOutlines().size(), 1u);
    EXPECT_EQ(CDragOutline::ShownOutlines()[0].left, start.left + 40);
    EXPECT_EQ(ClientWindow().left, before.left);  // the window waits for the refresh
    EXPECT_THAT(sends, IsEmpty());

    Handheld(Command(HHCMD_REFRESH));
    EXPECT_THAT(CDragOutline::ShownOutlines(), IsEmpty());
    EXPECT_EQ(ClientWindow().left, before.left + 160);
    EXPECT_EQ(ClientWindow().top, before.top);
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
    EXPECT_FALSE(CSketchReply::Instance().IsDragPending());
}

TEST_F(SketchReplyTest, ADragThatTheHandheldLeavesUnconfirmedLeavesNoOutline)
{
    StartSession(160, 160);
    Handheld(WindowMessage(CLIENTWND_DRAG, 10, 0));
    ASSERT_EQ(CDragOutline::ShownOutlines().size(), 1u);
    Handheld({CLIP_DISCONNECT});
    EXPECT_THAT(CDragOutline::ShownOutlines(), IsEmpty());
    EXPECT_FALSE(CSketchReply::Instance().IsDragPending());
}

TEST_F(SketchReplyTest, StepsMoveByHalfAWindow)
{
    StartSession();
    view->SizeClientWindow(640, 640);
    const Rect_t before = ClientWindow();
    Handheld(WindowMessage(CLIENTWND_STEP, 0, 0));
    EXPECT_EQ(ClientWindow().left, before.left);
    EXPECT_THAT(sends, IsEmpty());
    Handheld(WindowMessage(CLIENTWND_STEP, 1, 0));
    EXPECT_EQ(ClientWindow().left, before.left + 320);
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL));
    Handheld(Command(HHCMD_REFRESH));  // no drag: only a send
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL, LAYER_ALL));
}

TEST_F(SketchReplyTest, ZoomSteps)
{
    StartSession(160, 160);
    Handheld(WindowMessage(CLIENTWND_ZOOM_FIXED, 0, 0));
    Rect_t size;
    view->GetClientSize(&size);
    EXPECT_EQ(size.Width(), 640);  // one handheld pixel per screen pixel
    EXPECT_FLOAT_EQ(view->GetClientScale(), 4.0f);
    // The series climbs from one-to-one (640) towards the fitting size (3192) by 638.
    Handheld(WindowMessage(CLIENTWND_ZOOM_STEP, 1, 0));
    view->GetClientSize(&size);
    EXPECT_EQ(size.Width(), 1278);
    Handheld(WindowMessage(CLIENTWND_ZOOM_STEP, 1, 0));
    view->GetClientSize(&size);
    EXPECT_EQ(size.Width(), 1916);
    Handheld(WindowMessage(CLIENTWND_ZOOM_STEP, -1, 0));
    view->GetClientSize(&size);
    EXPECT_EQ(size.Width(), 1278);
    EXPECT_FLOAT_EQ(view->GetClientScale(), 1278.0f / 160.0f);
    EXPECT_EQ(sends.size(), 4u);
}

TEST_F(SketchReplyTest, MovesBeforeTheScreenSizeAreIgnoredButStillSend)
{
    StartSession();
    Handheld(ScreenSize(0, 0));
    sends.clear();
    const Rect_t before = ClientWindow();
    Handheld(WindowMessage(CLIENTWND_ZOOM_STEP, 1, 0));
    Handheld(WindowMessage(CLIENTWND_ZOOM_FIXED, 1, 0));
    Handheld(WindowMessage(CLIENTWND_DRAG, 10, 10));
    EXPECT_EQ(ClientWindow().left, before.left);
    EXPECT_EQ(ClientWindow().Width(), before.Width());
    EXPECT_THAT(CDragOutline::ShownOutlines(), IsEmpty());
    EXPECT_THAT(sends, ElementsAre(LAYER_ALL, LAYER_ALL));
}

TEST_F(SketchReplyTest, PageMovesNeverScrollToANegativeOffset)
{
    StartSession();
    Handheld(Command(HHCMD_PAGE_LEFT));
    Handheld(Command(HHCMD_PAGE_UP));
    Point_t offset;
    view->GetViewOffset(&offset);
    EXPECT_EQ(offset, Point_t(0, 0));
    Handheld(Command(HHCMD_PAGE_RIGHT));
    view->GetViewOffset(&offset);
    EXPECT_EQ(offset, Point_t(4 * 785, 0));

    // A client wider than the drawing space stays at 0.
    SetClientSize(3400, 2600);
    Handheld(Command(HHCMD_PAGE_LEFT));
    view->GetViewOffset(&offset);
    EXPECT_EQ(offset, Point_t(0, 0));
}

}  // namespace
