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

// The distinct colours by their place, every place below the far mark, read without a lock: a
// place is filled once, before it is handed to anyone. Place 0 is black, the colour of a field
// never given one.
constexpr uint16_t kTableColours = UINT16_MAX;
std::atomic<COLORREF> g_colours[kTableColours];

// The places of the colours, for the first field of each colour on each thread.
class ColourPlaces {
public:
    static ColourPlaces& The()
    {
        static ColourPlaces* const places = new ColourPlaces;
        return *places;
    }

    // The place of c; false once the table is full.
    bool PlaceOf(COLORREF c, uint16_t& place)
    {
        std::lock_guard guard(m_lock);
        if (const auto at = m_places.find(c); at != m_places.end()) {
            place = at->second;
            return true;
        }
        if (m_count == kTableColours)
            return false;
        g_colours[m_count].store(c, std::memory_order_relaxed);
        m_places.emplace(c, m_count);
        place = m_count++;
        return true;
    }

private:
    ColourPlaces() { m_places.emplace(0, 0); }

    std::mutex m_lock;
    std::unordered_map<COLORREF, uint16_t> m_places;
    uint16_t m_count = 1;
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
    if (!ColourPlaces::The().PlaceOf(c, place)) {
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

CompactColour::operator COLORREF() const noexcept
{
    if (m_index != kFar)
        return g_colours[m_index].load(std::memory_order_relaxed);
    return KeptValues<KeptColour>::The().Find(this).colour;
}

void CompactColour::ForgetFar() noexcept
{
    KeptValues<KeptColour>::The().Forget(this);
}
