// The point pool: the storage of stroke points. A drawing holds millions of them, all of one
// size, so they live in slots of 64 KiB chunks instead of the general heap: no header, no
// rounding, and each slot has a number of four bytes (its chunk's place in the pool's table and
// its own place in the chunk) through which links and layers name it.
//
// Any thread may allocate and free. Each thread keeps a few slots of its own, so most calls take
// no lock; the pool's lock is taken once per batch. A chunk whose slots have all come back is
// given back to the heap.
//
// Under AddressSanitizer every slot that holds no point (free, spare or never handed out) is
// poisoned, so that the sanitizer reports a use of a freed point as it would on the heap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define RAZIRI_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAZIRI_POOL_POISONS 1
#endif
#endif

#if defined(RAZIRI_POOL_POISONS)
#include <sanitizer/asan_interface.h>
#endif

namespace point_pool {

// Every slot holds this many bytes.
inline constexpr std::size_t kSlotBytes = 24;

namespace detail {

// Tells the sanitizer that bytes hold no point (poison) or may be used again (unpoison).
inline void Poison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) noexcept
{
#if defined(RAZIRI_POOL_POISONS)
    ASAN_POISON_MEMORY_REGION(p, n);
#endif
}

inline void Unpoison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) noexcept
{
#if defined(RAZIRI_POOL_POISONS)
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

// A thread's spare slots, taken from the pool and given back in batches. Plain data, so that
// reaching it costs no call: the library is loaded with the program, never opened later, so its
// thread data sits in the initial block.
inline constexpr unsigned kCacheSlots = 64;

struct ThreadSlots {
    void* slots[kCacheSlots];
    unsigned count;
    bool returnArranged;  // the thread's end gives the slots back
    bool gone;            // the thread is ending: calls go to the pool itself
    const void* fresh;    // the last slot handed out, until an object claims it
};

// Both are the library's own (hidden), so that its code reaches them without the symbol table.
extern thread_local ThreadSlots t_slots [[gnu::tls_model("initial-exec"), gnu::visibility("hidden")]];

void* AllocateFromPool() noexcept;
void FreeToPool(void* slot) noexcept;

inline constexpr std::size_t kChunkBytes = 64 * 1024;  // also the chunks' alignment: a slot finds its chunk
inline constexpr unsigned kSlotBits = 12;              // a slot's place in its chunk: below 2^12
inline constexpr unsigned kMaxChunks = 1u << 16;       // 4 GiB of points; numbers stay below 2^31

// Every chunk begins with its place in the table.
struct ChunkHead {
    std::uint32_t index;
};

// The chunks by their place; null where a chunk went back to the heap.
extern std::atomic<ChunkHead*> g_chunks[kMaxChunks] [[gnu::visibility("hidden")]];

inline ChunkHead* ChunkHeadOf(const void* slot) noexcept
{
    return reinterpret_cast<ChunkHead*>(reinterpret_cast<std::uintptr_t>(slot) & ~(kChunkBytes - 1));
}

}  // namespace detail

// A slot, or null when memory runs out.
inline void* Allocate() noexcept
{
    detail::ThreadSlots& own = detail::t_slots;
    if (own.count == 0 || own.gone)
        return detail::AllocateFromPool();
    void* slot = own.slots[--own.count];
    detail::Unpoison(slot, kSlotBytes);
    own.fresh = slot;
    return slot;
}

// Gives back a slot that Allocate returned (null is ignored).
inline void Free(void* slot) noexcept
{
    detail::ThreadSlots& own = detail::t_slots;
    if (own.count == detail::kCacheSlots || !own.returnArranged || own.gone || !slot)
        return detail::FreeToPool(slot);
    detail::Poison(slot, kSlotBytes);
    own.slots[own.count++] = slot;
}

// Whether p is the slot that this thread's last Allocate returned and that no object has claimed
// yet; claims it. An object's constructor asks, to learn that it lives in a slot.
inline bool ClaimFreshSlot(const void* p) noexcept
{
    detail::ThreadSlots& own = detail::t_slots;
    if (!p || p != own.fresh)
        return false;
    own.fresh = nullptr;
    return true;
}

// The number of a slot: never 0, below 2^31.
inline std::uint32_t NumberOf(const void* slot) noexcept
{
    const detail::ChunkHead* chunk = detail::ChunkHeadOf(slot);
    const auto offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(slot) & (detail::kChunkBytes - 1));
    return (chunk->index << detail::kSlotBits) | (offset / kSlotBytes);
}

// The slot of a number; null when its chunk has gone back to the heap.
inline void* SlotNumbered(std::uint32_t number) noexcept
{
    if ((number >> detail::kSlotBits) >= detail::kMaxChunks)
        return nullptr;
    detail::ChunkHead* chunk = detail::g_chunks[number >> detail::kSlotBits].load(std::memory_order_acquire);
    if (!chunk)
        return nullptr;
    constexpr std::uint32_t kSlotMask = (1u << detail::kSlotBits) - 1;
    return reinterpret_cast<unsigned char*>(chunk) + kSlotBytes * (number & kSlotMask);
}

}  // namespace point_pool
