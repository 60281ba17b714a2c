// Undo and redo of the view's edits in the running program, driven by the keyboard as a user does:
// a cut is one step of the history on every layer it touched (over the table of bands, the drawing
// saved after Ctrl+X, Ctrl+Z is the one saved before the cut, byte for byte, and Ctrl+Y gives back
// the cut one), a placed paste is one step, a stroke drawn after an undone cut keeps the whole
// drawing, a handheld in session is sent the layer that an undone cut changed; and a random run of
// edits checked after every step against a plain model of the drawing.
#include "band_fixture.h"
#include "mouse_events.h"
#include "program_on_pty.h"
#include "stroke_fixture.h"

#include "clipboard/clipboarddata.h"

#include <raziri/layer.h>
#include <raziri/parsed_object.h>
#include <raziri/sketch_dib.h>
#include <raziri/sketch_object.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

inline bool operator==(const Rect_t& a, const Rect_t& b)
{
    return a.EqualRect(&b);
}

namespace {

using Points = std::vector<Point_t>;

class ViewEditHistory : public ProgramOnPty {
protected:
    void SetUp() override
    {
        ProgramOnPty::SetUp();
        QGuiApplication::clipboard()->clear();
        QApplication::setActiveWindow(view->window());
    }

    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        ProgramOnPty::TearDown();
    }

    QWidget* Surface() const { return view->viewport(); }

    // A key with Ctrl held, delivered as a typed one is: through the shortcut map, to the commands
    // as the last idle update left them.
    void Ctrl(Qt::Key key)
    {
        app->GetMainFrame()->UpdateCommands();
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(Surface(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(Surface(), &release);
        Settle();
    }

    void Band(QPoint from, QPoint to)
    {
        mouse::Drag(Surface(), from, to);
        Settle();
        ASSERT_TRUE(view->HasSelection());
    }

    // Grabs the floating selection at from and drops it with its outline moved to to.
    void DropFloating(QPoint from, QPoint to)
    {
        mouse::Drag(Surface(), from, to);
        Settle();
    }

    void AddStroke(const Points& points, unsigned char width, COLORREF colour)
    {
        ::AddStroke(*doc->GetImage(), points, width, colour);
    }

    // A picture of 8 x 8 pixels of their own colours covering area, in the background.
    void AddPicture(const Rect_t& area)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, qRgb(30 * x, 30 * y, 128));
        CSketchDIB* picture = CreateSketchDIB(ImageToPackedDIB(image, 24).release(), nullptr, true);
        picture->SetGroup(OBJGROUP_BITMAP);
        picture->SetPosition(area.TopLeft());
        picture->SetSize(SIZE{area.Width(), area.Height()});
        doc->GetImage()->AddAtTail(picture);
    }

    // A box, its diagonal and a circle in the foreground, a picture under them in the background.
    void DrawFixture()
    {
        AddPicture(Rect_t(600, 600, 1400, 1400));
        AddStroke({{400, 400}, {2000, 400}, {2000, 1600}, {400, 1600}, {400, 400}}, 3, RGB(0, 0, 0));
        AddStroke({{400, 400}, {2000, 1600}}, 2, RGB(255, 0, 0));
        Points circle;
        for (int i = 0; i <= 24; ++i) {
            const double a = 2 * std::numbers::pi * i / 24;
            circle.emplace_back(1200 + static_cast<int>(std::lround(400 * std::cos(a))),
                                1000 + static_cast<int>(std::lround(400 * std::sin(a))));
        }
        AddStroke(circle, 1, RGB(0, 0, 255));
    }

    // The drawing as a real save writes it.
    Bytes Saved()
    {
        const QString path = m_dir.filePath(QStringLiteral("drawing.ldf"));
        EXPECT_TRUE(doc->OnSaveDocument(path));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        return Bytes(bytes.begin(), bytes.end());
    }
};

TEST_F(ViewEditHistory, UndoOfACutGivesBackTheDrawingBeforeItAndRedoCutsAgain)
{
    for (const band_fixture::Band& band : band_fixture::Bands()) {
        for (const unsigned layer : {LAYER_ALL, LAYER_FOREGROUND, LAYER_BACKGROUND}) {
            SCOPED_TRACE(std::string(band.name) + ", layers " + std::to_string(layer));
            doc->GetImage()->DeleteAll(DELALL_EVERYTHING);
            AddPicture(Rect_t(600, 600, 1400, 1400));
            band_fixture::AddTo(*doc->GetImage());
            const Bytes beforeLast = [&] {
                doc->GetImage()->Undo();
                const Bytes saved = Saved();
                doc->GetImage()->Redo();
                return saved;
            }();
            const Bytes before = Saved();
            Ctrl(layer == LAYER_FOREGROUND ? Qt::Key_F : layer == LAYER_BACKGROUND ? Qt::Key_B : Qt::Key_A);

            // The band whose inside, its border left out, is the band's rectangle.
            const Rect_t& r = band.rect;
            Band({r.left / 4 - 1, r.top / 4 - 1}, {r.right / 4 + 1, r.bottom / 4 + 1});
            Ctrl(Qt::Key_X);
            const Bytes cut = Saved();
            if (cut == before) {
                Ctrl(Qt::Key_Z);
                EXPECT_EQ(Saved(), beforeLast) << "a cut that takes nothing is no step";
                continue;
            }

            Ctrl(Qt::Key_Z);
            EXPECT_EQ(Saved(), before) << "the parts cut away and the whole strokes come back";
            Ctrl(Qt::Key_Y);
            EXPECT_EQ(Saved(), cut);
            Ctrl(Qt::Key_Z);
            EXPECT_EQ(Saved(), before);
            Ctrl(Qt::Key_Z);
            EXPECT_EQ(Saved(), beforeLast) << "the step before the cut is the last stroke";
            Ctrl(Qt::Key_Y);
            Ctrl(Qt::Key_Y);
            EXPECT_EQ(Saved(), cut);
            pty.ReadAvailable();  // the layers chosen, told to the handheld
        }
    }
}

TEST_F(ViewEditHistory, APlacedPasteGoesWithOneUndoAndComesBackWithOneRedo)
{
    DrawFixture();
    doc->SetCurrentLayer(LAYER_ALL);
    Band({50, 50}, {300, 450});
    Ctrl(Qt::Key_C);
    const Bytes before = Saved();

    Ctrl(Qt::Key_V);
    DropFloating({1, 1}, {401, 201});
    const Bytes pasted = Saved();
    ASSERT_NE(pasted, before);
    Ctrl(Qt::Key_Z);
    EXPECT_EQ(Saved(), before) << "every pasted object, in both layers, goes at once";
    Ctrl(Qt::Key_Y);
    EXPECT_EQ(Saved(), pasted);
}

TEST_F(ViewEditHistory, AStrokeAfterAnUndoneCutKeepsTheWholeDrawing)
{
    DrawFixture();
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    const Points stroke = {{2400, 2000}, {2800, 2200}};
    AddStroke(stroke, 2, RGB(0, 128, 0));
    const Bytes expected = Saved();
    Ctrl(Qt::Key_Z);

    Band({50, 50}, {300, 450});
    Ctrl(Qt::Key_X);
    Ctrl(Qt::Key_Z);
    AddStroke(stroke, 2, RGB(0, 128, 0));
    EXPECT_EQ(Saved(), expected);
    Ctrl(Qt::Key_Y);
    EXPECT_EQ(Saved(), expected) << "nothing is left to redo";
}

// The handheld's side of a session granting all the credit a send needs.
class ViewEditHistoryOnHandheld : public ViewEditHistory {
protected:
    void SetUp() override
    {
        ViewEditHistory::SetUp();
        SetHandheldSender({});  // the document's own send, over the line
    }

    // What the program sends the handheld while act runs.
    Bytes SentWhile(const std::function<void()>& act)
    {
        pty.Write({CLIP_FLOW_CONTROL, 0x01, 0xFF, 0xFF});
        Spin(std::chrono::milliseconds(50));
        act();
        return WithoutAcks(pty.ReadFor(std::chrono::milliseconds(300), std::chrono::milliseconds(100)));
    }
};

TEST_F(ViewEditHistoryOnHandheld, AnUndoneCutSendsTheLayerAsItWasBeforeTheCut)
{
    StartSession();
    doc->SetCurrentLayer(LAYER_FOREGROUND);
    Rect_t window = ClientWindow();
    // A stroke across the handheld's window.
    const int y = (window.top + window.bottom) / 2;
    AddStroke({{window.left + 40, y}, {window.right - 40, y}}, 2, RGB(0, 0, 0));
    const Bytes whole = SentWhile([&] { doc->SendToHandheld(LAYER_FOREGROUND); });
    ASSERT_FALSE(whole.empty());

    // A band around the window's middle, begun outside the window, where a press would move it.
    view->TransformRect(window, VIEWMAP_DRAWING_TO_SCREEN);
    const int mid = (window.left + window.right) / 2;
    Band({mid - 10, window.bottom + 30}, {mid + 10, window.top - 30});
    const Bytes cut = SentWhile([&] { Ctrl(Qt::Key_X); });
    ASSERT_FALSE(cut.empty());
    ASSERT_NE(cut, whole);

    EXPECT_EQ(SentWhile([&] { Ctrl(Qt::Key_Z); }), whole);
    EXPECT_EQ(SentWhile([&] { Ctrl(Qt::Key_Y); }), cut);
}

}  // namespace

// ---- A random sequence of edits against a plain model of the drawing -----------------------------

// What the drawing shows: each layer's live objects in order, strokes by their vertices, pictures by
// their rectangles.
struct ModelStroke {
    Points points;
    unsigned char width = 1;
    COLORREF colour = 0;
    bool operator==(const ModelStroke&) const = default;
};

struct ModelDrawing {
    std::vector<Rect_t> pictures;      // the background
    std::vector<ModelStroke> strokes;  // the foreground
    bool operator==(const ModelDrawing&) const = default;
};

void PrintTo(const ModelDrawing& d, std::ostream* os)
{
    for (const Rect_t& r : d.pictures)
        *os << "\n  picture (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    for (const ModelStroke& s : d.strokes) {
        *os << "\n  stroke w" << int(s.width) << ":";
        for (const Point_t p : s.points)
            *os << " (" << p.x << ", " << p.y << ")";
    }
}

bool Inside(const Rect_t& r, Point_t p)
{
    return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

// The part of the segment from a to b inside the closed rectangle.
struct Clip {
    Point_t entry, exit;
    bool fromInside, toInside;
};

std::optional<Clip> ClipSegment(Point_t a, Point_t b, const Rect_t& r)
{
    // Parameters along the segment as fractions over a common positive denominator.
    int64_t enterNum = 0, enterDen = 1, leaveNum = 1, leaveDen = 1;
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    const auto side = [&](int64_t p, int64_t q) {  // p * t <= q
        if (p == 0)
            return q >= 0;
        int64_t num = q, den = p;
        if (den < 0) {
            num = -num;
            den = -den;
        }
        if (p < 0) {  // t >= num / den
            if (num * leaveDen > leaveNum * den)
                return false;
            if (num * enterDen > enterNum * den)
                enterNum = num, enterDen = den;
        } else {  // t <= num / den
            if (num * enterDen < enterNum * den)
                return false;
            if (num * leaveDen < leaveNum * den)
                leaveNum = num, leaveDen = den;
        }
        return true;
    };
    if (!side(-dx, int64_t(a.x) - r.left) || !side(dx, int64_t(r.right) - a.x) || !side(-dy, int64_t(a.y) - r.top) ||
        !side(dy, int64_t(r.bottom) - a.y))
        return std::nullopt;
    const auto at = [&](int64_t num, int64_t den) {
        return Point_t(static_cast<int>((a.x * den + num * dx) / den), static_cast<int>((a.y * den + num * dy) / den));
    };
    return Clip{at(enterNum, enterDen), at(leaveNum, leaveDen), enterNum == 0, leaveNum == leaveDen};
}

// The runs of the stroke outside the closed rectangle (a cut's pieces) or inside it (what a copy of
// the rectangle holds).
std::vector<Points> Runs(const Points& stroke, const Rect_t& r, bool outside)
{
    std::vector<Points> runs;
    Points run;
    const auto finish = [&] {
        runs.push_back(run);
        run.clear();
    };
    if (Inside(r, stroke.front()) != outside)
        run.push_back(stroke.front());
    for (std::size_t i = 1; i < stroke.size(); ++i) {
        const Point_t a = stroke[i - 1], b = stroke[i];
        const std::optional<Clip> clip = ClipSegment(a, b, r);
        if (!clip) {
            if (outside)
                run.push_back(b);
            continue;
        }
        if (!clip->fromInside) {
            run.push_back(clip->entry);
            if (outside)
                finish();
        }
        if (outside && !clip->toInside) {
            run = {clip->exit, b};
        } else if (!outside) {
            // A run repeats no point: a segment that only touches the rectangle leaves one.
            const Point_t to = clip->toInside ? b : clip->exit;
            if (run.empty() || run.back() != to)
                run.push_back(to);
            if (!clip->toInside)
                finish();
        }
    }
    if (!run.empty())
        finish();
    return runs;
}

bool Meet(const Rect_t& a, const Rect_t& b)
{
    Rect_t common;
    return common.IntersectRect(&a, &b);
}

// The cut of r out of the layers of the mask: strokes split, pictures keep their bands around it.
ModelDrawing Cut(const ModelDrawing& d, const Rect_t& r, unsigned layers)
{
    ModelDrawing cut;
    for (const Rect_t& b : d.pictures) {
        if (!(layers & LAYER_BACKGROUND) || !Meet(b, r)) {
            cut.pictures.push_back(b);
            continue;
        }
        for (const Rect_t band : {Rect_t(b.left, b.top, b.right, r.top), Rect_t(b.left, r.bottom, b.right, b.bottom),
                                  Rect_t(b.left, r.top, r.left, r.bottom), Rect_t(r.right, r.top, b.right, r.bottom)}) {
            Rect_t part;
            if (part.IntersectRect(&band, &b))
                cut.pictures.push_back(part);
        }
    }
    for (const ModelStroke& s : d.strokes) {
        if (!(layers & LAYER_FOREGROUND)) {
            cut.strokes.push_back(s);
            continue;
        }
        for (const Points& piece : Runs(s.points, r, true))
            cut.strokes.push_back({piece, s.width, s.colour});
    }
    return cut;
}

// What a copy of r records from the layers of the mask: the strokes' runs inside it, and the parts of
// the pictures inside it.
ModelDrawing Copied(const ModelDrawing& d, const Rect_t& r, unsigned layers)
{
    ModelDrawing copy;
    if (layers & LAYER_BACKGROUND)
        for (const Rect_t& b : d.pictures) {
            Rect_t part;
            if (part.IntersectRect(&b, &r))
                copy.pictures.push_back(part);
        }
    if (layers & LAYER_FOREGROUND)
        for (const ModelStroke& s : d.strokes)
            for (const Points& piece : Runs(s.points, r, false))
                if (piece.size() > 1 || s.points.size() == 1)  // a line only touching r leaves nothing
                    copy.strokes.push_back({piece, s.width, s.colour});
    return copy;
}

class ViewEditSequence : public ViewEditHistory {
protected:
    // The drawing as the document holds it.
    ModelDrawing Observed()
    {
        LayeredImage& drawing = *doc->GetImage();
        std::lock_guard guard(drawing);
        ModelDrawing d;
        TellgardImage& background = *drawing.GetBackground();
        for (auto it = background.GetFirst(); it != background.GetEnd(); ++it) {
            Rect_t r;
            (*it)->GetBoundingRect(&r);
            d.pictures.push_back(r);
        }
        TellgardImage& foreground = *drawing.GetForeground();
        for (auto it = foreground.GetFirst(); it != foreground.GetEnd(); ++it) {
            auto* stroke = dynamic_cast<ParsedStroke*>(*it);
            if (!stroke || !stroke->GetFirstVertex())
                continue;
            ModelStroke s;
            s.width = static_cast<unsigned char>(stroke->GetFirstVertex()->GetWidth());
            s.colour = stroke->GetFirstVertex()->GetColor();
            for (CSketchObject* v = stroke->GetFirstVertex(); v; v = v->GetNext())
                s.points.push_back(v->GetCoords());
            d.strokes.push_back(s);
        }
        return d;
    }

    // A picture of one pixel per four drawing units, as a bitmap pasted at the view's zoom is.
    void AddWholePixelPicture(const Rect_t& area)
    {
        QImage image(area.Width() / 4, area.Height() / 4, QImage::Format_RGB32);
        image.fill(qRgb(200, 180, 40));
        CSketchDIB* picture = CreateSketchDIB(ImageToPackedDIB(image, 24).release(), nullptr, true);
        picture->SetGroup(OBJGROUP_BITMAP);
        picture->SetPosition(area.TopLeft());
        picture->SetSize(SIZE{area.Width(), area.Height()});
        doc->GetImage()->AddAtTail(picture);
    }
};

// The model's history: the drawing after each step, and where undo and redo stand in it.
class ModelHistory {
public:
    const ModelDrawing& Now() const { return m_states[m_position]; }
    void Step(const ModelDrawing& d)
    {
        if (d == Now())
            return;
        m_states.resize(m_position + 1);
        m_states.push_back(d);
        ++m_position;
    }
    void Undo()
    {
        if (m_position > 0)
            --m_position;
    }
    void Redo()
    {
        if (m_position + 1 < m_states.size())
            ++m_position;
    }

private:
    std::vector<ModelDrawing> m_states{ModelDrawing{}};
    std::size_t m_position = 0;
};

TEST_F(ViewEditSequence, RandomAddsCutsPastesUndosAndRedosKeepTheDrawingTheModelExpects)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        doc->GetImage()->DeleteAll(DELALL_EVERYTHING);
        QGuiApplication::clipboard()->clear();
        std::mt19937 random(seed);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        ModelHistory model;
        std::optional<ModelDrawing> clipboard;
        std::vector<std::string> log;
        const auto report = [&] {
            std::string text = "seed " + std::to_string(seed) + ", steps:";
            for (const std::string& line : log)
                text += "\n  " + line;
            return text;
        };

        for (int step = 0; step < 100; ++step) {
            const int action = pick(0, 99);
            if (action < 25 || model.Now().strokes.empty()) {
                // A stroke of 2 to 5 vertices moving straight or diagonally, vertices two units off
                // the grid of the band's edges.
                ModelStroke s;
                s.width = static_cast<unsigned char>(pick(1, 4));
                s.colour = RGB(pick(0, 1) * 255, 0, pick(0, 1) * 255);
                Point_t p(4 * pick(20, 780) + 2, 4 * pick(20, 580) + 2);
                s.points.push_back(p);
                for (int n = pick(1, 4); n > 0; --n) {
                    const int dx = pick(-1, 1), dy = (dx == 0 ? (pick(0, 1) ? 1 : -1) : pick(-1, 1));
                    const int length = 4 * pick(10, 80);
                    p = Point_t(std::clamp(p.x + dx * length, 10, 3190), std::clamp(p.y + dy * length, 10, 2390));
                    if (p == s.points.back())
                        break;
                    s.points.push_back(p);
                }
                if (s.points.size() < 2)
                    continue;
                // Moves clamped at the edges may bend; only straight or diagonal segments are kept.
                bool even = true;
                for (std::size_t i = 1; i < s.points.size(); ++i) {
                    const int dx = std::abs(s.points[i].x - s.points[i - 1].x);
                    const int dy = std::abs(s.points[i].y - s.points[i - 1].y);
                    even = even && (dx == 0 || dy == 0 || dx == dy);
                }
                if (!even)
                    continue;
                AddStroke(s.points, s.width, s.colour);
                ModelDrawing d = model.Now();
                d.strokes.push_back(s);
                model.Step(d);
                log.push_back("stroke");
            } else if (action < 30) {
                const Rect_t area(4 * pick(10, 600), 4 * pick(10, 400), 0, 0);
                const Rect_t r(area.left, area.top, area.left + 4 * pick(10, 120), area.top + 4 * pick(10, 120));
                AddWholePixelPicture(r);
                ModelDrawing d = model.Now();
                d.pictures.push_back(r);
                model.Step(d);
                log.push_back("picture");
            } else if (action < 58) {
                // A band in screen pixels, cut (or copied) out of a chosen layer.
                const QPoint from(pick(5, 750), pick(5, 550));
                const QPoint to(std::min(from.x() + pick(8, 300), 795), std::min(from.y() + pick(8, 300), 595));
                // Both take the band without its one-pixel border.
                const Rect_t area(from.x() * 4 + 4, from.y() * 4 + 4, to.x() * 4 - 4, to.y() * 4 - 4);
                const unsigned layers[] = {LAYER_FOREGROUND, LAYER_BACKGROUND, LAYER_ALL};
                const unsigned layer = layers[pick(0, 2)];
                Ctrl(layer == LAYER_FOREGROUND ? Qt::Key_F : layer == LAYER_BACKGROUND ? Qt::Key_B : Qt::Key_A);
                ASSERT_EQ(doc->GetCurrentLayer(), layer);
                const bool cutting = action < 52;
                const bool fromBottomRight = pick(0, 1) == 1;
                Band(fromBottomRight ? to : from, fromBottomRight ? from : to);
                Ctrl(cutting ? Qt::Key_X : Qt::Key_C);
                clipboard = Copied(model.Now(), area, layer);
                if (cutting)
                    model.Step(Cut(model.Now(), area, layer));
                log.push_back(std::string(cutting ? "cut " : "copy ") + std::to_string(layer) + " (" +
                              std::to_string(area.left) + ", " + std::to_string(area.top) + ", " +
                              std::to_string(area.right) + ", " + std::to_string(area.bottom) + ")");
            } else if (action < 68) {
                if (!clipboard || (clipboard->strokes.empty() && clipboard->pictures.empty()))
                    continue;
                const ModelDrawing before = Observed();
                Ctrl(Qt::Key_V);
                const QPoint to(pick(0, 500), pick(0, 350));
                DropFloating({0, 0}, to);
                log.push_back("paste at (" + std::to_string(to.x()) + ", " + std::to_string(to.y()) + ")");
                // What the copy recorded follows the drawing's own objects, all moved alike; where
                // to is the recording's business.
                const ModelDrawing after = Observed();
                ASSERT_GE(after.strokes.size(), before.strokes.size()) << report();
                ASSERT_GE(after.pictures.size(), before.pictures.size()) << report();
                const Point_t shift = clipboard->strokes.empty() ? after.pictures[before.pictures.size()].TopLeft() -
                                                                       clipboard->pictures.front().TopLeft()
                                                                 : after.strokes[before.strokes.size()].points.front() -
                                                                       clipboard->strokes.front().points.front();
                ModelDrawing d = model.Now();
                for (Rect_t r : clipboard->pictures) {
                    r.OffsetRect(shift);
                    d.pictures.push_back(r);
                }
                for (ModelStroke s : clipboard->strokes) {
                    for (Point_t& p : s.points)
                        p = p + shift;
                    d.strokes.push_back(s);
                }
                model.Step(d);
            } else if (action < 86) {
                Ctrl(Qt::Key_Z);
                model.Undo();
                log.push_back("undo");
            } else {
                Ctrl(Qt::Key_Y);
                model.Redo();
                log.push_back("redo");
            }
            ASSERT_EQ(Observed(), model.Now()) << report();
            // What the program tells the handheld (the layers chosen and pasted) is read, so that
            // the line never fills.
            pty.ReadAvailable();
        }
    }
}
