// Drawable objects: CSketchObject, the base of everything a drawing holds (group, position,
// bounding rectangle, the two links that chain stroke vertices), and its primitives: the picture
// base CSketchBitmapObject, the single pen point CSketchPoint, the stroke vertex CLinkedPoint and
// the line object CSketchILine; the factory CreateSketchPoint and the OBJECT_GROUP kinds.
//
// Objects have no lock: a drawing's objects are touched under the drawing's lock. An object never
// owns the objects it links to; a layer owns the primitives in its object list.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include <zov.h>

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

// A layer's object list: it owns every primitive of the layer, in arrival order. Each primitive
// remembers its own place in it, so the layer takes one out without a search.
using SketchObjectList = std::list<std::unique_ptr<CSketchObject>>;

// Bits of CSketchObject::Unlink.
inline constexpr unsigned UNLINK_NEXT = 1;           // detach from the successor
inline constexpr unsigned UNLINK_PREVIOUS = 2;       // detach from the predecessor
inline constexpr unsigned UNLINK_REPAIR_NEXT = 4;    // with UNLINK_NEXT: the successor's predecessor becomes ours
inline constexpr unsigned UNLINK_REPAIR_PREVIOUS = 8;// with UNLINK_PREVIOUS: the predecessor's successor becomes ours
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

    OBJECT_GROUP GetGroup() const noexcept { return group; }
    void SetGroup(OBJECT_GROUP g) noexcept { group = g; }
    Point_t GetCoords() const noexcept { return position; }
    CSketchObject* GetPrevious() const noexcept { return previous; }
    CSketchObject* GetNext() const noexcept { return next; }
    void SetNext(CSketchObject* o) noexcept { next = o; }
    // Stores the predecessor and recomputes the bounding rectangle through SetPosition.
    void SetPrevious(CSketchObject* o);

    // The object's place in its layer's object list; only the layer sets and clears it.
    bool IsListed() const noexcept { return listed; }
    SketchObjectList::iterator GetListPlace() const noexcept { return listPlace; }
    void SetListPlace(SketchObjectList::iterator place) noexcept
    {
        listPlace = place;
        listed = true;
    }
    void ClearListPlace() noexcept { listed = false; }

protected:
    // Links prev's successor to the new object when prev is given.
    explicit CSketchObject(CSketchObject* prev = nullptr) noexcept;

    // Assignment of every field for the points' operator=; the list place stays.
    void CopyFields(const CSketchObject& other) noexcept;

    CSketchObject* previous = nullptr;
    CSketchObject* next = nullptr;
    SketchObjectList::iterator listPlace{};
    Point_t position;
    Rect_t boundingRect;
    OBJECT_GROUP group = OBJGROUP_DISCARD;

private:
    bool listed = false;
};

// The base of pictures: the shown size in drawing units, and what a drawing context needs to show
// the picture (its packed DIB and the pixels of the part inside a clip), which the picture
// class supplies.
class RAZIRI_API CSketchBitmapObject : public CSketchObject {
public:
    uint8_t GetWidth() const override;
    virtual void SetSize(SIZE s);

    // The packed DIB, still owned by the picture; null when it holds none.
    virtual BITMAPINFO* GetBitmap() = 0;
    // The pixels of the part of the picture inside clip (rows counted from the bottom for a
    // bottom-up DIB) and, when asked for, its size in drawing units.
    virtual void CalculateClipIntersection(const Rect_t& clip, Rect_t* pixels, SIZE* visibleSize) const = 0;

protected:
    explicit CSketchBitmapObject(CSketchObject* prev = nullptr) noexcept;

    SIZE size;
};

// A single pen point: drawn as a dot of its width, sent as one point.
class RAZIRI_API CSketchPoint : public CSketchObject {
public:
    explicit CSketchPoint(unsigned char width = 1, CSketchObject* prev = nullptr) noexcept;

    uint32_t Draw(SketchDrawingContext& ctx) override;
    // A point outside a non-null clip is skipped with 0.
    uint32_t Send(SketchDrawingContext& ctx) override;
    uint8_t GetWidth() const override { return width; }
    COLORREF GetColor() const override { return colour; }
    // The bounding rectangle covers the pen: (p - h, p + h) with h = ceil(width / 2), at least 1 x 1.
    void SetPosition(Point_t p) override;
    // Copies every field, group, position, bounds and both links included.
    virtual CSketchPoint& operator=(const CSketchPoint& other) noexcept;

    // The bounding rectangle is not recomputed.
    void SetWidth(unsigned char w) noexcept { width = w; }
    void SetColor(COLORREF c) noexcept { colour = c; }

protected:
    uint8_t width;
    COLORREF colour = 0;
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
    COLORREF GetColor() const override { return colour; }

    Point_t GetStartPosition() const noexcept { return start; }
    void SetStartPosition(Point_t p) noexcept { start = p; }
    unsigned short GetLength() const noexcept { return length; }
    void SetLength(unsigned short v) noexcept { length = v; }
    unsigned short GetDirection() const noexcept { return direction; }
    void SetDirection(unsigned short v) noexcept { direction = v; }
    unsigned short GetAmplitude() const noexcept { return amplitude; }
    void SetAmplitude(unsigned short v) noexcept { amplitude = v; }
    unsigned short GetPeriod() const noexcept { return period; }
    void SetPeriod(unsigned short v) noexcept { period = v; }
    unsigned short GetThickness() const noexcept { return thickness; }
    void SetThickness(unsigned short v) noexcept { thickness = v; }
    void SetColor(COLORREF c) noexcept { colour = c; }

private:
    Point_t start;
    uint16_t length = 0;
    uint16_t direction = 0;
    uint16_t amplitude = 0;
    uint16_t period = 0;
    uint16_t thickness = 0;
    COLORREF colour = 0;
};

// A new stroke vertex of that width continuing prev (null starts a stroke), allocated by the
// library; null when memory runs out. It belongs to the caller until a drawing takes it.
RAZIRI_API CLinkedPoint* CreateSketchPoint(unsigned char width, CSketchObject* prev);
