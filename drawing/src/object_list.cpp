// SketchObjectList: a layer's primitives as object numbers, in the order they were added.
#include "raziri/object_list.h"

#include <algorithm>

#include "object_numbers.h"
#include "raziri/sketch_object.h"

namespace {

// Deleted primitives wait for the tidying until there are this many, and more than primitives.
constexpr std::size_t kTidyAfter = 4096;

CSketchObject* ObjectOf(std::uint32_t entry) noexcept
{
    return ObjectNumbers::ObjectNumbered(entry);
}

// An entry can be a gap left by release, or an object that Delete has unlisted but Tidy has not
// yet destroyed. Both count as absent, and the gap must be tested first because it names no object
// to ask.
bool InList(std::uint32_t entry) noexcept
{
    return entry != ObjectNumbers::kNone && ObjectOf(entry)->IsListed();
}

}  // namespace

SketchObjectList::iterator::iterator(Entries::iterator at, Entries::iterator end) noexcept : m_at(at), m_end(end)
{
    SkipGaps();
}

// Keeps the iterator either at the end or on a listed object, which is what lets operator* use the
// entry without a check.
void SketchObjectList::iterator::SkipGaps() noexcept
{
    while (m_at != m_end && !InList(*m_at))
        ++m_at;
}

CSketchObject* SketchObjectList::iterator::operator*() const noexcept
{
    return ObjectOf(*m_at);
}

SketchObjectList::iterator& SketchObjectList::iterator::operator++() noexcept
{
    ++m_at;
    SkipGaps();
    return *this;
}

SketchObjectList::iterator SketchObjectList::iterator::operator++(int) noexcept
{
    iterator before = *this;
    ++*this;
    return before;
}

SketchObjectList::~SketchObjectList()
{
    clear();
}

// Searches backwards, since the tail of the entries may be gaps or deleted objects; gives end() if
// nothing listed is found.
SketchObjectList::iterator SketchObjectList::last() noexcept
{
    for (auto at = m_entries.end(); at != m_entries.begin();) {
        --at;
        if (InList(*at))
            return iterator(at, m_entries.end());
    }
    return end();
}

// The object must not be null, as its listed flag is set here. From now on the list owns it and
// will delete it unless it is released.
void SketchObjectList::push_back(CSketchObject* object)
{
    m_entries.push_back(ObjectNumbers::NumberOf(object));
    object->SetListed(true);
    ++m_count;
}

// Hands the object back to the caller: the entry becomes a gap, so neither Tidy nor clear will
// delete the object. The entries do not shift, so other iterators stay valid.
SketchObjectList::iterator SketchObjectList::release(iterator position) noexcept
{
    if (position.m_at == m_entries.end())
        return position;
    ObjectOf(*position.m_at)->SetListed(false);
    *position.m_at = ObjectNumbers::kNone;
    --m_count;
    return ++position;
}

void SketchObjectList::Delete(CSketchObject* object) noexcept
{
    // Only the flag and the counts change at first; the object stays allocated until Tidy, which
    // spares a search through the entries for each deletion. Out of 10000 objects, the 5001st
    // deletion leaves 4999 and triggers the tidying. That moves entries, so iterators must not be
    // kept across this call.
    object->SetListed(false);
    --m_count;
    ++m_deleted;
    if (m_deleted > kTidyAfter && m_deleted > m_count)
        Tidy();
}

void SketchObjectList::DeleteDiscarded() noexcept
{
    // From the end: a vertex goes before the one its rectangle hangs on.
    for (auto at = m_entries.rbegin(); at != m_entries.rend(); ++at) {
        if (!InList(*at))
            continue;
        CSketchObject* const object = ObjectOf(*at);
        if (object->GetGroup() != OBJGROUP_DISCARD)
            continue;
        object->TakeOutForDeletion();
        object->SetListed(false);
        delete object;
        *at = ObjectNumbers::kNone;
        --m_count;
    }
    Tidy();
}

void SketchObjectList::Tidy() noexcept
{
    // The predicate deletes as it goes, which works because remove_if applies it exactly once to
    // each entry. Survivors keep their order.
    const auto gone = std::remove_if(m_entries.begin(), m_entries.end(), [](std::uint32_t entry) {
        if (entry == ObjectNumbers::kNone)
            return true;
        CSketchObject* const object = ObjectOf(entry);
        if (object->IsListed())
            return false;
        delete object;
        return true;
    });
    m_entries.erase(gone, m_entries.end());
    m_deleted = 0;
}

void SketchObjectList::clear() noexcept
{
    // Objects already unlisted by Delete are destroyed here too, since their entries still name
    // them; released ones are gaps and are passed over.
    for (auto at = m_entries.rbegin(); at != m_entries.rend(); ++at)
        if (*at != ObjectNumbers::kNone)
            delete ObjectOf(*at);
    m_entries.clear();
    m_count = m_deleted = 0;
}

void SketchObjectList::Splice(SketchObjectList& other)
{
    if (&other == this)
        return;
    // The objects keep their listed flags and the deleted ones waiting in the other list move
    // along, so their count must move too. Emptying the other list leaves each object with one
    // owner.
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
    m_count += other.m_count;
    m_deleted += other.m_deleted;
    other.m_entries.clear();
    other.m_count = other.m_deleted = 0;
}
