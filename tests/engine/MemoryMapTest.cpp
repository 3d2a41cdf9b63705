// The memory-map interface: each map's facts, the boundaries of every map
// (the last byte of a bank, each mirror, the first address that is not ROM,
// every hole), and every map agreeing with itself in both directions.
#include "MemoryMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr uint32_t MIB = 0x100000;

TEST(MemoryMapInterface, EachMapNamesItselfAndItsHeader) {
    struct Case {
        RomMap map;
        const char* name;
        uint32_t headerAt;
        uint32_t maxSize;
        uint32_t bankSize;
    };
    const Case cases[] = {
        {ROM_MAP_LOROM, "LoROM", 0x7FC0, 4 * MIB, 0x8000},
        {ROM_MAP_HIROM, "HiROM", 0xFFC0, 4 * MIB, 0x10000},
        {ROM_MAP_EXLOROM, "ExLoROM", 0x407FC0, 8 * MIB - 0x10000, 0x8000},
        {ROM_MAP_EXHIROM, "ExHiROM", 0x40FFC0, 8 * MIB, 0x10000},
        {ROM_MAP_SA1, "SA-1", 0x7FC0, 4 * MIB, 0x8000},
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

// The bus addresses of the further maps on an 8 MiB image: NONE where the
// address is not ROM.
TEST(MemoryMapInterface, ExtendedMapBoundaries) {
    struct Case {
        RomMap map;
        uint32_t bus;
        uint32_t offset;
    };
    const Case cases[] = {
        // ExHiROM: first 4 MiB at $C0-$FF and the $80-$BF upper halves.
        {ROM_MAP_EXHIROM, 0xC00000, 0x000000},
        {ROM_MAP_EXHIROM, 0xC0FFFF, 0x00FFFF},
        {ROM_MAP_EXHIROM, 0xFFFFFF, 0x3FFFFF},
        {ROM_MAP_EXHIROM, 0x808000, 0x008000},
        {ROM_MAP_EXHIROM, 0xBFFFFF, 0x3FFFFF},
        {ROM_MAP_EXHIROM, 0x807FFF, NONE}, // below $8000 of $80-$BF
        // ...the second half at $40-$7D and the $00-$3F upper halves.
        {ROM_MAP_EXHIROM, 0x400000, 0x400000},
        {ROM_MAP_EXHIROM, 0x40FFFF, 0x40FFFF},
        {ROM_MAP_EXHIROM, 0x7DFFFF, 0x7DFFFF},
        {ROM_MAP_EXHIROM, 0x00FFC0, 0x40FFC0}, // the header the CPU sees
        {ROM_MAP_EXHIROM, 0x3E8000, 0x7E8000}, // beyond $7D: only these halves
        {ROM_MAP_EXHIROM, 0x3FFFFF, 0x7FFFFF},
        {ROM_MAP_EXHIROM, 0x7E0000, NONE}, // work RAM
        {ROM_MAP_EXHIROM, 0x7FFFFF, NONE},
        {ROM_MAP_EXHIROM, 0x001FFF, NONE}, // RAM and registers
        {ROM_MAP_EXHIROM, 0x3F7FFF, NONE},
        // ExLoROM: the first 4 MiB at $80-$FF, the rest at $00-$7D.
        {ROM_MAP_EXLOROM, 0x808000, 0x000000},
        {ROM_MAP_EXLOROM, 0x80FFFF, 0x007FFF},
        {ROM_MAP_EXLOROM, 0x818000, 0x008000},
        {ROM_MAP_EXLOROM, 0xFFFFFF, 0x3FFFFF},
        {ROM_MAP_EXLOROM, 0x008000, 0x400000},
        {ROM_MAP_EXLOROM, 0x00FFC0, 0x407FC0},
        {ROM_MAP_EXLOROM, 0x7DFFFF, 0x7EFFFF},
        {ROM_MAP_EXLOROM, 0x7E8000, NONE},
        {ROM_MAP_EXLOROM, 0x7F8000, NONE},
        {ROM_MAP_EXLOROM, 0x807FFF, NONE}, // the low half of a bank
        {ROM_MAP_EXLOROM, 0x407FFF, NONE},
        // SA-1 at power-on: blocks 0-3 LoROM-style and as $C0-$FF.
        {ROM_MAP_SA1, 0x008000, 0x000000},
        {ROM_MAP_SA1, 0x1FFFFF, 0x0FFFFF},
        {ROM_MAP_SA1, 0x208000, 0x100000},
        {ROM_MAP_SA1, 0x3FFFFF, 0x1FFFFF},
        {ROM_MAP_SA1, 0x808000, 0x200000},
        {ROM_MAP_SA1, 0x9FFFFF, 0x2FFFFF},
        {ROM_MAP_SA1, 0xA08000, 0x300000},
        {ROM_MAP_SA1, 0xBFFFFF, 0x3FFFFF},
        {ROM_MAP_SA1, 0xC00000, 0x000000},
        {ROM_MAP_SA1, 0xCFFFFF, 0x0FFFFF},
        {ROM_MAP_SA1, 0xD00000, 0x100000},
        {ROM_MAP_SA1, 0xE00000, 0x200000},
        {ROM_MAP_SA1, 0xF00000, 0x300000},
        {ROM_MAP_SA1, 0xFFFFFF, 0x3FFFFF},
        {ROM_MAP_SA1, 0x002200, NONE}, // registers
        {ROM_MAP_SA1, 0x003000, NONE}, // I-RAM
        {ROM_MAP_SA1, 0x0037FF, NONE},
        {ROM_MAP_SA1, 0x006000, NONE}, // BW-RAM
        {ROM_MAP_SA1, 0x007FFF, NONE},
        {ROM_MAP_SA1, 0x400000, NONE}, // BW-RAM banks
        {ROM_MAP_SA1, 0x4FFFFF, NONE},
        {ROM_MAP_SA1, 0x608000, NONE}, // no ROM at $50-$7D
        {ROM_MAP_SA1, 0x7E8000, NONE}, // work RAM
        {ROM_MAP_SA1, 0x807FFF, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << MemoryMapOf(c.map).Name() << " " << std::hex << c.bus);
        uint32_t offset = 0xDEAD;
        const bool rom = MemoryMapOf(c.map).BusToOffset(c.bus, 8 * MIB, &offset);
        EXPECT_EQ(rom, c.offset != NONE);
        if (rom) {
            EXPECT_EQ(offset, c.offset);
        }
    }
    // A smaller image ends the ROM, mirror or not.
    EXPECT_FALSE(MemoryMapOf(ROM_MAP_EXHIROM).BusToOffset(0x400000, 4 * MIB, nullptr));
    EXPECT_FALSE(MemoryMapOf(ROM_MAP_SA1).BusToOffset(0xA08000, 3 * MIB, nullptr));
    EXPECT_TRUE(MemoryMapOf(ROM_MAP_SA1).BusToOffset(0x9FFFFF, 3 * MIB, nullptr));
}

TEST(MemoryMapInterface, CanonicalAddresses) {
    struct Case {
        RomMap map;
        uint32_t offset;
        uint32_t bus;
    };
    const Case cases[] = {
        {ROM_MAP_EXHIROM, 0x000000, 0xC00000}, {ROM_MAP_EXHIROM, 0x3FFFFF, 0xFFFFFF},
        {ROM_MAP_EXHIROM, 0x400000, 0x400000}, {ROM_MAP_EXHIROM, 0x7DFFFF, 0x7DFFFF},
        {ROM_MAP_EXHIROM, 0x7E0000, NONE},     {ROM_MAP_EXHIROM, 0x7E7FFF, NONE},
        {ROM_MAP_EXHIROM, 0x7E8000, 0x3E8000}, {ROM_MAP_EXHIROM, 0x7FFFFF, 0x3FFFFF},
        {ROM_MAP_EXHIROM, 0x800000, NONE},     {ROM_MAP_EXLOROM, 0x000000, 0x808000},
        {ROM_MAP_EXLOROM, 0x3FFFFF, 0xFFFFFF}, {ROM_MAP_EXLOROM, 0x400000, 0x008000},
        {ROM_MAP_EXLOROM, 0x7EFFFF, 0x7DFFFF}, {ROM_MAP_EXLOROM, 0x7F0000, NONE},
        {ROM_MAP_SA1, 0x000000, 0x008000},     {ROM_MAP_SA1, 0x0FFFFF, 0x1FFFFF},
        {ROM_MAP_SA1, 0x100000, 0x208000},     {ROM_MAP_SA1, 0x200000, 0x808000},
        {ROM_MAP_SA1, 0x3FFFFF, 0xBFFFFF},     {ROM_MAP_SA1, 0x400000, NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryMapOf(c.map).OffsetToBus(c.offset), c.bus)
            << MemoryMapOf(c.map).Name() << " " << std::hex << c.offset;

    // Every canonical address reads its offset back, in every map.
    for (RomMap kind :
         {ROM_MAP_LOROM, ROM_MAP_HIROM, ROM_MAP_EXLOROM, ROM_MAP_EXHIROM, ROM_MAP_SA1}) {
        const MemoryMap& map = MemoryMapOf(kind);
        for (uint32_t offset = 0; offset < 8 * MIB; offset += 0x3FF1) {
            const uint32_t bus = map.OffsetToBus(offset);
            uint32_t back = NONE;
            if (bus == NONE) {
                EXPECT_TRUE(offset >= map.MaxImageSize() || kind == ROM_MAP_EXHIROM)
                    << map.Name() << " " << std::hex << offset;
                continue;
            }
            ASSERT_TRUE(map.BusToOffset(bus, 8 * MIB, &back)) << map.Name() << " " << offset;
            EXPECT_EQ(back, offset) << map.Name();
        }
    }
}

} // namespace
