// Drawable objects: CSketchObject, the base of everything a drawing holds (group, position,
// bounding rectangle, the two links that chain stroke vertices), and its primitives: the picture
// base CSketchBitmapObject, the single pen point CSketchPoint, the stroke vertex CLinkedPoint and
// the line object CSketchILine; the factory CreateSketchPoint and the OBJECT_GROUP kinds.
//
// Objects have no lock: a drawing's objects are touched under the drawing's lock. An object never
// owns the objects it links to; a layer owns the primitives in its object list.
//
// A drawing holds millions of stroke points, so a point takes 24 bytes: it lives in the library's
// point pool, its links are four-byte object numbers, its position and colour are compact fields,
// and its bounding rectangle is not stored but follows from its position and width and from the
// point it was computed from: none, the origin, or its predecessor, which then knows that its
// successor's rectangle hangs on its position. A rectangle that can no longer follow (the point
// was relinked or given a new width, its predecessor moved or went, or the object was simply
// handed a rectangle) is kept in a table beside the objects, as it stood.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include <zov.h>

#include "raziri/compact_fields.h"
#include "raziri/dib.h"
#include "raziri/export.h"
#include "raziri/geometry.h"

class SketchDrawingContext;
class CSketchObject;

enum OBJECT_GROUP : uint8_t {
    OBJGROUP_DISCARD = 0,  // in a layer's object list, kept by nothing: the layer's flush deletes it
    OBJGROUP_POINT = 1,    // a stroke point
    OBJGROUP_BITMAP = 3,   // a picture
};

// Bits of CSketchObject::Unlink.
inline constexpr unsigned UNLINK_NEXT = 1;             // detach from the successor
inline constexpr unsigned UNLINK_PREVIOUS = 2;         // detach from the predecessor
inline constexpr unsigned UNLINK_REPAIR_NEXT = 4;      // with UNLINK_NEXT: the successor's predecessor becomes ours
inline constexpr unsigned UNLINK_REPAIR_PREVIOUS = 8;  // with UNLINK_PREVIOUS: the predecessor's successor becomes ours
inline constexpr unsigned UNLINK_CUT = UNLINK_NEXT | UNLINK_PREVIOUS;
inline constexpr unsigned UNLINK_TAKE_OUT = UNLINK_CUT | UNLINK_REPAIR_NEXT | UNLINK_REPAIR_PREVIOUS;

// Half of a pen width, rounded up: ceil(w / 2).
constexpr int HalfPenWidth(unsigned w) noexcept
{
    return static_cast<int>((w >> 1) + (w & 1));
}

class RAZIRI_API CSketchObject {
public:
    CSketchObject(const CSketchObject&) = delete;
    CSketchObject& operator=(const CSketchObject&) = delete;
    virtual ~CSketchObject();

    virtual void GetBoundingRect(Rect_t* out);
    // Stores r unchanged.
    virtual void SetBoundingRect(Rect_t r);
    // The part of the object inside clip; single objects report their whole bounding rectangle.
    virtual void GetIntersectRect(Rect_t* out, const Rect_t* clip);
    // Always 0.
    virtual uint32_t Draw(SketchDrawingContext& ctx) = 0;
    // A result word whose low byte is 0 on success and 3 when the object lies outside. At a scale
    // that maps to no device pixel (HasUsableScale) nothing is sent, with 0.
    virtual uint32_t Send(SketchDrawingContext& ctx) = 0;
    virtual uint8_t GetWidth() const;
    virtual COLORREF GetColor() const;
    virtual Point_t GetPosition() const;
    virtual void SetPosition(Point_t p) = 0;
    // Takes the object out of its chain by the UNLINK_* bits; bounding rectangles stay.
    virtual void Unlink(unsigned flags);
    // Link other in front of or behind this object; other's former neighbours are not touched.
    virtual void InsertBefore(CSketchObject* other);
    virtual void InsertAfter(CSketchObject* other);

    OBJECT_GROUP GetGroup() const noexcept { return m_group; }
    void SetGroup(OBJECT_GROUP g) noexcept { m_group = g; }
    Point_t GetCoords() const noexcept { return m_position; }
    CSketchObject* GetPrevious() const noexcept;
    CSketchObject* GetNext() const noexcept;
    // Changes nothing but the link.
    void SetNext(CSketchObject* o) noexcept;
    // Stores the predecessor and recomputes the bounding rectangle through SetPosition.
    void SetPrevious(CSketchObject* o);

    // Whether the object is in a layer's object list; only the list sets it.
    bool IsListed() const noexcept { return m_listed; }
    void SetListed(bool inList) noexcept { m_listed = inList; }
    // For a layer that deletes the object: takes it out of its chain as Unlink(UNLINK_TAKE_OUT)
    // does, letting its own rectangle go with it.
    void TakeOutForDeletion() noexcept;

protected:
    // Links prev's successor to the new object when prev is given.
    explicit CSketchObject(CSketchObject* prev = nullptr) noexcept;

    // Assignment of every field for the points' operator=; the list membership stays.
    void CopyFields(const CSketchObject& other) noexcept;

    // For the point classes: moves the point to p with a rectangle that covers a pen of its
    // width from `from`'s position (null: from p itself) to p.
    void PlaceAt(Point_t p, CSketchObject* from) noexcept;
    // The rectangle as it stands now stays, whatever changes under it from here on.
    void KeepBounds() noexcept;
    // The bounding rectangle, wherever it comes from; PenBounds when the object's pen has half
    // width h.
    Rect_t Bounds() const noexcept;
    Rect_t PenBounds(int h) const noexcept;
    // Moves the vertices of the chain that starts at first by d, in chain order, each rectangle
    // following its already moved predecessor, as SetPosition on each of them would.
    static void MoveChain(CSketchObject* first, Point_t d);
    // The union of the rectangles of the vertices of the chain that starts at first; last becomes
    // the chain's last vertex.
    static Rect_t ChainBounds(CSketchObject* first, CSketchObject*& last);

    // The fields in this order end 21 bytes in, where a point's width and colour follow.
    CompactPoint m_position;

private:
    // Object numbers. The thread that makes a point links the point's predecessor to it while
    // the drawing's thread may relink that predecessor (the link client's stroke marker): the
    // successor link is atomic, without ordering.
    uint32_t m_previous = 0;
    std::atomic<uint32_t> m_next = 0;

private:
    friend struct ObjectNumbers;
    friend class TellgardImage;

    // For a layer that appends this object to its open stroke, whose last vertex is last: what
    // given->SetNext(nullptr) (given: the predecessor the object was made with, when that is not
    // in a layer), last->SetNext(this) and SetPrevious(last) do, with each link looked at once.
    // The object's rectangle joins strokeBounds, the union of the stroke's vertex rectangles (a
    // joined vertex keeps its rectangle while the stroke is open).
    void ContinueStroke(CSketchObject* given, CSketchObject* last, Rect_t& strokeBounds);
    bool IsSuccessor(const CSketchObject* o) const noexcept;

    // Where the bounding rectangle comes from.
    enum BoundsKind : uint8_t {
        kNoBounds,            // (0, 0, 0, 0): never set
        kKeptBounds,          // the table of kept rectangles
        kOwnBounds,           // a pen at the object's own position
        kFromOriginBounds,    // a pen from the origin to the object
        kFromPreviousBounds,  // a pen from the predecessor, which anchors its successor
    };

    // The rectangle from the position as PlaceAt gives it, the old one dropped.
    void HangFrom(CSketchObject* from) noexcept;
    void KeepRect(const Rect_t& r) noexcept;
    void DropBounds() noexcept;
    void KeepSuccessorBounds() noexcept;
    void KeepAnchoredSuccessorBounds() noexcept;
    // A link changes; rectangles that hung on the old one stay as they were.
    void LinkPrevious(CSketchObject* o) noexcept;
    void LinkNext(CSketchObject* o) noexcept;

protected:
    OBJECT_GROUP m_group : 2 = OBJGROUP_DISCARD;

private:
    // One byte with the group.
    BoundsKind m_boundsKind : 3 = kNoBounds;
    bool m_anchorsSuccessor : 1 = false;  // the successor's rectangle spans from this position
    bool m_listed : 1 = false;
    bool m_pooled : 1 = false;  // lives in a slot of the point pool
};

// The base of pictures: the shown size in drawing units, and what a drawing context needs to show
// the picture (its packed DIB and the pixels of the part inside a clip), which the picture
// class supplies. A picture keeps its bounding rectangle itself.
class RAZIRI_API CSketchBitmapObject : public CSketchObject {
public:
    void GetBoundingRect(Rect_t* out) override;
    void SetBoundingRect(Rect_t r) override;
    uint8_t GetWidth() const override;
    virtual void SetSize(SIZE s);

    // The packed DIB, still owned by the picture; null when it holds none.
    virtual BITMAPINFO* GetBitmap() = 0;
    // The pixels of the part of the picture inside clip (rows counted from the bottom for a
    // bottom-up DIB) and, when asked for, its size in drawing units.
    virtual void CalculateClipIntersection(const Rect_t& clip, Rect_t* pixels, SIZE* visibleSize) const = 0;

protected:
    explicit CSketchBitmapObject(CSketchObject* prev = nullptr) noexcept;

    Rect_t m_boundingRect;
    SIZE m_size;
};

// A single pen point: drawn as a dot of its width, sent as one point.
class RAZIRI_API CSketchPoint : public CSketchObject {
public:
    explicit CSketchPoint(unsigned char width = 1, CSketchObject* prev = nullptr) noexcept;

    void GetBoundingRect(Rect_t* out) final;
    uint32_t Draw(SketchDrawingContext& ctx) override;
    // A point outside a non-null clip is skipped with 0.
    uint32_t Send(SketchDrawingContext& ctx) override;
    uint8_t GetWidth() const override { return m_width; }
    COLORREF GetColor() const override { return m_colour; }
    // The bounding rectangle covers the pen: (p - h, p + h) with h = ceil(width / 2), at least 1 x 1.
    void SetPosition(Point_t p) override;
    // Copies every field, group, position, bounds and both links included.
    virtual CSketchPoint& operator=(const CSketchPoint& other) noexcept;

    // The bounding rectangle is not recomputed.
    void SetWidth(unsigned char w) noexcept;
    void SetColor(COLORREF c) noexcept { m_colour = c; }

    // Points made with new live in the point pool; null (or bad_alloc) when it runs out.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

protected:
    uint8_t m_width;
    CompactColour m_colour;
};

// A stroke vertex: drawn and sent as the segment from its predecessor to itself. The first vertex
// of a stroke starts the trace fragment and sets its line width; the last one ends it.
class RAZIRI_API CLinkedPoint : public CSketchPoint {
public:
    explicit CLinkedPoint(unsigned char width = 1, CSketchObject* prev = nullptr) noexcept;

    uint32_t Draw(SketchDrawingContext& ctx) override;
    uint32_t Send(SketchDrawingContext& ctx) override;
    // With a predecessor the bounding rectangle spans the whole segment, widened by this vertex's
    // half width.
    void SetPosition(Point_t p) override;
    using CSketchPoint::operator=;
    virtual CLinkedPoint& operator=(const CLinkedPoint& other) noexcept;
};

// A straight line from a start point by a length and a direction in degrees (0 up, 90 right).
// Abstract: it has no position rule, and nothing creates one.
class RAZIRI_API CSketchILine : public CSketchObject {
public:
    CSketchILine() noexcept;

    uint32_t Draw(SketchDrawingContext& ctx) override;
    // Sends nothing and returns 2.
    uint32_t Send(SketchDrawingContext& ctx) override;
    COLORREF GetColor() const override { return m_colour; }

    Point_t GetStartPosition() const noexcept { return m_start; }
    void SetStartPosition(Point_t p) noexcept { m_start = p; }
    unsigned short GetLength() const noexcept { return m_length; }
    void SetLength(unsigned short v) noexcept { m_length = v; }
    unsigned short GetDirection() const noexcept { return m_direction; }
    void SetDirection(unsigned short v) noexcept { m_direction = v; }
    unsigned short GetAmplitude() const noexcept { return m_amplitude; }
    void SetAmplitude(unsigned short v) noexcept { m_amplitude = v; }
    unsigned short GetPeriod() const noexcept { return m_period; }
    void SetPeriod(unsigned short v) noexcept { m_period = v; }
    unsigned short GetThickness() const noexcept { return m_thickness; }
    void SetThickness(unsigned short v) noexcept { m_thickness = v; }
    void SetColor(COLORREF c) noexcept { m_colour = c; }

private:
    Point_t m_start;
    uint16_t m_length = 0;
    uint16_t m_direction = 0;
    uint16_t m_amplitude = 0;
    uint16_t m_period = 0;
    uint16_t m_thickness = 0;
    COLORREF m_colour = 0;
};

// A new stroke vertex of that width continuing prev (null starts a stroke), allocated by the
// library; null when memory runs out. It belongs to the caller until a drawing takes it.
RAZIRI_API CLinkedPoint* CreateSketchPoint(unsigned char width, CSketchObject* prev);
