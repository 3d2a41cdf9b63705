#include "MemoryMap.h"

#include "Notation.h"

#include <cstdio>
#include <cstring>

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

// The two layouts the maps are made of, each within 4 MiB. LoROM-style:
// 32 KiB a bank at $8000-$FFFF, bank bit 7 a mirror; no ROM in work RAM or
// a bank's low half.
bool LoRomHole(uint32_t bank, uint32_t address) {
    return IsWorkRam(bank) || address < 0x8000;
}

uint32_t LoRomOffset(uint32_t bank, uint32_t address) {
    return ((bank & 0x7Fu) << 15) | (address & 0x7FFFu);
}

// The LoROM-style address of `offset` in `bank`.
uint32_t LoRomBus(uint32_t bank, uint32_t offset) {
    return (bank << 16) | 0x8000u | (offset & 0x7FFFu);
}

// HiROM-style: 64 KiB a bank, banks $40 apart mirroring each other; no ROM
// in work RAM or the low half of a bank of $00-$3F and $80-$BF.
bool HiRomHole(uint32_t bank, uint32_t address) {
    return IsWorkRam(bank) || ((bank & 0x40) == 0 && address < 0x8000);
}

uint32_t HiRomOffset(uint32_t bank, uint32_t address) {
    return ((bank & 0x3Fu) << 16) | address;
}

// The extended maps' 4 MiB half of a bank: $80-$FF the first, $00-$7F the
// second.
uint32_t ExtendedHalf(uint32_t bank) {
    return (bank & 0x80) ? 0 : MIB_4;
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
        return !LoRomHole(bank, address) && Found(LoRomOffset(bank, address), romSize, offset);
    }
    uint32_t OffsetToBus(uint32_t offset) const override {
        if (offset >= MIB_4)
            return NO_BUS;
        uint32_t bank = offset >> 15;
        if (bank >= 0x7E)
            bank |= 0x80; // $7E and $7F are work RAM: their mirrors name them
        return LoRomBus(bank, offset);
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
        return !HiRomHole(bank, address) && Found(HiRomOffset(bank, address), romSize, offset);
    }
    uint32_t OffsetToBus(uint32_t offset) const override {
        return offset < MIB_4 ? 0xC00000u + offset : NO_BUS;
    }
};

// Up to 8 MiB in two 4 MiB halves: the first seen as HiROM at $C0-$FF
// (and the upper halves at $80-$BF), the second at $40-$7D (and the upper
// halves at $00-$3F). Banks $7E and $7F are work RAM, so of the second
// half's last 128 KiB only the upper halves show, at $3E and $3F:8000.
class ExHiRomMap final : public FactsMap {
public:
    constexpr ExHiRomMap()
        : FactsMap({ROM_MAP_EXHIROM, "ExHiROM", EXHIROM_HEADER_AT, 2 * MIB_4, 0x10000}) {}
    bool BusToOffset(uint32_t bus, uint32_t romSize, uint32_t* offset) const override {
        const uint32_t bank = BankOf(bus);
        const uint32_t address = AddressOf(bus);
        return !HiRomHole(bank, address) &&
               Found(ExtendedHalf(bank) + HiRomOffset(bank, address), romSize, offset);
    }
    uint32_t OffsetToBus(uint32_t offset) const override {
        if (offset < MIB_4)
            return 0xC00000u + offset;
        if (offset < 0x7E0000u)
            return offset; // $40:0000-$7D:FFFF
        if (offset < 2 * MIB_4 && (offset & 0x8000u))
            return offset - 0x400000u; // $3E:8000-$3F:FFFF
        return NO_BUS;
    }
};

// LoROM over up to 8 MiB: the first 4 MiB at $80-$FF:8000-$FFFF, the rest
// at $00-$7D:8000-$FFFF (so the CPU's vectors at $00:FFE0 are read from
// 0x407FE0). Banks $7E and $7F are work RAM: the last 64 KiB of an 8 MiB
// image has no address.
class ExLoRomMap final : public FactsMap {
public:
    constexpr ExLoRomMap()
        : FactsMap({ROM_MAP_EXLOROM, "ExLoROM", EXLOROM_HEADER_AT, 2 * MIB_4 - 0x10000, 0x8000}) {}
    bool BusToOffset(uint32_t bus, uint32_t romSize, uint32_t* offset) const override {
        const uint32_t bank = BankOf(bus);
        const uint32_t address = AddressOf(bus);
        return !LoRomHole(bank, address) &&
               Found(ExtendedHalf(bank) + LoRomOffset(bank, address), romSize, offset);
    }
    uint32_t OffsetToBus(uint32_t offset) const override {
        if (offset >= MaxImageSize())
            return NO_BUS;
        return LoRomBus(((offset & 0x3FFFFFu) >> 15) | (offset < MIB_4 ? 0x80u : 0u), offset);
    }
};

// The SA-1 board as it starts: four 1 MiB blocks of the image (the Super
// MMC's banks C, D, E and F, at their power-on values 0 to 3) seen
// LoROM-style at $8000-$FFFF of $00-$1F, $20-$3F, $80-$9F and $A0-$BF, and
// HiROM-style as whole banks at $C0-$CF, $D0-$DF, $E0-$EF and $F0-$FF.
// Everything else is the board's RAM and registers ($2200-$23FF, I-RAM at
// $3000-$37FF, BW-RAM at $6000-$7FFF and $40-$4F), work RAM ($7E-$7F) or
// open bus. The LoROM-style addresses are the canonical ones: the vectors
// and the code the CPUs start in stand there. A program that writes other
// blocks into the bank registers ($2220-$2223) later shows other bytes
// there; the map keeps the layout the board starts with.
class Sa1Map final : public FactsMap {
public:
    constexpr Sa1Map() : FactsMap({ROM_MAP_SA1, "SA-1", LOROM_HEADER_AT, MIB_4, 0x8000}) {}
    bool BusToOffset(uint32_t bus, uint32_t romSize, uint32_t* offset) const override {
        const uint32_t bank = BankOf(bus);
        const uint32_t address = AddressOf(bus);
        if (bank >= 0xC0) // block (bank >> 4) & 3, 64 KiB a bank
            return Found(HiRomOffset(bank, address), romSize, offset);
        if ((bank & 0x40) != 0 || address < 0x8000)
            return false;
        // $00-$1F block 0, $20-$3F block 1, $80-$9F block 2, $A0-$BF block 3.
        const uint32_t block = ((bank >> 6) & 2u) | ((bank >> 5) & 1u);
        return Found((block << 20) | LoRomOffset(bank & 0x1Fu, address), romSize, offset);
    }
    uint32_t OffsetToBus(uint32_t offset) const override {
        if (offset >= MIB_4)
            return NO_BUS;
        const uint32_t block = offset >> 20;
        return LoRomBus(((block & 2u) << 6) | ((block & 1u) << 5) | ((offset >> 15) & 0x1Fu),
                        offset);
    }
};

const LoRomMap LOROM_MAP;
const HiRomMap HIROM_MAP;
const ExHiRomMap EXHIROM_MAP;
const ExLoRomMap EXLOROM_MAP;
const Sa1Map SA1_MAP;

} // namespace

const MemoryMap& MemoryMapOf(RomMap map) {
    switch (map) {
    case ROM_MAP_HIROM:
        return HIROM_MAP;
    case ROM_MAP_EXHIROM:
        return EXHIROM_MAP;
    case ROM_MAP_EXLOROM:
        return EXLOROM_MAP;
    case ROM_MAP_SA1:
        return SA1_MAP;
    default:
        return LOROM_MAP;
    }
}

void WriteLineBusAddress(char* out, const MemoryMap& map, uint64_t offset) {
    const uint32_t bus = offset <= 0xFFFFFFFFu ? map.OffsetToBus(uint32_t(offset)) : NO_BUS;
    if (bus == NO_BUS) {
        std::memcpy(out, "--/----", 7);
        return;
    }
    WriteHex2(out, uint8_t(bus >> 16));
    out[2] = '/';
    WriteHex2(out + 3, uint8_t(bus >> 8));
    WriteHex2(out + 5, uint8_t(bus));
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

std::string BusAddressText(uint32_t bus) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X:%04X", unsigned(bus >> 16 & 0xFF),
                  unsigned(bus & 0xFFFF));
    return text;
}
