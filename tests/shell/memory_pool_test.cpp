// The door's memory pool: two tables of blocks with high-water marks.
#include "door/memory_pool.h"

#include "door/caller_log.h"
#include "tests/shell/shell_fixture.h"

namespace {

using MemoryPoolTest = ShellTest;

// The log is opened first because a full near table reports itself there, as one indented entry.
// Filling every entry puts the mark at kPoolNearEntries, so the next request has nowhere to go and
// gets null.
TEST_F(MemoryPoolTest, FullNearTableFailsAndAsksForMore) {
    OpenLog();
    std::vector<void*> held;
    for (int i = 0; i < kPoolNearEntries; ++i) {
        void* b = PoolAlloc(16);
        ASSERT_NE(b, nullptr) << i;
        held.push_back(b);
    }
    EXPECT_EQ(memoryPool.nearMark, kPoolNearEntries);
    EXPECT_EQ(PoolAlloc(16), nullptr);
    EXPECT_EQ(ReadAll(Path("CALLER")), Entry("INCREASE BMALLOC", true));
    // A freed entry is taken by the next block once the mark is at the end.
    PoolFree(held[5]);
    void* again = PoolAlloc(16);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(memoryPool.nearBlocks[5], again);
    EXPECT_EQ(memoryPool.nearMark, kPoolNearEntries);
}

// The mark is one past the last entry in use, not a count of blocks. With a, b and c in entries 0
// to 2, freeing b leaves it at 3; freeing c drops it over both free entries to 1. The next block
// takes entry 1, so freeing a afterwards leaves the mark at 2.
TEST_F(MemoryPoolTest, FreeLowersTheMarkPastFreeEntries) {
    void* a = PoolAlloc(8);
    void* b = PoolAlloc(8);
    void* c = PoolAlloc(8);
    PoolFree(b);
    EXPECT_EQ(memoryPool.nearMark, 3);   // c is still the last one in use
    PoolFree(c);
    EXPECT_EQ(memoryPool.nearMark, 1);   // past b's free entry too
    EXPECT_EQ(PoolAlloc(8), memoryPool.nearBlocks[1]);
    PoolFree(a);
    EXPECT_EQ(memoryPool.nearMark, 2);
}

TEST_F(MemoryPoolTest, BlocksAreZeroFilled) {
    auto* p = static_cast<uint8_t*>(PoolAlloc(100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
}

TEST_F(MemoryPoolTest, BlockNotInThePoolIsLeftAlone) {
    void* a = PoolAlloc(8);
    void* outside = std::malloc(8);
    PoolFree(outside);
    // Neither a foreign pointer nor null may disturb the table: a keeps entry 0 and the mark stays
    // at 1.
    PoolFree(nullptr);
    EXPECT_EQ(memoryPool.nearBlocks[0], a);
    EXPECT_EQ(memoryPool.nearMark, 1);
    std::free(outside);   // still ours: the pool did not free it
}

TEST_F(MemoryPoolTest, FullFarTableFailsWithoutALogEntry) {
    OpenLog();
    // 70000 does not fit in 16 bits, so this also checks that far sizes are not cut short.
    for (int i = 0; i < kPoolFarEntries; ++i) ASSERT_NE(PoolFarAlloc(70000), nullptr) << i;
    EXPECT_EQ(PoolFarAlloc(10), nullptr);
    EXPECT_EQ(ReadAll(Path("CALLER")), "");
}

TEST_F(MemoryPoolTest, FreeAllTakesNearBlocksOnly) {
    PoolAlloc(8);
    PoolAlloc(8);
    void* far = PoolFarAlloc(1000);
    PoolFreeAll();
    EXPECT_EQ(memoryPool.nearMark, 0);
    EXPECT_EQ(memoryPool.nearBlocks[0], nullptr);
    EXPECT_EQ(memoryPool.farMark, 1);
    EXPECT_EQ(memoryPool.farBlocks[0], far);
    // PoolFreeAll leaves far blocks to their owner, so this one is released by itself.
    PoolFarFree(far);
    EXPECT_EQ(memoryPool.farMark, 0);
}

TEST_F(MemoryPoolTest, NoMemoryGivesNullWithoutTakingAnEntry) {
    OpenLog();
    // Makes the very next allocation fail while both tables still have room. The log stays empty
    // because its message is about a full table, not about memory running out.
    memoryPool.failAfter = 0;
    EXPECT_EQ(PoolAlloc(8), nullptr);
    EXPECT_EQ(PoolFarAlloc(8), nullptr);
    EXPECT_EQ(memoryPool.nearMark, 0);
    EXPECT_EQ(ReadAll(Path("CALLER")), "");
}

TEST_F(MemoryPoolTest, FarBlocksCountAgainstFreeMemory) {
    uint32_t before = FarMemoryFree();
    void* far = PoolFarAlloc(50000);
    // The free figure drops by exactly the size asked for, with no overhead added.
    EXPECT_EQ(FarMemoryFree(), before - 50000);
    PoolFarFree(far);
    EXPECT_EQ(FarMemoryFree(), before);
}

}  // namespace
