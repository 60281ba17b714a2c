// The cut by a rectangle: the cut of each kind of parsed object (the bodies of their CutToRect),
// Segment_t with its exact crossing test, and the clip of one segment against a closed rectangle that
// the stroke cut walks vertex by vertex.
//
// All arithmetic is exact (integers wide enough for any 32-bit coordinates); a crossing point that
// falls between integer coordinates is truncated toward zero, coordinate by coordinate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "raziri/export.h"
#include "raziri/geometry.h"

class ParsedBitmap;
class ParsedObjectList;
class ParsedSingleObject;
class ParsedStroke;
class SketchDrawingContext;

// The cuts of the rectangle ctx's clip (normalised) out of one parsed object. Each returns the started
// list of the pieces that remain outside the rectangle, in order; the caller takes the pieces and
// adopts their primitives (RegisterObjects). What is cut away is marked OBJGROUP_DISCARD. A null
// result means the object is not cut at all and stays as it is.
//
// A stroke is clipped segment by segment against the closed rectangle: it gives one new stroke per
// run outside, starting where it leaves the rectangle (or at a copy of its own first vertex) and
// ending where it comes back. Every vertex of the pieces is new and gets the width and colour of the
// vertex before it, and its bounding rectangle covers the segment it draws; the stroke keeps its
// chain whole.
RAZIRI_API std::unique_ptr<ParsedObjectList> CutStrokeToRect(ParsedStroke& stroke, SketchDrawingContext& ctx);
// A picture gives up to four cropped copies: the bands above, below, left of and right of the
// rectangle. The old picture is discarded.
RAZIRI_API std::unique_ptr<ParsedObjectList> CutBitmapToRect(ParsedBitmap& bitmap, SketchDrawingContext& ctx);
// Any other single object is removed (an empty list) when the rectangle covers it whole, and kept
// (null) otherwise.
RAZIRI_API std::unique_ptr<ParsedObjectList> CutSingleObjectToRect(ParsedSingleObject& object,
                                                                   SketchDrawingContext& ctx);

class RAZIRI_API Segment_t {
public:
    Segment_t(int x1, int y1, int x2, int y2) noexcept : m_start(x1, y1), m_end(x2, y2) {}
    Segment_t(int16_t x1, int16_t y1, int16_t x2, int16_t y2) noexcept : m_start(x1, y1), m_end(x2, y2) {}
    Segment_t(Point_t from, Point_t to) noexcept : m_start(from), m_end(to) {}

    Point_t GetStart() const noexcept { return m_start; }
    Point_t GetEnd() const noexcept { return m_end; }

    // True when this segment and edge share a point, both closed at their ends; out receives it.
    // Parallel segments never cross, even when they overlap: they share no single point.
    // A segment of zero length crosses edge when its point lies on edge. out is left alone on false.
    bool Intersect(const Segment_t& edge, Point_t& out) const noexcept;

private:
    Point_t m_start;
    Point_t m_end;
};

// The part of the segment from -> to that lies in the closed rectangle r (all four edges inside),
// found by Liang-Barsky clipping. entry is where the segment comes into r (from itself when from lies
// in r), exit where it goes out (to itself when to lies in r); a segment that only touches r has
// entry == exit. r must be normalised.
struct SegmentClip {
    Point_t entry;
    Point_t exit;
    bool fromInside = false;
    bool toInside = false;
};
RAZIRI_API std::optional<SegmentClip> ClipSegmentToRect(Point_t from, Point_t to, const Rect_t& r) noexcept;
