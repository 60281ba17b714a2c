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

bool InList(std::uint32_t entry) noexcept
{
    return entry != ObjectNumbers::kNone && ObjectOf(entry)->IsListed();
}

}  // namespace

SketchObjectList::iterator::iterator(Entries::iterator at, Entries::iterator end) noexcept : at(at), end(end)
{
    SkipGaps();
}

void SketchObjectList::iterator::SkipGaps() noexcept
{
    while (at != end && !InList(*at))
        ++at;
}

CSketchObject* SketchObjectList::iterator::operator*() const noexcept
{
    return ObjectOf(*at);
}

SketchObjectList::iterator& SketchObjectList::iterator::operator++() noexcept
{
    ++at;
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

SketchObjectList::iterator SketchObjectList::last() noexcept
{
    for (auto at = entries.end(); at != entries.begin();) {
        --at;
        if (InList(*at))
            return iterator(at, entries.end());
    }
    return end();
}

void SketchObjectList::push_back(CSketchObject* object)
{
    entries.push_back(ObjectNumbers::NumberOf(object));
    object->SetListed(true);
    ++count;
}

SketchObjectList::iterator SketchObjectList::release(iterator position) noexcept
{
    if (position.at == entries.end())
        return position;
    ObjectOf(*position.at)->SetListed(false);
    *position.at = ObjectNumbers::kNone;
    --count;
    return ++position;
}

void SketchObjectList::Delete(CSketchObject* object) noexcept
{
    object->SetListed(false);
    --count;
    ++deleted;
    if (deleted > kTidyAfter && deleted > count)
        Tidy();
}

void SketchObjectList::DeleteDiscarded() noexcept
{
    // From the end: a vertex goes before the one its rectangle hangs on.
    for (auto at = entries.rbegin(); at != entries.rend(); ++at) {
        if (!InList(*at))
            continue;
        CSketchObject* const object = ObjectOf(*at);
        if (object->GetGroup() != OBJGROUP_DISCARD)
            continue;
        object->TakeOutForDeletion();
        object->SetListed(false);
        delete object;
        *at = ObjectNumbers::kNone;
        --count;
    }
    Tidy();
}

void SketchObjectList::Tidy() noexcept
{
    const auto gone = std::remove_if(entries.begin(), entries.end(), [](std::uint32_t entry) {
        if (entry == ObjectNumbers::kNone)
            return true;
        CSketchObject* const object = ObjectOf(entry);
        if (object->IsListed())
            return false;
        delete object;
        return true;
    });
    entries.erase(gone, entries.end());
    deleted = 0;
}

void SketchObjectList::clear() noexcept
{
    for (auto at = entries.rbegin(); at != entries.rend(); ++at)
        if (*at != ObjectNumbers::kNone)
            delete ObjectOf(*at);
    entries.clear();
    count = deleted = 0;
}

void SketchObjectList::Splice(SketchObjectList& other)
{
    if (&other == this)
        return;
    entries.insert(entries.end(), other.entries.begin(), other.entries.end());
    count += other.count;
    deleted += other.deleted;
    other.entries.clear();
    other.count = other.deleted = 0;
}
