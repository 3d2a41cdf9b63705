/*
 * Turns the range texts of a run from bus addresses under a cartridge map into image offsets,
 * written the way the engine reads them. A text finds its map through NotationMap, becomes an
 * offset through the map's BusToOffset, and becomes text again in OffsetText, in the notation
 * EngineNotation picks. Decimal and hex texts pass through unchanged. The first address that fails
 * stops the work and leaves its reason in the error string.
 */
#include "RangeText.h"

#include "MemoryMap.h"
#include "Notation.h"
#include "Run.h"

#include <iterator>

namespace {

// The notations of the maps, in the order of RomMap.
constexpr int MAP_NOTATIONS[] = {OFFSET_LOROM, OFFSET_HIROM, NOTATION_EXLOROM, NOTATION_EXHIROM,
                                 NOTATION_SA1};

// The image offset of the bus address `text` under `map`.
bool BusTextToOffset(const std::string& text, RomMap map, const std::string& option,
                     uint32_t* offset, std::string* error) {
    // The bank sits above bit 15, so the mask FE in the message below catches 7E and 7F with one
    // comparison.
    const uint32_t bus = ParseNumber(text.c_str(), 16);
    const MemoryMap& memory = MemoryMapOf(map);
    if (memory.BusToOffset(bus, 0xFFFFFFFFu, offset))
        return true;
    // Why not, where one reason holds for every map: work RAM, or the low
    // half of a bank whose upper half is ROM.
    const bool upperIsRom = memory.BusToOffset(bus | 0x8000u, 0xFFFFFFFFu, nullptr);
    *error = option + " " + text + " is not a ROM address under the " + memory.Name() + " map" +
             (((bus >> 16) & 0xFE) == 0x7E         ? " (banks 7E and 7F are work RAM)"
              : map == ROM_MAP_LOROM && upperIsRom ? " (the low half of a LoROM bank is not ROM)"
              : upperIsRom && map != ROM_MAP_HIROM
                  ? " (the low half of that bank is RAM, registers or open bus)"
                  : "");
    return false;
}

bool Resolve(std::string* text, int notation, const std::string& option, std::string* error) {
    RomMap map;
    if (!NotationMap(notation, &map))
        return true;
    uint32_t offset;
    if (!BusTextToOffset(*text, map, option, &offset, error))
        return false;
    return OffsetText(offset, int(EngineNotation(notation)), text) ||
           (*error = option + " " + *text + " names a byte the notation cannot write", false);
}

} // namespace

// Writes `map` only on success, so a caller may preset it with a fallback, as OpenSession does
// with the project's map.
bool NotationMap(int notation, RomMap* map) {
    // The index doubles as the RomMap value, so a new map needs its notation at the matching place
    // in the table.
    for (size_t i = 0; i < std::size(MAP_NOTATIONS); ++i)
        if (MAP_NOTATIONS[i] == notation) {
            *map = RomMap(i);
            return true;
        }
    return false;
}

// A value beyond the table gives the LoROM notation instead of reading past the end.
int NotationOfMap(RomMap map) {
    return size_t(map) < std::size(MAP_NOTATIONS) ? MAP_NOTATIONS[map] : OFFSET_LOROM;
}

unsigned EngineNotation(int notation) {
    const MemoryMap* map = BusOffsetMap(notation);
    if (!map)
        return unsigned(notation);
    return map->BankSize() == 0x10000 ? OFFSET_HIROM : OFFSET_LOROM;
}

const MemoryMap* BusOffsetMap(int notation) {
    RomMap map;
    if (notation <= OFFSET_LOROM || !NotationMap(notation, &map))
        return nullptr;
    return &MemoryMapOf(map);
}

bool OffsetText(uint32_t offset, int notation, std::string* text) {
    uint32_t number;
    int radix;
    if (!OffsetToNumber(offset, unsigned(notation), &number, &radix))
        return false;
    *text = FormatNumber(number, radix, radix == 10 ? 10 : 8).str();
    return ParseOffset(text->c_str(), unsigned(notation)) == offset;
}

bool ResolveRangeTexts(DisOptions* options, std::string* error) {
    if (options->startText.empty())
        OffsetText(0, int(EngineNotation(options->notation)), &options->startText);
    else if (!Resolve(&options->startText, options->notation, "--start", error))
        return false;
    // A count of bytes or instructions is no address, so only an end offset the user gave is
    // converted.
    if (options->rangeMode == RANGE_END_OFFSET && !options->rangeOption.empty())
        return Resolve(&options->endText, options->notation, "--end", error);
    return true;
}
