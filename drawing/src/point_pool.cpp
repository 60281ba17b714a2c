// The point pool: 64 KiB chunks of 24-byte slots, each thread with a few spare slots of its own.
#include "point_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace point_pool {

namespace detail {

std::atomic<ChunkHead*> g_chunks[kMaxChunks] [[gnu::visibility("hidden")]];
thread_local ThreadSlots t_slots [[gnu::tls_model("initial-exec"), gnu::visibility("hidden")]];

}  // namespace detail

namespace {

using namespace detail;

static_assert(kChunkBytes / kSlotBytes <= (1u << kSlotBits));
constexpr unsigned kHeaderSlots = 2;  // the chunk's own header; slot numbers start after it, never 0
// A chunk is one heap header short of its alignment, so that the heap can place the next chunk
// right behind it instead of leaving an aligned chunk's worth of gap; its last slot goes with it.
constexpr std::size_t kHeapHeaderBytes = 16;
constexpr std::size_t kChunkAllocation = kChunkBytes - kHeapHeaderBytes;
constexpr unsigned kSlotsPerChunk = kChunkAllocation / kSlotBytes;

struct FreeSlot {
    FreeSlot* next;
};

// The head of a chunk (its place in the table first); its slots follow.
struct Chunk : ChunkHead {
    std::uint32_t handedOut;  // slots taken and not given back, threads' spare slots included
    std::uint32_t untouched;  // the first slot never handed out
    FreeSlot* free;           // slots given back
    Chunk* previousWithRoom;  // the chunks that have room, a list the pool takes slots from
    Chunk* nextWithRoom;
    bool hasRoomListed;
};
static_assert(sizeof(Chunk) <= kHeaderSlots * kSlotBytes);

Chunk* ChunkOf(const void* slot) noexcept
{
    return static_cast<Chunk*>(ChunkHeadOf(slot));
}

class Pool {
public:
    // Up to n slots into out, the number returned; fewer only when memory runs out.
    unsigned Take(void** out, unsigned n) noexcept
    {
        std::lock_guard guard(m_lock);
        unsigned taken = 0;
        while (taken < n) {
            Chunk* chunk = m_withRoom;
            if (!chunk && !(chunk = NewChunk()))
                break;
            while (taken < n && HasRoom(*chunk))
                out[taken++] = TakeFrom(*chunk);
            if (!HasRoom(*chunk))
                Unlist(*chunk);
        }
        return taken;
    }

    void Give(void* const* slots, unsigned n) noexcept
    {
        std::lock_guard guard(m_lock);
        for (unsigned i = 0; i < n; ++i) {
            Chunk& chunk = *ChunkOf(slots[i]);
            Unpoison(slots[i], sizeof(FreeSlot));
            chunk.free = new (slots[i]) FreeSlot{chunk.free};
            Poison(slots[i], sizeof(FreeSlot));
            if (!chunk.hasRoomListed)
                List(chunk);
            if (--chunk.handedOut == 0)
                Retire(chunk);
        }
    }

private:
    static bool HasRoom(const Chunk& chunk) noexcept { return chunk.free || chunk.untouched < kSlotsPerChunk; }

    // A slot for a thread's spares: it stays poisoned until Allocate hands it out.
    static void* TakeFrom(Chunk& chunk) noexcept
    {
        ++chunk.handedOut;
        if (FreeSlot* slot = chunk.free) {
            Unpoison(slot, sizeof(FreeSlot));
            chunk.free = slot->next;
            slot->~FreeSlot();
            Poison(slot, sizeof(FreeSlot));
            return slot;
        }
        return reinterpret_cast<unsigned char*>(&chunk) + kSlotBytes * chunk.untouched++;
    }

    // Every slot of the chunk is free, and poisoned: none holds a point.
    static void Reset(Chunk& chunk, std::uint32_t index) noexcept
    {
        auto* slots = reinterpret_cast<unsigned char*>(&chunk) + kHeaderSlots * kSlotBytes;
        Poison(slots, kChunkAllocation - kHeaderSlots * kSlotBytes);
        chunk.index = index;
        chunk.handedOut = 0;
        chunk.untouched = kHeaderSlots;
        chunk.free = nullptr;
        chunk.previousWithRoom = chunk.nextWithRoom = nullptr;
        chunk.hasRoomListed = false;
    }

    Chunk* NewChunk() noexcept
    {
        Chunk* chunk = m_spare;
        m_spare = nullptr;
        if (!chunk) {
            std::uint32_t index = m_nextIndex;
            if (!m_freeIndexes.empty())
                index = m_freeIndexes.back();
            else if (index == kMaxChunks)
                return nullptr;
            void* block = nullptr;
            if (posix_memalign(&block, kChunkBytes, kChunkAllocation) != 0)
                return nullptr;
            if (index == m_nextIndex)
                ++m_nextIndex;
            else
                m_freeIndexes.pop_back();
            chunk = new (block) Chunk;
            Reset(*chunk, index);
            g_chunks[index].store(chunk, std::memory_order_release);
        }
        List(*chunk);
        return chunk;
    }

    // Every slot has come back: one empty chunk stays for the next growth, the others go back to
    // the heap.
    void Retire(Chunk& chunk) noexcept
    {
        Unlist(chunk);
        if (!m_spare) {
            Reset(chunk, chunk.index);
            m_spare = &chunk;
            return;
        }
        g_chunks[chunk.index].store(nullptr, std::memory_order_release);
        m_freeIndexes.push_back(chunk.index);
        chunk.~Chunk();
        Unpoison(&chunk, kChunkAllocation);
        std::free(&chunk);
    }

    void List(Chunk& chunk) noexcept
    {
        chunk.previousWithRoom = nullptr;
        chunk.nextWithRoom = m_withRoom;
        if (m_withRoom)
            m_withRoom->previousWithRoom = &chunk;
        m_withRoom = &chunk;
        chunk.hasRoomListed = true;
    }

    void Unlist(Chunk& chunk) noexcept
    {
        if (!chunk.hasRoomListed)
            return;
        if (chunk.previousWithRoom)
            chunk.previousWithRoom->nextWithRoom = chunk.nextWithRoom;
        else
            m_withRoom = chunk.nextWithRoom;
        if (chunk.nextWithRoom)
            chunk.nextWithRoom->previousWithRoom = chunk.previousWithRoom;
        chunk.hasRoomListed = false;
    }

    std::mutex m_lock;
    Chunk* m_withRoom = nullptr;
    Chunk* m_spare = nullptr;
    std::vector<std::uint32_t> m_freeIndexes;  // places in the table whose chunks went back
    std::uint32_t m_nextIndex = 0;
};

// Points are freed until the very end of the program (static objects hold some), so the pool is
// never destroyed.
Pool& ThePool()
{
    static Pool* const pool = new Pool;
    return *pool;
}

constexpr unsigned kBatch = kCacheSlots / 2;

// Gives the thread's spare slots back when the thread ends.
struct ThreadSlotsReturn {
    ~ThreadSlotsReturn()
    {
        ThePool().Give(t_slots.slots, t_slots.count);
        t_slots.count = 0;
        t_slots.gone = true;
    }
};

thread_local ThreadSlotsReturn t_slotsReturn;

void ArrangeReturn(ThreadSlots& own) noexcept
{
    if (own.returnArranged)
        return;
    own.returnArranged = true;
    [[maybe_unused]] ThreadSlotsReturn& arranged = t_slotsReturn;  // its destructor runs at the thread's end
}

}  // namespace

namespace detail {

void* AllocateFromPool() noexcept
{
    ThreadSlots& own = t_slots;
    void* slot = nullptr;
    if (own.gone) {
        ThePool().Take(&slot, 1);
    } else {
        ArrangeReturn(own);
        own.count = ThePool().Take(own.slots, kBatch);
        // Handed out from the top: reversed, the points of a stroke follow one another in memory.
        std::reverse(own.slots, own.slots + own.count);
        if (own.count > 0)
            slot = own.slots[--own.count];
    }
    if (slot)
        Unpoison(slot, kSlotBytes);
    own.fresh = slot;
    return slot;
}

void FreeToPool(void* slot) noexcept
{
    if (!slot)
        return;
    Poison(slot, kSlotBytes);
    ThreadSlots& own = t_slots;
    if (own.gone) {
        ThePool().Give(&slot, 1);
        return;
    }
    ArrangeReturn(own);
    if (own.count == kCacheSlots) {
        own.count -= kBatch;
        ThePool().Give(own.slots + own.count, kBatch);
    }
    own.slots[own.count++] = slot;
}

}  // namespace detail

}  // namespace point_pool
