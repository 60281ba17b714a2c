// Sending the drawing to the handheld over a pseudo-terminal that plays it: one burst drained as
// the handheld grants credit, only the objects that meet its window (of a stroke, each run of its
// segments that meet it, whole), the layer messages around them, the monochrome handheld's small
// coordinates, and a send whose walk fails.
#include "band_fixture.h"
#include "drawing_files_support.h"

#include "document/handheldsend.h"
#include "document/link_client.h"

#include <raziri/raziri_app.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

constexpr uint8_t kGrant = 64;

class DrawingSendTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        ZovTimings timings = ZovGetTimings();
        timings.creditWaitMs = 100;
        ZovSetTimings(timings);
        PlaceHandheldWindow();
        // What the start-up sent (the layer of the new drawing) is no send.
        pty.ReadFor(100ms, 20ms);
    }

    // The handheld's window: 640 x 640 drawing units at (1000, 1000), 160 x 160 handheld pixels.
    void PlaceHandheldWindow()
    {
        view->m_clientWindow.SetSize(640, 640, MapperBase::TRANSFORM_NONE, true);
        view->m_clientWindow.SetOffset(1000, 1000, MapperBase::TRANSFORM_NONE, true);
    }

    // The handheld says hello with its header; device 0x21 is a colour handheld, 0x22 monochrome.
    void StartSession(uint8_t device = 0x21)
    {
        pty.Write({CLIP_HEADER, 0x01, 0x0C, device, CLIP_FLOW_CONTROL, 0x01, 0x00, kGrant});
        ASSERT_TRUE(SpinUntil([&] { return doc->IsSessionActive(); }));
        // The greetings end with the session; what they sent is not part of any burst.
        Spin(2 * kAckPeriod);
        pty.ReadFor(100ms, 20ms);
    }

    // Sends with the handheld granting kGrant bytes whenever the line goes quiet; the chunks as
    // they arrived between grants.
    std::vector<Bytes> SendAndReceive(uint8_t mask)
    {
        return ReceiveWhile([&] { doc->SendToHandheld(mask); });
    }

    std::vector<Bytes> ReceiveWhile(const std::function<void()>& act)
    {
        std::vector<Bytes> chunks;
        std::atomic<bool> sent{false};
        std::thread handheld([&] {
            for (int quiet = 0; quiet < 10;) {
                Bytes chunk = pty.ReadFor(150ms, 30ms);
                if (chunk.empty()) {
                    quiet += sent ? 1 : 0;
                    continue;
                }
                quiet = 0;
                chunks.push_back(std::move(chunk));
                pty.Write({CLIP_FLOW_CONTROL, 0x01, 0x00, kGrant});
            }
        });
        act();
        sent = true;
        handheld.join();
        return chunks;
    }

    static Bytes Joined(const std::vector<Bytes>& chunks)
    {
        Bytes all;
        for (const Bytes& chunk : chunks)
            all.insert(all.end(), chunk.begin(), chunk.end());
        return all;
    }
};

TEST_F(DrawingSendTest, OneBurstOfTheMaskedLayersInTheWindowDrainedByCredit)
{
    StartSession();
    AddStroke({{1100, 1100}, {1140, 1180}}, 8, RGB(255, 0, 0));  // in the window
    AddStroke({{5000, 5000}, {5100, 5100}}, 8, RGB(255, 0, 0));  // far outside
    AddPicture(4, 4, {1200, 1100}, {40, 40});                    // in the window
    AddPicture(4, 4, {960, 1200}, {40, 40});                     // touches its left edge only

    ASSERT_EQ(doc->GetCurrentLayer(), LAYER_ALL);
    const std::vector<Bytes> chunks = SendAndReceive(LAYER_BACKGROUND);
    const Bytes burst = Joined(chunks);
    for (const Bytes& chunk : chunks)
        EXPECT_LE(chunk.size(), kGrant);

    // 08, the layer and the clear, the one picture in the window (at handheld pixel (50, 25)), the
    // current layer again, the end of the sending.
    ASSERT_GT(burst.size(), 20u);
    EXPECT_EQ(Bytes(burst.begin(), burst.begin() + 6),
              (Bytes{CLIP_START_FRAGMENT_TRACE, CLIP_SET_LAYER, LAYER_BACKGROUND, CLIP_CLEAR_SCREEN,
                     CLIP_START_FRAGMENT_TRACE, CLIP_VARIABLE_DATA}));
    EXPECT_EQ(Bytes(burst.begin() + 10, burst.begin() + 15), (Bytes{LDFKIND_DIB, 0x00, 50, 0x00, 25}));
    // Nothing follows the picture but the layer and the end.
    const std::size_t length = (std::size_t{burst[6]} << 24) | (burst[7] << 16) | (burst[8] << 8) | burst[9];
    EXPECT_EQ(burst.size(), 10 + length + 3);
    EXPECT_EQ(Bytes(burst.end() - 3, burst.end()), (Bytes{CLIP_SET_LAYER, LAYER_ALL, CLIP_END_OF_SENDING}));
    EXPECT_TRUE(doc->IsSessionActive());

    // The snapshot covers the window in handheld pixels.
    ASSERT_NE(doc->GetSnapshot(), nullptr);
    EXPECT_TRUE(doc->GetSnapshot()->IsValid());
    EXPECT_EQ(doc->GetSnapshot()->Bitmap().size(), QSize(160, 160));
}

TEST_F(DrawingSendTest, TheCurrentLayerIsNotAnnouncedTwiceAndAnOpenStrokeIsClosed)
{
    StartSession();
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    // A stroke still being drawn.
    CLinkedPoint* first = CreateSketchPoint(8, nullptr);
    first->SetPosition(Point_t(1100, 1100));
    first->SetColor(RGB(255, 0, 0));
    first->SetGroup(OBJGROUP_POINT);
    doc->GetImage()->AddAtTail(first);
    CLinkedPoint* second = CreateSketchPoint(8, first);
    second->SetPosition(Point_t(1140, 1180));
    second->SetColor(RGB(255, 0, 0));
    second->SetGroup(OBJGROUP_POINT);
    doc->GetImage()->AddAtTail(second);

    // The view asks for its sends through the installed sender.
    const Bytes burst = Joined(ReceiveWhile([&] { SendToHandheld(*doc, LAYER_FOREGROUND); }));
    // Handheld pixels (25, 25) and (35, 45) at a quarter of the width.
    // clang-format off
    const Bytes expected = {CLIP_START_FRAGMENT_TRACE, CLIP_SET_LAYER, LAYER_FOREGROUND, CLIP_CLEAR_SCREEN,
                            CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x02,
                            CLIP_COORD_POINT, 0x00, 25, 0x00, 25, 0xFF, 0x00, 0x00,
                            CLIP_COORD_POINT, 0x00, 35, 0x00, 45, 0xFF, 0x00, 0x00,
                            CLIP_END_FRAGMENT_TRACE, CLIP_END_OF_SENDING};
    // clang-format on
    EXPECT_EQ(burst, expected);
    EXPECT_EQ(doc->GetImage()->GetForeground()->GetOpenStroke(), nullptr);
}

// A monochrome handheld takes no coordinate beyond its 160 pixels: a line through its window that
// begins and ends outside goes as the part of it on the handheld's screen.
TEST_F(DrawingSendTest, AMonochromeHandheldGetsOneByteCoordinatesUpToItsScreensEdges)
{
    StartSession(0x22);
    struct Case {
        const char* name;
        std::vector<Point_t> stroke;
        Bytes points;
    };
    const Case cases[] = {
        {"inside", {{1100, 1100}, {1140, 1180}}, {CLIP_TINY_POINT, 25, 25, 0x01, CLIP_TINY_POINT, 35, 45, 0x01}},
        {"through", {{600, 1200}, {2000, 1200}}, {CLIP_TINY_POINT, 0, 50, 0x01, CLIP_TINY_POINT, 159, 50, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->GetImage()->DeleteAll(0);
        AddStroke(c.stroke, 4, RGB(0, 0, 0));
        const Bytes burst = Joined(SendAndReceive(LAYER_ALL));
        const Bytes expected = Concat({{CLIP_START_FRAGMENT_TRACE, CLIP_SET_LAYER, LAYER_ALL, CLIP_CLEAR_SCREEN,
                                        CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x01},
                                       c.points,
                                       {CLIP_END_FRAGMENT_TRACE, CLIP_END_OF_SENDING}});
        EXPECT_EQ(burst, expected);
    }
}

TEST_F(DrawingSendTest, ASendWhoseWalkFailsEndsTheSessionAndDropsTheBurst)
{
    StartSession();
    AddStroke({{1100, 1100}, {1140, 1180}}, 8, RGB(255, 0, 0));
    AddPicture(4, 4, {1200, 1100}, {40, 40});
    // Without the toolkit's window the picture cannot be converted: its send fails.
    CRaziriApp::InitialiseRaziri(nullptr);
    const std::vector<Bytes> chunks = SendAndReceive(LAYER_ALL);
    CRaziriApp::InitialiseRaziri(app->GetMainFrame());
    EXPECT_TRUE(chunks.empty());
    EXPECT_FALSE(doc->IsSessionActive());
}

TEST_F(DrawingSendTest, APictureWithNoWholePixelInTheWindowLetsTheStrokesGo)
{
    StartSession();
    // One drawing unit of the picture lies in the window: no whole pixel of it for a colour
    // handheld (ten units per picture pixel across), fewer pixels than fill a byte of a monochrome
    // handheld's rows (one column of five).
    AddPicture(4, 4, {1639, 1200}, {40, 20});
    AddStroke({{1100, 1100}, {1140, 1180}}, 8, RGB(255, 0, 0));
    for (const uint8_t device : {0x21, 0x22}) {
        SCOPED_TRACE(static_cast<int>(device));
        if (device != 0x21)
            StartSession(device);
        // As for the handheld's refresh: the whole drawing in its window.
        const Bytes burst = Joined(SendAndReceive(LAYER_ALL));
        ASSERT_GE(burst.size(), 8u);
        EXPECT_EQ(Bytes(burst.begin(), burst.begin() + 7),
                  (Bytes{CLIP_START_FRAGMENT_TRACE, CLIP_SET_LAYER, LAYER_ALL, CLIP_CLEAR_SCREEN,
                         CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x02}));
        EXPECT_EQ(Count(burst, CLIP_VARIABLE_DATA), 0);
        EXPECT_EQ(burst.back(), CLIP_END_OF_SENDING);
        EXPECT_TRUE(doc->IsSessionActive());
    }
}

TEST_F(DrawingSendTest, NothingIsSentWithoutASessionOrAView)
{
    AddStroke({{1100, 1100}, {1140, 1180}}, 8, RGB(255, 0, 0));
    EXPECT_EQ(WithoutAcks(Joined(SendAndReceive(LAYER_ALL))), Bytes{});
    StartSession();
    doc->RemoveView(view);
    EXPECT_EQ(Joined(SendAndReceive(LAYER_ALL)), Bytes{});
    doc->AddView(view);
    EXPECT_EQ(doc->GetSnapshot(), nullptr);
}

TEST_F(DrawingSendTest, AnOpenedDrawingGoesToAHandheldWhoseScreenIsKnown)
{
    AddStroke({{1100, 1100}, {1140, 1180}}, 8, RGB(255, 0, 0));
    const QString path = Path(QStringLiteral("sent.ldf"));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    ASSERT_TRUE(doc->OnNewDocument());
    PlaceHandheldWindow();

    StartSession();
    pty.Write({CLIP_SCREEN_SIZE, 0x00, 0xA0, 0x00, 0xA0});
    ASSERT_TRUE(SpinUntil([&] { return app->GetLinkClient()->IsScreenKnown(); }));
    Spin(100ms);  // the program fits the window to the new screen first
    view->ZoomClientWindow({640, 640}, 160);
    PlaceHandheldWindow();
    pty.ReadFor(100ms, 20ms);

    bool opened = false;
    const Bytes wire = Joined(ReceiveWhile([&] { opened = doc->OnOpenDocument(path); }));
    ASSERT_TRUE(opened);
    // The open tells the handheld all layers are meant, then sends the drawing.
    // clang-format off
    const Bytes expected = {CLIP_SET_LAYER, LAYER_ALL, CLIP_START_FRAGMENT_TRACE, CLIP_SET_LAYER, LAYER_ALL,
                            CLIP_CLEAR_SCREEN, CLIP_START_FRAGMENT_TRACE, CLIP_SET_LINE_WIDTH, 0x02,
                            CLIP_COORD_POINT, 0x00, 25, 0x00, 25, 0xFF, 0x00, 0x00,
                            CLIP_COORD_POINT, 0x00, 35, 0x00, 45, 0xFF, 0x00, 0x00,
                            CLIP_END_FRAGMENT_TRACE, CLIP_END_OF_SENDING};
    // clang-format on
    EXPECT_EQ(wire, expected);
}

// Whether the segment a-b, drawn with a pen of half width h, has a point within h of the closed
// rectangle r (the clip of the segment against r grown by h is not empty).
bool MeetsGrown(Point_t a, Point_t b, int h, const Rect_t& r)
{
    double t0 = 0, t1 = 1;
    const double d[2] = {double(b.x) - a.x, double(b.y) - a.y};
    const double from[2] = {double(a.x), double(a.y)};
    const double lo[2] = {double(r.left) - h, double(r.top) - h}, hi[2] = {double(r.right) + h, double(r.bottom) + h};
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis])
                return false;
            continue;
        }
        double u0 = (lo[axis] - from[axis]) / d[axis], u1 = (hi[axis] - from[axis]) / d[axis];
        if (u0 > u1)
            std::swap(u0, u1);
        t0 = std::max(t0, u0);
        t1 = std::min(t1, u1);
    }
    return t0 <= t1;
}

// A handheld whose window is each band of the fixture gets every segment that meets its window
// whole, each run of such segments as a fragment of its own with its line width, the point where
// the run begins first, and nothing else: its points are the vertices in handheld pixels (a
// quarter of the drawing units from the window's corner, truncated).
TEST_F(DrawingSendTest, EachRunOfSegmentsThatMeetTheWindowGoesWholeWithItsWidth)
{
    using namespace band_fixture;
    StartSession();
    AddTo(*doc->GetImage());
    for (const Band& band : Bands()) {
        SCOPED_TRACE(band.name);
        const Rect_t& w = band.rect;
        view->m_clientWindow.SetSize(w.Width(), w.Height(), MapperBase::TRANSFORM_NONE, true);
        view->m_clientWindow.SetOffset(w.left, w.top, MapperBase::TRANSFORM_NONE, true);
        const auto pixel = [&](Point_t p) { return Point_t((p.x - w.left) / 4, (p.y - w.top) / 4); };

        std::vector<Fragment> expected;
        for (const Stroke& stroke : Strokes()) {
            const auto meets = [&](std::size_t i) {  // the segment that ends at vertex i
                const std::size_t from = stroke.points.size() == 1 ? 0 : i - 1;
                return MeetsGrown(stroke.points[from], stroke.points[i], HalfPenWidth(stroke.width), w);
            };
            bool open = false;
            for (std::size_t i = stroke.points.size() == 1 ? 0 : 1; i < stroke.points.size(); ++i) {
                if (!meets(i)) {
                    open = false;
                    continue;
                }
                if (!open) {
                    expected.push_back({std::max(1, stroke.width / 4), {}, {}});
                    if (stroke.points.size() > 1) {
                        expected.back().points.push_back(pixel(stroke.points[i - 1]));
                        expected.back().colours.push_back(stroke.colour);
                    }
                    open = true;
                }
                expected.back().points.push_back(pixel(stroke.points[i]));
                expected.back().colours.push_back(stroke.colour);
            }
        }

        const Bytes burst = Joined(SendAndReceive(LAYER_ALL));
        ASSERT_GE(burst.size(), 4u);
        ASSERT_EQ(burst.front(), CLIP_START_FRAGMENT_TRACE) << "the sending's start";
        bool readable = false;
        const std::vector<Fragment> sent = Fragments(Bytes(burst.begin() + 1, burst.end()), &readable);
        EXPECT_TRUE(readable);
        ASSERT_EQ(sent.size(), expected.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sent[i].width, expected[i].width);
            EXPECT_EQ(sent[i].points, expected[i].points);
            EXPECT_EQ(sent[i].colours, expected[i].colours);
        }
        EXPECT_TRUE(doc->IsSessionActive());
    }
}

}  // namespace
