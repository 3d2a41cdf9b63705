// The source writer allocates a fixed number of blocks per call, none per
// line: the count of operator new calls is the same for a range of a few
// hundred instructions and for one a hundred times as long.
#include "Ca65Harness.h"

#include "Notation.h"
#include "Run.h"
#include "SinkBuffer.h"

#include <atomic>
#include <new>

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace ca65test;

namespace {

uint64_t AllocationsFor(uint32_t bytes, Ca65Stats* stats) {
    Ca65Range range;
    range.rangeMode = RANGE_BYTE_COUNT;
    range.end = bytes;
    range.notation = OFFSET_LOROM;
    CountingSink sink;
    uint64_t before = g_allocations.load();
    EXPECT_EQ(WriteCa65Source(range, sink, stats), CA65_WRITTEN);
    return g_allocations.load() - before;
}

} // namespace

TEST(Ca65Allocations, NoAllocationPerLine) {
    ScratchDir dir;
    ASSERT_TRUE(LoadRom(dir, RandomBytes(0x40000, 5)));
    Ca65Stats small, large;
    uint64_t few = AllocationsFor(0x400, &small);
    uint64_t many = AllocationsFor(0x3FF00, &large); // more than one output block
    ASSERT_GT(large.instructions, 100 * small.instructions);
    EXPECT_EQ(few, many);
    EXPECT_LE(many, 4u);
}
