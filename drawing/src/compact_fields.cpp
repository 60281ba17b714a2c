// Compact fields: the far points and colours kept whole, and the process's table of colours.
#include "raziri/compact_fields.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "kept_values.h"

namespace {

// Each kind of kept value has a table of its own.
struct KeptPoint {
    Point_t point;
};
struct KeptColour {
    COLORREF colour = 0;
};

// The places of the colours in the table, for the first field of each colour on each thread.
struct ColourPlaces {
    static ColourPlaces& The()
    {
        static ColourPlaces* const places = new ColourPlaces;
        return *places;
    }

    std::mutex lock;
    std::unordered_map<COLORREF, uint16_t> places{{0, 0}};
    uint16_t count = 1;
};

// The colour this thread stored last and its place: the points of a stroke share one.
struct LastColour {
    COLORREF colour;
    uint16_t place;
};
thread_local LastColour t_lastColour [[gnu::tls_model("initial-exec")]] = {0, 0};

}  // namespace

// ---- CompactPoint -----------------------------------------------------------------------------

void CompactPoint::StoreFar(Point_t p) noexcept
{
    KeptValues<KeptPoint>::The().Keep(this, KeptPoint{p});
    m_x = kFar;
    m_y = 0;
}

void CompactPoint::ForgetFar() noexcept
{
    KeptValues<KeptPoint>::The().Forget(this);
}

Point_t CompactPoint::FarPoint() const noexcept
{
    return KeptValues<KeptPoint>::The().Find(this).point;
}

// ---- CompactColour ----------------------------------------------------------------------------

std::atomic<COLORREF> CompactColour::s_colours[kFar];

bool CompactColour::PlaceOf(COLORREF c, uint16_t& place) noexcept
{
    ColourPlaces& table = ColourPlaces::The();
    std::lock_guard guard(table.lock);
    if (const auto at = table.places.find(c); at != table.places.end()) {
        place = at->second;
        return true;
    }
    if (table.count == kFar)
        return false;
    s_colours[table.count].store(c, std::memory_order_relaxed);
    table.places.emplace(c, table.count);
    place = table.count++;
    return true;
}

CompactColour& CompactColour::operator=(COLORREF c) noexcept
{
    const LastColour& last = t_lastColour;
    if (c != last.colour) [[unlikely]]
        return AssignOther(c);
    if (m_index == kFar) [[unlikely]]
        ForgetFar();
    m_index = last.place;
    return *this;
}

CompactColour& CompactColour::AssignOther(COLORREF c) noexcept
{
    uint16_t place = 0;
    if (!PlaceOf(c, place)) {
        KeptValues<KeptColour>::The().Keep(this, KeptColour{c});
        m_index = kFar;
        return *this;
    }
    t_lastColour = {c, place};
    if (m_index == kFar)
        ForgetFar();
    m_index = place;
    return *this;
}

COLORREF CompactColour::FarColour() const noexcept
{
    return KeptValues<KeptColour>::The().Find(this).colour;
}

void CompactColour::ForgetFar() noexcept
{
    KeptValues<KeptColour>::The().Forget(this);
}
