// Cut, copy and paste in the running program, on the offscreen platform's real clipboard and with
// real mouse events: copy then paste round trips of the drawing format and of bitmaps, placing a
// pasted selection where it was dropped, the cut with its send to the handheld, a cut band pasted
// back whole and elsewhere, and malformed clipboard payloads refused with a message.
#include "band_fixture.h"
#include "mouse_events.h"
#include "program_on_pty.h"
#include "stroke_fixture.h"

#include "app/prompt.h"
#include "clipboard/clipboarddata.h"
#include "clipboard/clipboardedits.h"

#include <raziri/layer.h>
#include <raziri/sketch_dib.h>
#include <raziri/sketch_object.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

class ViewClipboard : public ProgramOnPty {
protected:
    void SetUp() override
    {
        ProgramOnPty::SetUp();
        clipboard = QGuiApplication::clipboard();
        clipboard->clear();
    }

    void TearDown() override
    {
        clipboard->clear();
        ProgramOnPty::TearDown();
    }

    QWidget* Surface() const { return view->viewport(); }
    bool Run(int id) { return app->GetMainFrame()->Router().Execute(id); }
    bool Enabled(int id) { return app->GetMainFrame()->Router().Update(id).Enabled(); }

    void Band(QPoint from, QPoint to)
    {
        mouse::Drag(Surface(), from, to);
        ASSERT_TRUE(view->HasSelection());
    }

    // Grabs the floating selection at from and drops it with its outline moved to to.
    void DropFloating(QPoint from, QPoint to)
    {
        mouse::Move(Surface(), from, Qt::NoButton);
        mouse::Press(Surface(), from);
        mouse::Move(Surface(), to);
        mouse::Release(Surface(), to);
        Settle();
    }

    // A stroke of width 4 from a to b (drawing units) in the foreground.
    void AddStroke(Point_t a, Point_t b, COLORREF colour = RGB(0, 0, 0))
    {
        ::AddStroke(*doc->GetImage(), {a, b}, 4, colour);
    }

    // A w x h red picture covering area, in the background.
    void AddPicture(const Rect_t& area, int w = 8, int h = 8)
    {
        QImage red(w, h, QImage::Format_RGB32);
        red.fill(Qt::red);
        CSketchDIB* picture = CreateSketchDIB(ImageToPackedDIB(red, 24).release(), nullptr, true);
        picture->SetGroup(OBJGROUP_BITMAP);
        picture->SetPosition(area.TopLeft());
        picture->SetSize(SIZE{area.Width(), area.Height()});
        doc->GetImage()->AddAtTail(picture);
    }

    // The primitives of a layer (a stroke counts its points).
    static size_t Count(TellgardImage* layer)
    {
        return static_cast<size_t>(std::distance(layer->GetFirstObject(), layer->GetObjectsEnd()));
    }
    size_t Background() const { return Count(doc->GetImage()->GetBackground()); }
    size_t Foreground() const { return Count(doc->GetImage()->GetForeground()); }

    // What the clipboard holds in a format; empty when it holds nothing.
    QByteArray Held(const char* format) const
    {
        const QMimeData* data = clipboard->mimeData();
        return data ? data->data(QString::fromLatin1(format)) : QByteArray();
    }
    QByteArray Recording() const { return Held(kLdfClipboardFormat); }
    QImage Bitmap() const
    {
        QString error;
        const DIBPtr dib = BmpFileToDIB(Held(kBitmapMimeType), &error);
        return DIBToImage(dib.get()).convertToFormat(QImage::Format_RGB32);
    }

    void EmptyTheDrawing() { doc->GetImage()->DeleteAll(0); }

    static QImage WhiteLike(const QImage& image)
    {
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        return white;
    }

    // The clipboard holds payload in format, as another program would put it there.
    void Offer(const char* format, const QByteArray& payload)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(QString::fromLatin1(format), payload);
        clipboard->setMimeData(data.release());
    }

    QClipboard* clipboard = nullptr;
};

TEST_F(ViewClipboard, CopyGivesTheSameDataWhicheverWayTheBandWasDrawnAndClearsTheBand)
{
    // The view at (0, 0): screen (100, 100)-(200, 150) is drawing (400, 400)-(800, 600).
    AddStroke(Point_t(300, 500), Point_t(900, 500));
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
    Band({100, 100}, {200, 150});
    EXPECT_TRUE(Enabled(ID_EDIT_COPY));
    EXPECT_TRUE(Enabled(ID_EDIT_CUT));
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    EXPECT_FALSE(view->HasSelection());
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
    EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
    const QByteArray recording = Recording();
    const QImage bitmap = Bitmap();
    ASSERT_FALSE(recording.isEmpty());
    EXPECT_EQ(recording.left(6), QByteArray("\x16\x01\x0C\x21\x1A\x02", 6));
    // The band's border is not copied: 100 x 50 less a pixel on each side, white but for the stroke.
    ASSERT_EQ(bitmap.size(), QSize(98, 48));
    EXPECT_EQ(bitmap.pixel(50, 24) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(bitmap.pixel(50, 5) & 0xFFFFFF, 0xFFFFFFu);

    clipboard->clear();
    Band({200, 150}, {100, 100});
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    EXPECT_EQ(Recording(), recording);
    EXPECT_EQ(Bitmap(), bitmap);
}

TEST_F(ViewClipboard, CopyRecordsTheCurrentLayerOnlyAndPasteRestoresThatLayer)
{
    AddStroke(Point_t(300, 500), Point_t(900, 500));
    AddPicture(Rect_t(400, 400, 800, 600));
    struct Case {
        uint8_t layer;
        size_t background, foreground;
    };
    // The stroke crosses the band: its piece inside, two points, is pasted.
    for (const Case c : {Case{LAYER_BACKGROUND, 1, 0}, Case{LAYER_FOREGROUND, 0, 2}, Case{LAYER_ALL, 1, 2}}) {
        doc->SetCurrentLayer(c.layer);
        Band({90, 90}, {210, 160});
        ASSERT_TRUE(Run(ID_EDIT_COPY));
        const size_t background = Background(), foreground = Foreground();
        doc->SetCurrentLayer(c.layer == LAYER_FOREGROUND ? LAYER_BACKGROUND : LAYER_FOREGROUND);
        ASSERT_TRUE(Run(ID_EDIT_PASTE));
        EXPECT_EQ(doc->GetCurrentLayer(), c.layer) << "the recorded layer is current again";
        DropFloating({2, 2}, {300, 300});
        EXPECT_EQ(Background() - background, c.background) << int(c.layer);
        EXPECT_EQ(Foreground() - foreground, c.foreground) << int(c.layer);
    }
}

TEST_F(ViewClipboard, APastedRecordingNamingNoLayerKeepsTheCurrentLayerAndPlacesItsObjects)
{
    AddStroke(Point_t(300, 500), Point_t(900, 500));
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    Band({90, 90}, {210, 160});
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    QByteArray recording = Recording();
    ASSERT_EQ(recording.mid(4, 2), QByteArray("\x1A\x02", 2));
    for (const char layer : {'\x00', '\x07'}) {
        SCOPED_TRACE(int(layer));
        recording[5] = layer;
        Offer(kLdfClipboardFormat, recording);
        doc->SetCurrentLayer(LAYER_ALL);
        const size_t before = Foreground();
        ASSERT_TRUE(Run(ID_EDIT_PASTE));
        EXPECT_EQ(doc->GetCurrentLayer(), LAYER_ALL);
        DropFloating({2, 2}, {300, 300});
        EXPECT_GT(Foreground(), before) << "what was pasted is in the drawing";
        // Later copies still find what the band meets.
        Band({90, 90}, {210, 160});
        ASSERT_TRUE(Run(ID_EDIT_COPY));
        EXPECT_GT(Recording().size(), 6);
    }
}

TEST_F(ViewClipboard, APastedDrawingOutlinesAtTheTopLeftAndLandsWhereItWasDropped)
{
    // A red stroke from (1000, 2000) to (1400, 2400): its parts inside the band are recorded from (0, 0).
    AddStroke(Point_t(1000, 2000), Point_t(1400, 2400), RGB(255, 0, 0));
    view->ScrollTo(800, 1800, true);
    Settle();
    Band({20, 20}, {200, 200});  // drawing (880, 1880)-(1600, 2600)
    ASSERT_TRUE(Run(ID_EDIT_COPY));

    // Pasted while the view shows another part of the drawing.
    view->ScrollTo(4000, 4000, true);
    Settle();
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    // The outline starts at the view's top-left corner, as large on the screen as the objects
    // (about 100 pixels: 400 drawing units and the pen): its dashes mark row 0 up to there only.
    Settle();
    const QImage outline = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto marked = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += (outline.pixel(x, 0) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    EXPECT_GT(marked(0, 100), 10);
    EXPECT_EQ(marked(106, 400), 0);
    const size_t before = Foreground();
    // A second paste while the selection floats does nothing.
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    EXPECT_EQ(Foreground(), before);

    // Dropped with its top-left at screen (100, 50): drawing (4400, 4200).
    DropFloating({1, 1}, {101, 51});
    ASSERT_GT(Foreground(), before);
    Rect_t bounds;
    doc->GetImage()->GetBounds(&bounds);
    EXPECT_GE(bounds.right, 4400 + 400);
    EXPECT_GE(bounds.bottom, 4200 + 400);
    const QImage& shown = view->BackBuffer();
    EXPECT_EQ(shown.pixel(100 + 50, 50 + 50) & 0xFFFFFF, 0xFF0000u) << "the pasted stroke shows where it was dropped";
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ViewClipboard, APastedBitmapIsPlacedAtTheViewsZoomInAScrolledView)
{
    QImage blue(100, 100, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    Offer(kBitmapMimeType, DIBToBmpFile(ImageToPackedDIB(blue, 24).get()));
    EXPECT_TRUE(Enabled(ID_EDIT_PASTE));

    view->ScrollTo(2000, 1000, true);
    Settle();
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    DropFloating({10, 10}, {40, 50});  // top-left to screen (30, 40)
    ASSERT_EQ(Background(), 1u);
    Rect_t bounds;
    doc->GetImage()->GetBounds(&bounds);
    const Rect_t expected(2120, 1160, 2520, 1560);
    EXPECT_TRUE(bounds.EqualRect(&expected))
        << bounds.left << "," << bounds.top << "," << bounds.right << "," << bounds.bottom;
}

TEST_F(ViewClipboard, AFloatingPasteShowsItsContentWhereverItIsDragged)
{
    // What the screen shows, the floating selection included.
    const auto screen = [this] {
        Settle();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto colourAt = [](const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };

    // A bitmap: the picture itself, at the view's top-left and then wherever the mouse takes it.
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    Offer(kBitmapMimeType, DIBToBmpFile(ImageToPackedDIB(green, 24).get()));
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    EXPECT_EQ(colourAt(screen(), 20, 15), 0x00FF00u);
    mouse::Move(Surface(), {10, 10}, Qt::NoButton);
    mouse::Press(Surface(), {10, 10});
    mouse::Move(Surface(), {210, 110});
    QImage shown = screen();
    EXPECT_EQ(colourAt(shown, 220, 115), 0x00FF00u);
    EXPECT_EQ(colourAt(shown, 20, 15), 0xFFFFFFu) << "nothing is left behind";
    EXPECT_EQ(Background(), 0u) << "the drawing changes only when the selection is dropped";
    mouse::Release(Surface(), {210, 110});
    Settle();
    EXPECT_EQ(Background(), 1u);

    // A recording: its strokes, here a red diagonal some 100 pixels long.
    EmptyTheDrawing();
    AddStroke(Point_t(400, 400), Point_t(800, 800), RGB(255, 0, 0));
    Band({90, 90}, {210, 210});
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    EmptyTheDrawing();
    doc->UpdateViews(false, true, false);
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    const auto redIn = [&](const QImage& image, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += colourAt(image, x, y) == 0xFF0000u;
        return n;
    };
    const QRect first(2, 2, 96, 96);
    const QRect moved = first.translated(150, 200);
    shown = screen();
    EXPECT_GT(redIn(shown, first), 80);
    mouse::Move(Surface(), {50, 50}, Qt::NoButton);
    mouse::Press(Surface(), {50, 50});
    mouse::Move(Surface(), {200, 250});
    shown = screen();
    EXPECT_GT(redIn(shown, moved), 80);
    EXPECT_EQ(redIn(shown, first), 0);
    mouse::Release(Surface(), {200, 250});
}

TEST_F(ViewClipboard, CopyDiscardsAFloatingSelectionAndTheRightButtonThrowsOneAway)
{
    AddStroke(Point_t(300, 500), Point_t(900, 500));
    Band({100, 100}, {200, 150});
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    Band({100, 100}, {200, 150});
    ASSERT_TRUE(Run(ID_EDIT_COPY));   // the floating selection goes first
    ASSERT_TRUE(Run(ID_EDIT_PASTE));  // so a new one can be made
    mouse::Press(Surface(), {5, 5}, Qt::RightButton);
    const size_t before = Foreground();
    view->PlaceFloatingSelection();  // nothing floats any more: nothing to place
    EXPECT_EQ(Foreground(), before);
}

TEST_F(ViewClipboard, CutCopiesThenCutsTheCurrentLayerAndUpdatesTheHandheldWhenItShowsTheArea)
{
    StartSession();
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    Rect_t window = ClientWindow();
    view->TransformRect(window, VIEWMAP_DRAWING_TO_SCREEN);
    // A stroke across the handheld's window, and a band (started outside the window, where a press
    // would move the window) around the window's middle part.
    const int y = (window.top + window.bottom) / 2;
    Point_t from(window.left - 60, y), to(window.right + 60, y);
    view->TransformPoint(from, VIEWMAP_SCREEN_TO_DRAWING);
    view->TransformPoint(to, VIEWMAP_SCREEN_TO_DRAWING);
    AddStroke(from, to);
    view->InvalidateView();
    Settle();
    Band({window.right + 30, window.bottom + 30}, {window.left - 30, window.top - 30});
    sends.clear();
    ASSERT_TRUE(Run(ID_EDIT_CUT));
    EXPECT_FALSE(Recording().isEmpty()) << "copied first";
    EXPECT_EQ(sends, std::vector<unsigned>{LAYER_FOREGROUND});
    EXPECT_TRUE(doc->IsModified());
    Settle();
    const QImage& shown = view->BackBuffer();
    EXPECT_EQ(shown.pixel((window.left + window.right) / 2, y) & 0xFFFFFF, 0xFFFFFFu) << "cut inside";
    EXPECT_EQ(shown.pixel(window.left - 50, y) & 0xFFFFFF, 0x000000u) << "kept left of the band";
    EXPECT_EQ(shown.pixel(window.right + 50, y) & 0xFFFFFF, 0x000000u) << "kept right of the band";

    // A cut far from the handheld's window does not send.
    Band({5, 5}, {60, 60});
    sends.clear();
    ASSERT_TRUE(Run(ID_EDIT_CUT));
    EXPECT_TRUE(sends.empty());
}

TEST_F(ViewClipboard, ACutWhoseCopyFailsCutsNothing)
{
    // A band too thin to leave a bitmap inside its border: nothing can be copied.
    AddStroke(Point_t(300, 500), Point_t(900, 500));
    const size_t before = Foreground();
    Band({100, 100}, {102, 150});
    ASSERT_TRUE(Run(ID_EDIT_CUT));
    EXPECT_EQ(Foreground(), before);
    EXPECT_TRUE(view->HasSelection()) << "the band stays";
    EXPECT_TRUE(Recording().isEmpty());
}

TEST_F(ViewClipboard, MalformedPayloadsArePastedAsNothingWithAMessage)
{
    struct Case {
        const char* name;
        const char* format;
        QByteArray payload;
    };
    const QByteArray header("\x16\x01\x0C\x21", 4);
    const Case cases[] = {
        {"a recording without a header", kLdfClipboardFormat, QByteArray("\x04\x00\x10\x00\x10\x00\x00\x00", 8)},
        {"a recording with an unknown message", kLdfClipboardFormat, header + QByteArray("\xEE\xEE\xEE", 3)},
        {"a picture message longer than anything", kLdfClipboardFormat,
         header + QByteArray("\x18\xFF\xFF\xFF\xFF\x03", 6)},
        {"a picture message with a broken picture", kLdfClipboardFormat,
         header + QByteArray("\x18\x00\x00\x00\x0C\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 18)},
        {"a last message cut short", kLdfClipboardFormat, header + QByteArray("\x18\x00\x00\x00\x30\x03\x00", 7)},
        {"a bmp that is not one", kBitmapMimeType, QByteArray("BM\x00\x00", 4)},
        {"a bmp with a picture too large", kBitmapMimeType,
         QByteArray("BM\x00\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"
                    "\x28\x00\x00\x00\xFF\x7F\x00\x00\xFF\x7F\x00\x00\x01\x00\x18\x00",
                    30) +
             QByteArray(24, '\0')},
    };
    for (const Case& c : cases) {
        ScriptedPrompt prompt;
        ScopedPrompt installed(prompt);
        Offer(c.format, c.payload);
        Run(ID_EDIT_PASTE);
        EXPECT_EQ(prompt.AskedSoFar().size(), 1u) << c.name;
        view->PlaceFloatingSelection();
        mouse::Press(Surface(), {1, 1}, Qt::RightButton);  // whatever floats goes
        EXPECT_EQ(Background() + Foreground(), 0u) << c.name;
    }
}

// For each band over the fixture drawing, as the user does it: cut the band, paste it back where it
// was, and paste it elsewhere. The recording holds exactly what the cut took away (every piece
// inside the band, split where the strokes cross its edges, each fragment with its width), the
// drawing put back draws what it drew before, and a copy pasted elsewhere shows what the band
// showed. Drawings are compared by the segments they draw (band_fixture::DrawSame): a cut divides
// strokes and segments, and the pasted strokes come after the others.
TEST_F(ViewClipboard, ACutBandPastedBackGivesTheDrawingItWasAndElsewhereShowsWhatTheBandShowed)
{
    using namespace band_fixture;
    // Out of the way of the bands: a press inside the handheld's window would not start one.
    view->m_clientWindow.SetOffset(9000, 7000, MapperBase::TRANSFORM_NONE, true);
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    for (const band_fixture::Band& band : Bands()) {
        SCOPED_TRACE(band.name);
        const Rect_t& b = band.rect;
        EmptyTheDrawing();
        AddTo(*doc->GetImage());
        const std::vector<Segment> original = Segments(*doc->GetImage());
        // The band's border pixel lies outside what is copied: the copied area is b.
        Band({b.left / 4 - 1, b.top / 4 - 1}, {b.right / 4 + 1, b.bottom / 4 + 1});
        ASSERT_TRUE(Run(ID_EDIT_CUT));
        const QByteArray recording = Recording();
        const QImage bandShowed = Bitmap();
        const std::vector<Segment> kept = Segments(*doc->GetImage());

        bool readable = false;
        const std::vector<Fragment> fragments =
            Fragments(std::vector<uint8_t>(recording.begin(), recording.end()), &readable);
        EXPECT_TRUE(readable);
        for (const Fragment& f : fragments) {
            EXPECT_GT(f.width, 0) << "every fragment gives its width";
            EXPECT_FALSE(f.points.empty()) << "no empty fragment";
        }

        // What the cut kept lies outside the band, apart from its ends on the band's edges.
        Rect_t inner = b;
        inner.DeflateRect(1, 1);
        for (const Segment& s : kept)
            Sample(s, [&](double x, double y) {
                EXPECT_FALSE(x > inner.left && x < inner.right && y > inner.top && y < inner.bottom)
                    << Describe(s) << " kept inside the band";
            });

        // The recording, read back as a paste reads it, relative to the top-left of what it holds;
        // where that lies in the drawing is the top-left of what the cut took away: the original
        // vertices in the band and the ends of the kept pieces on its edges.
        Rect_t floatRect;
        std::unique_ptr<LayeredImage> pasted = view->PasteDrawingData(recording, &floatRect);
        ASSERT_NE(pasted, nullptr);
        const std::vector<Segment> copied = Segments(*pasted);
        const auto topLeft = [](const std::vector<Point_t>& points) {
            Point_t m(INT32_MAX, INT32_MAX);
            for (const Point_t p : points)
                m = Point_t(std::min(m.x, p.x), std::min(m.y, p.y));
            return m;
        };
        std::vector<Point_t> copiedPoints, takenPoints;
        for (const Segment& s : copied)
            copiedPoints.insert(copiedPoints.end(), {s.a, s.b});
        for (const Segment& s : original)
            for (const Point_t p : {s.a, s.b})
                if (b.PtInRect(p))
                    takenPoints.push_back(p);
        for (const Segment& s : kept)
            for (const Point_t p : {s.a, s.b})
                if (b.PtInRect(p) && (p.x == b.left || p.x == b.right || p.y == b.top || p.y == b.bottom))
                    takenPoints.push_back(p);
        ASSERT_EQ(copiedPoints.empty(), takenPoints.empty());
        const Point_t origin = copiedPoints.empty() ? Point_t() : topLeft(takenPoints) - topLeft(copiedPoints);
        std::vector<Segment> restored = Shifted(copied, origin);
        for (const Segment& s : restored)
            for (const Point_t p : {s.a, s.b})
                EXPECT_TRUE(b.PtInRect(p)) << Describe(s) << " copied from outside the band";
        restored.insert(restored.end(), kept.begin(), kept.end());
        std::string why;
        EXPECT_TRUE(DrawSame(restored, original, &why)) << "the copy and what the cut kept: " << why;

        // Placed back where it came from, the paste gives the drawing it was.
        PlacePastedDrawing(*doc->GetImage(), *pasted, Rect_t(origin, origin + Point_t(1, 1)), Point_t(0, 0),
                           LAYER_FOREGROUND);
        EXPECT_TRUE(DrawSame(Segments(*doc->GetImage()), original, &why)) << "put back: " << why;

        // Pasted into an empty drawing some 200 units right and down, with the mouse, it shows what
        // the band showed, at the view's zoom: every pixel of either lies at most two pixels (the
        // widest pen here) from one of its colour in the other, and in a margin of 4 pixels around
        // the band's place only the pens' ends show.
        if (copied.empty()) {
            EXPECT_EQ(bandShowed, WhiteLike(bandShowed));
            continue;
        }
        EmptyTheDrawing();
        ASSERT_TRUE(Run(ID_EDIT_PASTE));
        const Rect_t outline = view->FloatRect();
        const Point_t drop(origin.x / 4 + 50, origin.y / 4 + 50);  // screen pixels, the view at (0, 0)
        DropFloating({outline.left + 1, outline.top + 1}, {drop.x + 1, drop.y + 1});
        constexpr int kMargin = 4;
        Rect_t there = b;
        there.OffsetRect(Point_t(drop.x * 4, drop.y * 4) - origin);
        there.InflateRect(4 * kMargin, 4 * kMargin);
        const Rect_t pixels(0, 0, bandShowed.width() + 2 * kMargin, bandShowed.height() + 2 * kMargin);
        const QImage shows =
            RenderSelectionBitmap(*doc->GetImage(), view->m_viewMapper, pixels, there, LAYER_FOREGROUND);
        ASSERT_FALSE(shows.isNull());
        const auto colour = [](const QImage& image, int x, int y) {
            return x < 0 || y < 0 || x >= image.width() || y >= image.height() ? 0xFFFFFFu
                                                                               : image.pixel(x, y) & 0xFFFFFFu;
        };
        const auto nearby = [&](const QImage& image, int x, int y, QRgb c) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (colour(image, x + dx, y + dy) == c)
                        return true;
            return false;
        };
        int strays = 0, missing = 0;
        for (int y = 0; y < shows.height(); ++y)
            for (int x = 0; x < shows.width(); ++x) {
                const QRgb c = colour(shows, x, y);
                strays += c != 0xFFFFFFu && !nearby(bandShowed, x - kMargin, y - kMargin, c);
                const QRgb d = colour(bandShowed, x - kMargin, y - kMargin);
                missing += d != 0xFFFFFFu && !nearby(shows, x, y, d);
            }
        EXPECT_EQ(strays, 0) << "pixels the band did not show";
        EXPECT_EQ(missing, 0) << "pixels the band showed";
    }
}

}  // namespace
