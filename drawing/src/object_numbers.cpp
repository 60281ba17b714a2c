// Object numbers: slot numbers for pooled points, a process-wide table for every other object.
#include "object_numbers.h"

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Objects outside the pool, numbered in the order they were first named. Numbers are looked up
// without the lock: blocks of entries are made once and never move.
class FarObjects {
public:
    std::uint32_t NumberOf(const CSketchObject* object)
    {
        std::lock_guard guard(m_lock);
        const auto [at, added] = m_numbers.try_emplace(object, m_count);
        if (added) {
            if ((m_count >> kBlockBits) >= kMaxBlocks)
                throw std::bad_alloc();
            std::atomic<std::atomic<CSketchObject*>*>& block = m_blocks[m_count >> kBlockBits];
            if (!block.load(std::memory_order_relaxed))
                block.store(new std::atomic<CSketchObject*>[kBlockEntries](), std::memory_order_release);
            block.load(std::memory_order_relaxed)[m_count & (kBlockEntries - 1)].store(
                const_cast<CSketchObject*>(object), std::memory_order_release);
            ++m_count;
        }
        return at->second;
    }

    CSketchObject* ObjectNumbered(std::uint32_t number) const noexcept
    {
        if ((number >> kBlockBits) >= kMaxBlocks)
            return nullptr;
        const std::atomic<CSketchObject*>* block = m_blocks[number >> kBlockBits].load(std::memory_order_acquire);
        return block ? block[number & (kBlockEntries - 1)].load(std::memory_order_acquire) : nullptr;
    }

private:
    static constexpr unsigned kBlockBits = 12;
    static constexpr std::uint32_t kBlockEntries = 1u << kBlockBits;
    static constexpr std::uint32_t kMaxBlocks = 1u << 12;  // 16M far objects

    std::mutex m_lock;
    std::unordered_map<const CSketchObject*, std::uint32_t> m_numbers;
    std::uint32_t m_count = 0;
    std::atomic<std::atomic<CSketchObject*>*> m_blocks[kMaxBlocks] = {};
};

// Far objects are named until the end of the program, so the table is never destroyed.
FarObjects& TheFarObjects()
{
    static FarObjects* const table = new FarObjects;
    return *table;
}

}  // namespace

std::uint32_t ObjectNumbers::FarNumberOf(const CSketchObject* object) noexcept
{
    return kFar | TheFarObjects().NumberOf(object);
}

CSketchObject* ObjectNumbers::FarObjectNumbered(std::uint32_t number) noexcept
{
    return TheFarObjects().ObjectNumbered(number & ~kFar);
}
