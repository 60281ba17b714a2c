// A small drawing and a table of bands over it for the tests of cutting, copying, pasting and
// sending part of a drawing: a box, a diagonal, a circle, a stroke that leaves a band and comes
// back, a long line whose two vertices lie on either side of a band, and a dot. With it: the
// segments a drawing's strokes draw, a comparison of two drawings by those segments, and a reader
// of trace fragments out of the link messages of a send or a recording.
#pragma once

#include <raziri/applier.h>
#include <raziri/geometry.h>
#include <raziri/layered_image.h>
#include <raziri/parsed_object.h>
#include <raziri/sketch_object.h>

#include <zov.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "stroke_fixture.h"

namespace band_fixture {

struct Stroke {
    std::vector<Point_t> points;
    unsigned char width;
    COLORREF colour;
};

// Every coordinate lies inside the view's first 3200 x 2400 drawing units (800 x 600 pixels at
// scale 4.0).
inline std::vector<Stroke> Strokes()
{
    std::vector<Stroke> strokes = {
        {{{400, 400}, {1600, 400}, {1600, 1200}, {400, 1200}, {400, 400}}, 4, RGB(0, 0, 0)},  // the box
        {{{200, 1400}, {2000, 200}}, 8, RGB(255, 0, 0)},                                      // the diagonal
        {{{700, 1600}, {1100, 1600}, {1100, 2200}, {1500, 2200}, {1500, 1600}, {1900, 1600}},
         4,
         RGB(0, 128, 0)},                                // down out of the U band and back up into it
        {{{100, 2300}, {3100, 1500}}, 4, RGB(0, 0, 0)},  // the long line
        {{{700, 700}}, 8, RGB(0, 0, 0)},                 // the dot, inside the box
    };
    Stroke circle{{}, 4, RGB(0, 0, 255)};
    for (int i = 0; i <= 40; ++i) {
        const double a = 2 * std::numbers::pi * (i % 40) / 40;
        circle.points.emplace_back(static_cast<int>(std::lround(2400 + 480 * std::cos(a))),
                                   static_cast<int>(std::lround(800 + 480 * std::sin(a))));
    }
    strokes.push_back(circle);
    return strokes;
}

// The strokes as finished strokes of the drawing's foreground, as the link client hands them over.
inline void AddTo(LayeredImage& image)
{
    for (const Stroke& stroke : Strokes())
        AddStroke(image, stroke.points, stroke.width, stroke.colour);
}

struct Band {
    const char* name;
    Rect_t rect;  // drawing units, each coordinate a multiple of 4 (a whole screen pixel)
};

inline const std::vector<Band>& Bands()
{
    static const std::vector<Band> bands = {
        {"the left half of the box", Rect_t(240, 320, 1000, 1320)},
        {"a strip through the box", Rect_t(800, 200, 1200, 1400)},
        {"around the circle", Rect_t(1800, 200, 3100, 1400)},
        {"the corner of the circle's bounds, holding nothing", Rect_t(2800, 240, 2960, 400)},
        {"the band the U leaves and comes back to", Rect_t(600, 1480, 2000, 1900)},
        {"a strip the long line crosses between its vertices", Rect_t(1200, 1500, 1400, 2348)},
    };
    return bands;
}

// One segment a stroke draws, with the width and colour it is drawn in: from a vertex's
// predecessor to the vertex, or a dot (a == b) for a stroke of one vertex.
struct Segment {
    Point_t a, b;
    int width;
    COLORREF colour;
};

inline std::string Describe(const Segment& s)
{
    std::ostringstream out;
    out << "(" << s.a.x << "," << s.a.y << ")-(" << s.b.x << "," << s.b.y << ") w" << s.width << " c" << std::hex
        << s.colour;
    return out.str();
}

// The segments of every live stroke of the drawing's layers in the mask, open strokes left out.
inline std::vector<Segment> Segments(LayeredImage& image, unsigned layers = LAYER_ALL)
{
    class Collect final : public ApplyFunction {
    public:
        std::vector<Segment> found;
        uint32_t operator()(CSketchObject& object) override
        {
            auto* stroke = dynamic_cast<ParsedStroke*>(&object);
            if (stroke == nullptr || stroke->GetFirstVertex() == nullptr)
                return 0;
            CSketchObject* first = stroke->GetFirstVertex();
            if (first->GetNext() == nullptr)
                found.push_back({first->GetCoords(), first->GetCoords(), first->GetWidth(), first->GetColor()});
            for (CSketchObject* v = first->GetNext(); v; v = v->GetNext())
                found.push_back({v->GetPrevious()->GetCoords(), v->GetCoords(), v->GetWidth(), v->GetColor()});
            return 0;
        }
    } collect;
    AlwaysApplyPredicate all;
    ApplyIfLayer selected(layers);
    LayeredApplier walk(image, all, collect, selected);
    return collect.found;
}

inline std::vector<Segment> Shifted(std::vector<Segment> segments, Point_t d)
{
    for (Segment& s : segments) {
        s.a = s.a + d;
        s.b = s.b + d;
    }
    return segments;
}

inline double Length(const Segment& s)
{
    return std::hypot(double(s.b.x) - s.a.x, double(s.b.y) - s.a.y);
}

inline double Distance(double x, double y, const Segment& s)
{
    const double dx = double(s.b.x) - s.a.x, dy = double(s.b.y) - s.a.y;
    const double d2 = dx * dx + dy * dy;
    double t = d2 == 0 ? 0 : ((x - s.a.x) * dx + (y - s.a.y) * dy) / d2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (s.a.x + t * dx), y - (s.a.y + t * dy));
}

// Points along the segment one unit or less apart, both ends included.
template <class Visit>
void Sample(const Segment& s, Visit&& visit)
{
    const int steps = std::max(1, static_cast<int>(std::ceil(Length(s))));
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        visit(s.a.x + t * (double(s.b.x) - s.a.x), s.a.y + t * (double(s.b.y) - s.a.y));
    }
}

// Whether two drawings draw the same lines. A cut ends its pieces at crossing points truncated to
// whole units, so the pieces of a line split there lie up to a unit beside it: the two are the
// same when, in each width and colour, every point of one lies within 1.5 units of a segment of
// the other, both ways, and the lengths add up alike but for the detours of the splits (up to 3
// units for each segment more in one than in the other). Order and division into strokes and
// segments do not matter. why tells the first difference.
inline bool DrawSame(const std::vector<Segment>& one, const std::vector<Segment>& other, std::string* why)
{
    using Style = std::pair<int, COLORREF>;
    std::map<Style, std::pair<std::vector<Segment>, std::vector<Segment>>> styles;
    for (const Segment& s : one)
        styles[{s.width, s.colour}].first.push_back(s);
    for (const Segment& s : other)
        styles[{s.width, s.colour}].second.push_back(s);
    const auto covered = [&](const std::vector<Segment>& from, const std::vector<Segment>& by) {
        for (const Segment& s : from) {
            bool near = true;
            Sample(s, [&](double x, double y) {
                if (!near)
                    return;
                near = std::any_of(by.begin(), by.end(), [&](const Segment& t) { return Distance(x, y, t) <= 1.5; });
            });
            if (!near) {
                *why = Describe(s) + " has no counterpart";
                return false;
            }
        }
        return true;
    };
    for (const auto& [style, pair] : styles) {
        const auto& [a, b] = pair;
        if (!covered(a, b) || !covered(b, a))
            return false;
        double la = 0, lb = 0;
        for (const Segment& s : a)
            la += Length(s);
        for (const Segment& s : b)
            lb += Length(s);
        const double slack = 3.0 * std::max<double>(1, std::abs(double(a.size()) - double(b.size())));
        if (std::abs(la - lb) > slack) {
            std::ostringstream out;
            out << "lengths " << la << " and " << lb << " in width " << style.first;
            *why = out.str();
            return false;
        }
    }
    return true;
}

// One trace fragment of a send or a recording: its line width (-1 when none was given) and its
// points with their colours.
struct Fragment {
    int width = -1;
    std::vector<Point_t> points;
    std::vector<COLORREF> colours;
};

// The trace fragments in link messages as the desktop sends them; other messages are skipped.
// A message this reader does not know, or one cut short, makes ok false.
inline std::vector<Fragment> Fragments(const std::vector<uint8_t>& bytes, bool* ok)
{
    std::vector<Fragment> fragments;
    *ok = true;
    const auto fail = [&] {
        *ok = false;
        return fragments;
    };
    const auto word = [&](std::size_t at) { return static_cast<int16_t>((bytes[at] << 8) | bytes[at + 1]); };
    bool open = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto has = [&](std::size_t n) { return i + n <= bytes.size(); };
        switch (bytes[i]) {
        case CLIP_START_FRAGMENT_TRACE:
            fragments.emplace_back();
            open = true;
            i += 1;
            break;
        case CLIP_END_FRAGMENT_TRACE:
            open = false;
            i += 1;
            break;
        case CLIP_SET_LINE_WIDTH:
            if (!has(2))
                return fail();
            if (open)
                fragments.back().width = bytes[i + 1];
            i += 2;
            break;
        case CLIP_COORD_POINT:
            if (!has(8) || !open)
                return fail();
            fragments.back().points.emplace_back(word(i + 1), word(i + 3));
            fragments.back().colours.push_back(RGB(bytes[i + 5], bytes[i + 6], bytes[i + 7]));
            i += 8;
            break;
        case CLIP_TINY_POINT:
            if (!has(4) || !open)
                return fail();
            fragments.back().points.emplace_back(bytes[i + 1], bytes[i + 2]);
            fragments.back().colours.push_back(bytes[i + 3]);
            i += 4;
            break;
        case CLIP_HEADER:
            i += 4;
            break;
        case CLIP_SET_LAYER:
            i += 2;
            break;
        case CLIP_CLEAR_SCREEN:
        case CLIP_END_OF_SENDING:
            i += 1;
            break;
        default:
            return fail();
        }
    }
    return fragments;
}

}  // namespace band_fixture
