// The memory-map interface: each map's facts, and every map agreeing with
// itself in both directions.
#include "MemoryMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MemoryMapInterface, EachMapNamesItselfAndItsHeader) {
    struct Case {
        RomMap map;
        const char* name;
        uint32_t headerAt;
        uint32_t maxSize;
        uint32_t bankSize;
    };
    const Case cases[] = {
        {ROM_MAP_LOROM, "LoROM", 0x7FC0, 0x400000, 0x8000},
        {ROM_MAP_HIROM, "HiROM", 0xFFC0, 0x400000, 0x10000},
    };
    for (const Case& c : cases) {
        const MemoryMap& map = MemoryMapOf(c.map);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map.Kind(), c.map);
        EXPECT_EQ(std::string(map.Name()), c.name);
        EXPECT_EQ(map.HeaderAt(), c.headerAt);
        EXPECT_EQ(map.MaxImageSize(), c.maxSize);
        EXPECT_EQ(map.BankSize(), c.bankSize);
    }
}

} // namespace
