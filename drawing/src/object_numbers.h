// Object numbers: the four bytes by which a link or a layer's object list names a drawable
// object. A point that lives in the point pool is named by its slot's number; any other object (a
// picture, a point on the stack) gets a number from a table of far objects the first time it is
// named, and its address keeps that number for the rest of the program, as it would keep a pointer.
// Numbers compare as their objects' addresses do.
#pragma once

#include <cstdint>

#include "point_pool.h"
#include "raziri/sketch_object.h"

struct ObjectNumbers {
    // The number of nothing.
    static constexpr std::uint32_t kNone = 0;

    static std::uint32_t NumberOf(const CSketchObject* object) noexcept
    {
        if (!object)
            return kNone;
        return object->m_pooled ? point_pool::NumberOf(object) : FarNumberOf(object);
    }

    // The object a number names (as dangling as a pointer to a deleted object would be).
    static CSketchObject* ObjectNumbered(std::uint32_t number) noexcept
    {
        if (number == kNone)
            return nullptr;
        if (number & kFar)
            return FarObjectNumbered(number);
        return static_cast<CSketchObject*>(point_pool::SlotNumbered(number));
    }

private:
    static constexpr std::uint32_t kFar = 0x8000'0000u;  // slot numbers stay below it

    static std::uint32_t FarNumberOf(const CSketchObject* object) noexcept;
    static CSketchObject* FarObjectNumbered(std::uint32_t number) noexcept;
};
