// Tracked memory: levels, freeing, failure without leftovers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/tracked_memory.h"

namespace {

// The tests share the global trackedMemory, so it is reset on both sides of each one: a test
// starts with empty lists and a highest level of 0, and leaves no blocks to the next. The near and
// far lists each begin with a head node that holds no block.
class TrackedMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTrackedMemory(); }
    void TearDown() override { ResetTrackedMemory(); }

    // Counts from the head's next, so the head itself is left out and an empty list gives 0.
    static int NearCount() {
        int n = 0;
        for (TrackedNode* p = trackedMemory.nearHead.next; p; p = p->next) ++n;
        return n;
    }
    static int FarCount() {
        int n = 0;
        for (TrackedFarNode* p = trackedMemory.farHead.next; p; p = p->next) ++n;
        return n;
    }
};

TEST_F(TrackedMemoryTest, BlocksAreZeroedAndAppendedInOrder) {
    auto* a = static_cast<uint8_t*>(TrackedAlloc(100, 0));
    auto* b = static_cast<uint8_t*>(TrackedAlloc(7, 3));
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0);
    memset(a, 0xAA, 100);   // the whole size is usable (ASan checks)
    memset(b, 0xBB, 7);
    TrackedNode* first = trackedMemory.nearHead.next;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->block, a);
    EXPECT_EQ(first->size, 100);
    EXPECT_EQ(first->prev, &trackedMemory.nearHead);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->block, b);
    EXPECT_EQ(first->next->level, 3);
    EXPECT_EQ(first->next->prev, first);
    EXPECT_EQ(trackedMemory.nearHead.block, nullptr);
    EXPECT_EQ(trackedMemory.highestLevel, 3);
}

TEST_F(TrackedMemoryTest, FreeOneBlock) {
    void* a = TrackedAlloc(10, 1);
    void* b = TrackedAlloc(20, 1);
    void* c = TrackedAlloc(30, 1);
    int untracked = 0;
    // The address of a local variable must be looked up in the list and refused; handing it to the
    // heap would be an error. The result is the size of the freed block, and 0 when nothing
    // matched.
    EXPECT_EQ(TrackedFree(&untracked), 0);
    EXPECT_EQ(TrackedFree(nullptr), 0);
    EXPECT_EQ(TrackedFarFree(b), 0u);   // a near block is not in the far list
    EXPECT_EQ(NearCount(), 3);
    EXPECT_EQ(TrackedFree(b), 20);      // from the middle: neighbours relinked
    EXPECT_EQ(TrackedFree(b), 0);       // already gone
    // With b gone the list is a, c: the second node must hold c, and its back link must lead to a.
    EXPECT_EQ(trackedMemory.nearHead.next->next->block, c);
    EXPECT_EQ(trackedMemory.nearHead.next->next->prev->block, a);
    EXPECT_EQ(TrackedFree(c), 30);      // the tail
    EXPECT_EQ(TrackedFree(a), 10);
    EXPECT_EQ(trackedMemory.nearHead.next, nullptr);
}

TEST_F(TrackedMemoryTest, LevelsFreeNearAndFarTogether) {
    struct Alloc { bool far; uint32_t size; uint16_t level; };
    const Alloc allocs[] = {
        {false, 10, 0}, {false, 5, 5}, {true, 1000, 5}, {false, 6, 6},
        {false, 7, 5}, {true, 70000, 2}, {false, 3, 6}, {false, 1, 0},
    };
    for (const Alloc& a : allocs)
        ASSERT_NE(a.far ? TrackedFarAlloc(a.size, a.level) : TrackedAlloc(uint16_t(a.size), a.level), nullptr);
    EXPECT_EQ(trackedMemory.highestLevel, 6);

    EXPECT_EQ(FreeLevel(4), 0u);            // a level with no blocks
    // Level 5 has two near blocks (5 and 7 bytes) and one far block (1000), so one call returns
    // 1012. Near blocks of 10, 6, 3 and 1 bytes and the far one of 70000 remain.
    EXPECT_EQ(FreeLevel(5), 5u + 1000 + 7);
    EXPECT_EQ(NearCount(), 4);
    EXPECT_EQ(FarCount(), 1);
    EXPECT_EQ(FreeLevel(5), 0u);
    EXPECT_EQ(FreeLevelsFrom(3), 9u);       // level 6; 5 and 4 empty
    EXPECT_EQ(FreeLevelsFrom(7), 0u);       // above the highest: nothing
    EXPECT_EQ(FreeLevelsFrom(0), 70000u + 10 + 1);
    EXPECT_EQ(NearCount(), 0);
    EXPECT_EQ(FarCount(), 0);
    EXPECT_EQ(trackedMemory.highestLevel, 6);   // the highest level ever used stays
}

TEST_F(TrackedMemoryTest, HighestLevelIsUnsigned) {
    ASSERT_NE(TrackedAlloc(4, 0xFFFF), nullptr);
    ASSERT_NE(TrackedAlloc(4, 1), nullptr);
    // Read as a signed 16-bit number, 0xFFFF would be -1, and the later block at level 1 would
    // replace it as the highest.
    EXPECT_EQ(trackedMemory.highestLevel, 0xFFFF);
    EXPECT_EQ(FreeLevelsFrom(2), 4u);       // covers 65535 down to 2 and stops
    EXPECT_EQ(NearCount(), 1);
    // The range down to 0 must end too: an unsigned counter tested with >= 0 would wrap around and
    // never stop.
    EXPECT_EQ(FreeLevelsFrom(0), 4u);
}

TEST_F(TrackedMemoryTest, FailedAllocationLeavesNothing) {
    // 0: the block itself fails; 1: the block succeeds, its node fails.
    for (int succeed : {0, 1}) {
        trackedMemory.failAfter = succeed;
        EXPECT_EQ(TrackedAlloc(64, 9), nullptr);
        // Set again, because the near request above has used up the count; the far request must
        // fail at the same step.
        trackedMemory.failAfter = succeed;
        EXPECT_EQ(TrackedFarAlloc(64, 9), nullptr);
        EXPECT_EQ(NearCount(), 0);
        EXPECT_EQ(FarCount(), 0);
        EXPECT_EQ(trackedMemory.highestLevel, 0);   // a failed request records no level
    }
    trackedMemory.failAfter = -1;
    EXPECT_NE(TrackedAlloc(64, 1), nullptr);   // LeakSanitizer sees any lost block
}

TEST_F(TrackedMemoryTest, ExitCleanUpRegisteredOnce) {
    for (int i = 0; i < 3; ++i) {
        TrackedAlloc(1, 0);
        TrackedFarAlloc(1, 0);
    }
    RegisterTrackedCleanup();
    ResetTrackedMemory();
    TrackedAlloc(1, 0);
    EXPECT_TRUE(trackedMemory.exitRegistered);
    // One registration must remain after repeated allocations, the explicit call and an allocation
    // that follows a reset.
    EXPECT_EQ(trackedMemory.exitRegistrations, 1);
}

TEST_F(TrackedMemoryTest, ZeroSizedBlocksAreDistinct) {
    void* a = TrackedAlloc(0, 1);
    void* b = TrackedAlloc(0, 1);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(NearCount(), 2);
    // The sum of the freed sizes is 0 although two blocks go, so only the count shows that they
    // were freed.
    EXPECT_EQ(FreeLevel(1), 0u);
    EXPECT_EQ(NearCount(), 0);
}

}  // namespace
