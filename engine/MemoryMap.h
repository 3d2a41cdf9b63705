// Where the bytes of a ROM image appear on the SNES bus under its memory
// map, and back. One interface, one implementation per map: LoROM shows
// each 32 KiB of the image at $8000-$FFFF of one bank; HiROM shows each
// 64 KiB as a whole bank at $C0-$FF (and $40-$7D), with the upper half of
// each also at $8000-$FFFF of banks $00-$3F and $80-$BF; ExHiROM and
// ExLoROM show a second 4 MiB where the plain maps mirror the first; the
// SA-1 board shows four 1 MiB blocks both LoROM-style and as whole banks.
// Offsets count from the image's first byte behind any copier header.
#pragma once

#include "RomHeader.h"

#include <cstdint>
#include <string>

class MemoryMap {
public:
    virtual ~MemoryMap() = default;
    virtual RomMap Kind() const = 0;
    // "LoROM", "HiROM", "ExLoROM", "ExHiROM", "SA-1".
    virtual const char* Name() const = 0;
    // The image offset the CPU reads at 24-bit bus address `bus`, through
    // every mirror; false for RAM, I/O, open bus, or an offset at or after
    // `romSize`.
    virtual bool BusToOffset(uint32_t bus, uint32_t romSize, uint32_t* offset) const = 0;
    // The one canonical bus address that names `offset` in labels and
    // listings; 0xFFFFFFFF when none does.
    virtual uint32_t OffsetToBus(uint32_t offset) const = 0;
    // Image offset of the internal header's title.
    virtual uint32_t HeaderAt() const = 0;
    // The largest image the map shows.
    virtual uint32_t MaxImageSize() const = 0;
    // The image bytes one bank of the canonical addresses holds: 0x8000
    // where a bank shows 32 KiB of the image at $8000-$FFFF, 0x10000 where
    // it shows a whole 64 KiB. The ca65 output cuts and names its segments
    // by it.
    virtual uint32_t BankSize() const = 0;
};

// The implementation of `map`; a value outside the enumeration gives LoROM.
const MemoryMap& MemoryMapOf(RomMap map);

// "BB/AAAA", the canonical bus address of `offset` under `map`, at `out`
// (7 bytes: the place and width of a listing line's offset); "--/----" for
// an offset the map does not show.
void WriteLineBusAddress(char* out, const MemoryMap& map, uint64_t offset);

// The image offset the CPU reads at bus address `bus` (24 bits), through
// every mirror of the map; false where that address is not ROM under the
// map (RAM, registers, the low half of a LoROM bank) or lies at or beyond
// `romSize`.
bool BusToRomOffset(RomMap map, uint32_t bus, uint32_t romSize, uint32_t* offset);

// The one bus address that names image offset `offset` in labels and
// listings of the map (MemoryMap::OffsetToBus): LoROM banks $00-$7D (the
// last 64 KiB of a 4 MiB image, whose banks $7E and $7F are RAM, at $FE and
// $FF), HiROM banks $C0-$FF, and so on. Offsets the map does not show give
// 0xFFFFFFFF.
uint32_t RomOffsetToBus(RomMap map, uint32_t offset);

// True when `a` and `b` name the same image byte under the map.
bool SameRomByte(RomMap map, uint32_t a, uint32_t b, uint32_t romSize);

// A 24-bit bus address as messages and files write it: "BB:AAAA", upper
// case.
std::string BusAddressText(uint32_t bus);
