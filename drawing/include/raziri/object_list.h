// SketchObjectList: a layer's object list. It owns every primitive of the layer, in the order the
// primitives were added, and names each by its four-byte object number, so that a drawing of
// millions of points spends four bytes a point on it.
//
// A primitive that its layer deletes by name (the primitives of a parsed object the layer drops)
// leaves the list at once; since the list does not know where it stands, its object is destroyed
// with the next tidying of the list, which comes once such primitives outnumber the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>

#include "raziri/export.h"

class CSketchObject;

class RAZIRI_API SketchObjectList {
    using Entries = std::deque<std::uint32_t>;

public:
    // A position: a primitive of the list, or the list's end.
    class RAZIRI_API iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CSketchObject*;
        using difference_type = std::ptrdiff_t;
        using pointer = CSketchObject* const*;
        using reference = CSketchObject*;

        iterator() = default;
        CSketchObject* operator*() const noexcept;
        iterator& operator++() noexcept;
        iterator operator++(int) noexcept;
        bool operator==(const iterator& other) const noexcept { return m_at == other.m_at; }

    private:
        friend class SketchObjectList;
        // The first primitive at or after at.
        iterator(Entries::iterator at, Entries::iterator end) noexcept;
        void SkipGaps() noexcept;

        Entries::iterator m_at;
        Entries::iterator m_end;
    };

    SketchObjectList() = default;
    SketchObjectList(const SketchObjectList&) = delete;
    SketchObjectList& operator=(const SketchObjectList&) = delete;
    // Deletes every primitive.
    ~SketchObjectList();

    iterator begin() noexcept { return iterator(m_entries.begin(), m_entries.end()); }
    iterator end() noexcept { return iterator(m_entries.end(), m_entries.end()); }
    // The last primitive; end() when there is none.
    iterator last() noexcept;
    bool empty() const noexcept { return m_count == 0; }
    std::size_t size() const noexcept { return m_count; }

    // Appends the object, which belongs to the list from now on.
    void push_back(CSketchObject* object);
    // Takes the primitive at position out of the list without deleting it (it is the caller's
    // from then on); the position after it.
    iterator release(iterator position) noexcept;
    // The primitive, which must be in the list and out of any chain, leaves the list and is
    // deleted.
    void Delete(CSketchObject* object) noexcept;
    // Deletes every primitive marked OBJGROUP_DISCARD, each taken out of its chain first.
    void DeleteDiscarded() noexcept;
    // Deletes every primitive.
    void clear() noexcept;
    // Moves every primitive of other, in order, to the end of this list.
    void Splice(SketchObjectList& other);

private:
    // Destroys the objects of deleted primitives and closes the gaps.
    void Tidy() noexcept;

    Entries m_entries;          // object numbers; 0 where a primitive left
    std::size_t m_count = 0;    // primitives in the list
    std::size_t m_deleted = 0;  // entries whose objects left the list by Delete and wait for Tidy
};
