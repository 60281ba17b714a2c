// Compact fields of drawable objects: a point in four bytes (CompactPoint) and a colour in two
// (CompactColour). A drawing holds millions of stroke points, each with a position and a colour
// that nearly always fit that small; a value that does not is kept whole in a process-wide table
// beside the objects, named by the field's own address, so every value still round-trips.
//
// Like the objects that hold them, the fields have no lock of their own: a field is written by
// one thread at a time. The tables behind them are shared and locked.
#pragma once

#include <atomic>
#include <cstdint>

#include <zov.h>

#include "raziri/export.h"
#include "raziri/geometry.h"

// A Point_t stored in two 16-bit coordinates when both lie in -32767..32767, and whole in the
// table of far points otherwise.
class RAZIRI_API CompactPoint {
public:
    CompactPoint() noexcept = default;
    CompactPoint(const CompactPoint& other) noexcept { *this = Point_t(other); }
    ~CompactPoint()
    {
        if (m_x == kFar)
            ForgetFar();
    }

    CompactPoint& operator=(const CompactPoint& other) noexcept { return *this = Point_t(other); }
    CompactPoint& operator=(Point_t p) noexcept
    {
        if (p.x < -kLimit || p.x > kLimit || p.y < -kLimit || p.y > kLimit) {
            StoreFar(p);
        } else {
            if (m_x == kFar)
                ForgetFar();
            m_x = static_cast<int16_t>(p.x);
            m_y = static_cast<int16_t>(p.y);
        }
        return *this;
    }

    operator Point_t() const noexcept { return m_x != kFar ? Point_t(m_x, m_y) : FarPoint(); }
    bool operator==(Point_t p) const noexcept { return Point_t(*this) == p; }
    bool operator!=(Point_t p) const noexcept { return Point_t(*this) != p; }
    bool IsOrigin() const noexcept { return m_x == 0 && m_y == 0; }

private:
    static constexpr int kLimit = 32767;
    static constexpr int16_t kFar = INT16_MIN;  // in m_x: the point is in the table

    [[gnu::noinline]] void StoreFar(Point_t p) noexcept;
    [[gnu::noinline]] void ForgetFar() noexcept;
    [[gnu::noinline]] Point_t FarPoint() const noexcept;

    int16_t m_x = 0;
    int16_t m_y = 0;
};

// A COLORREF stored as its place in the process's table of distinct colours, of which there are
// a handful in any drawing; once that table is full (65,535 colours), further colours are kept
// whole in a table of far colours.
class RAZIRI_API CompactColour {
public:
    CompactColour() noexcept = default;  // 0, black: the first colour of the table
    CompactColour(const CompactColour& other) noexcept { *this = COLORREF(other); }
    ~CompactColour()
    {
        if (m_index == kFar)
            ForgetFar();
    }

    CompactColour& operator=(const CompactColour& other) noexcept { return *this = COLORREF(other); }
    CompactColour& operator=(COLORREF c) noexcept;

    operator COLORREF() const noexcept
    {
        return m_index != kFar ? s_colours[m_index].load(std::memory_order_relaxed) : FarColour();
    }

private:
    static constexpr uint16_t kFar = UINT16_MAX;  // the colour is in the table of far colours

    // The distinct colours by their place, every place below the far mark, read without a lock:
    // a place is filled once, before it is handed to anyone. Place 0 is black, the colour of a
    // field never given one.
    static std::atomic<COLORREF> s_colours[kFar];

    // The place of c in the table, which takes c in when it is new; false once it is full.
    static bool PlaceOf(COLORREF c, uint16_t& place) noexcept;
    // A colour other than the one this thread stored last.
    [[gnu::noinline]] CompactColour& AssignOther(COLORREF c) noexcept;
    [[gnu::noinline]] void ForgetFar() noexcept;
    [[gnu::noinline]] COLORREF FarColour() const noexcept;

    uint16_t m_index = 0;
};
