#include "MemoryMap.h"

namespace {

constexpr uint32_t NO_BUS = 0xFFFFFFFFu;
constexpr uint32_t MIB_4 = 0x400000u;

uint32_t BankOf(uint32_t bus) {
    return (bus >> 16) & 0xFFu;
}

uint32_t AddressOf(uint32_t bus) {
    return bus & 0xFFFFu;
}

bool IsWorkRam(uint32_t bank) {
    return bank == 0x7E || bank == 0x7F;
}

// `at` as the offset read, when the image holds it.
bool Found(uint32_t at, uint32_t romSize, uint32_t* offset) {
    if (at >= romSize)
        return false;
    if (offset)
        *offset = at;
    return true;
}

// What a map states as fixed facts; each map adds its two conversions.
struct MapFacts {
    RomMap kind;
    const char* name;
    uint32_t headerAt;
    uint32_t maxImageSize;
    uint32_t bankSize;
};

class FactsMap : public MemoryMap {
public:
    explicit constexpr FactsMap(MapFacts facts) : m_facts(facts) {}
    RomMap Kind() const final { return m_facts.kind; }
    const char* Name() const final { return m_facts.name; }
    uint32_t HeaderAt() const final { return m_facts.headerAt; }
    uint32_t MaxImageSize() const final { return m_facts.maxImageSize; }
    uint32_t BankSize() const final { return m_facts.bankSize; }

private:
    MapFacts m_facts;
};

// 32 KiB of the image at $8000-$FFFF of each bank, bank bit 7 a mirror.
class LoRomMap final : public FactsMap {
public:
    constexpr LoRomMap() : FactsMap({ROM_MAP_LOROM, "LoROM", LOROM_HEADER_AT, MIB_4, 0x8000}) {}
    bool BusToOffset(uint32_t bus, uint32_t romSize, uint32_t* offset) const override {
        const uint32_t bank = BankOf(bus);
        const uint32_t address = AddressOf(bus);
        if (IsWorkRam(bank) || address < 0x8000)
            return false;
        return Found(((bank & 0x7Fu) << 15) | (address & 0x7FFFu), romSize, offset);
    }
    uint32_t OffsetToBus(uint32_t offset) const override {
        if (offset >= MIB_4)
            return NO_BUS;
        uint32_t bank = offset >> 15;
        if (bank >= 0x7E)
            bank |= 0x80; // $7E and $7F are work RAM: their mirrors name them
        return (bank << 16) | 0x8000u | (offset & 0x7FFFu);
    }
};

// Whole 64 KiB banks at $40-$7D and $C0-$FF, their upper halves also at
// $8000-$FFFF of $00-$3F and $80-$BF.
class HiRomMap final : public FactsMap {
public:
    constexpr HiRomMap() : FactsMap({ROM_MAP_HIROM, "HiROM", HIROM_HEADER_AT, MIB_4, 0x10000}) {}
    bool BusToOffset(uint32_t bus, uint32_t romSize, uint32_t* offset) const override {
        const uint32_t bank = BankOf(bus);
        const uint32_t address = AddressOf(bus);
        if (IsWorkRam(bank) || ((bank & 0x40) == 0 && address < 0x8000))
            return false;
        return Found(((bank & 0x3Fu) << 16) | address, romSize, offset);
    }
    uint32_t OffsetToBus(uint32_t offset) const override {
        return offset < MIB_4 ? 0xC00000u + offset : NO_BUS;
    }
};

const LoRomMap LOROM_MAP;
const HiRomMap HIROM_MAP;

} // namespace

const MemoryMap& MemoryMapOf(RomMap map) {
    switch (map) {
    case ROM_MAP_HIROM:
        return HIROM_MAP;
    default:
        return LOROM_MAP;
    }
}

bool BusToRomOffset(RomMap map, uint32_t bus, uint32_t romSize, uint32_t* offset) {
    return MemoryMapOf(map).BusToOffset(bus, romSize, offset);
}

uint32_t RomOffsetToBus(RomMap map, uint32_t offset) {
    return MemoryMapOf(map).OffsetToBus(offset);
}

bool SameRomByte(RomMap map, uint32_t a, uint32_t b, uint32_t romSize) {
    const MemoryMap& memory = MemoryMapOf(map);
    uint32_t offsetA, offsetB;
    return memory.BusToOffset(a, romSize, &offsetA) && memory.BusToOffset(b, romSize, &offsetB) &&
           offsetA == offsetB;
}
