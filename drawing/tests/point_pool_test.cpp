// The point pool's promises: a chunk whose slots have all come back goes back to the heap, and
// under AddressSanitizer a slot that holds no point is reported when it is used. The chunk test
// runs on a pool of this program's own, built from the pool's source; the sanitizer's on the
// library's points.
#include "point_pool.h"

#include "raziri/sketch_object.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kSlotsPerChunk = point_pool::detail::kChunkBytes / point_pool::kSlotBytes;

std::uint32_t ChunkNumber(std::uint32_t slotNumber)
{
    return slotNumber >> point_pool::detail::kSlotBits;
}

}  // namespace

TEST(PointPoolTest, AChunkWhoseSlotsAllComeBackGoesBackToTheHeap)
{
    // Three chunks' worth, taken and given back on a thread of their own, whose spare slots come
    // back when it ends.
    std::vector<std::uint32_t> numbers;
    std::thread([&] {
        std::vector<void*> slots;
        for (std::size_t i = 0; i < 3 * kSlotsPerChunk; ++i)
            slots.push_back(point_pool::Allocate());
        for (void* slot : slots) {
            ASSERT_NE(slot, nullptr);
            numbers.push_back(point_pool::NumberOf(slot));
        }
        for (void* slot : slots)
            point_pool::Free(slot);
    }).join();

    std::set<std::uint32_t> chunks;
    for (std::uint32_t number : numbers)
        chunks.insert(ChunkNumber(number));
    ASSERT_GE(chunks.size(), 3u);
    std::size_t kept = 0;
    for (std::uint32_t chunk : chunks)
        kept += point_pool::SlotNumbered(chunk << point_pool::detail::kSlotBits) != nullptr ? 1 : 0;
    EXPECT_EQ(kept, 1u) << "one empty chunk stays for the next growth, the others go back";
}

#if defined(RAZIRI_POOL_POISONS)

TEST(PointPoolDeathTest, AUseOfAFreedPointIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CLinkedPoint* volatile point = CreateSketchPoint(1, nullptr);
            delete point;
            [[maybe_unused]] volatile unsigned width = point->GetWidth();
        },
        "use-after-poison");
}

TEST(PointPoolDeathTest, SpaceNoPointWasGivenIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* volatile slot = static_cast<unsigned char*>(point_pool::Allocate());
            [[maybe_unused]] volatile unsigned char next = slot[point_pool::kSlotBytes];
        },
        "use-after-poison");
}

#endif
