/*
 * Bus addresses and ROM offsets are converted both ways by bit arithmetic alone. Several bus
 * addresses can reach one offset, so SameRomByte compares offsets instead of addresses.
 */
#include "MemoryMap.h"

bool BusToRomOffset(RomMap map, uint32_t bus, uint32_t romSize, uint32_t* offset) {
    const uint32_t bank = (bus >> 16) & 0xFFu;
    const uint32_t address = bus & 0xFFFFu;
    if (bank == 0x7E || bank == 0x7F)
        return false; // work RAM
    uint32_t at;
    if (map == ROM_MAP_HIROM) {
        if ((bank & 0x40) != 0)
            at = ((bank & 0x3Fu) << 16) | address; // $40-$7D, $C0-$FF: whole banks
        else if (address >= 0x8000)
            at = ((bank & 0x3Fu) << 16) | address; // $00-$3F, $80-$BF: upper halves
        else
            return false;
    } else {
        if (address < 0x8000)
            return false;
        // Dropping the bank's top bit folds the mirrors together: 0x018000 and 0x818000 both give
        // offset 0x8000.
        at = ((bank & 0x7Fu) << 15) | (address & 0x7FFFu);
    }
    // On failure `*offset` is left untouched.
    if (at >= romSize)
        return false;
    if (offset)
        *offset = at;
    return true;
}

uint32_t RomOffsetToBus(RomMap map, uint32_t offset) {
    if (map == ROM_MAP_HIROM)
        return offset < 0x400000u ? 0xC00000u + offset : 0xFFFFFFFFu;
    if (offset >= 0x400000u)
        return 0xFFFFFFFFu;
    uint32_t bank = offset >> 15;
    // Offset 0x3F0000 gives bank 0x7E, which is RAM, so its mirror 0xFE is named: 0xFE8000.
    if (bank >= 0x7E)
        bank |= 0x80;
    return (bank << 16) | 0x8000u | (offset & 0x7FFFu);
}

bool SameRomByte(RomMap map, uint32_t a, uint32_t b, uint32_t romSize) {
    uint32_t offsetA, offsetB;
    return BusToRomOffset(map, a, romSize, &offsetA) && BusToRomOffset(map, b, romSize, &offsetB) &&
           offsetA == offsetB;
}
