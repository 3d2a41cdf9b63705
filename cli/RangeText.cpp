#include "RangeText.h"

#include "MemoryMap.h"
#include "Notation.h"
#include "Run.h"

namespace {

bool IsMapNotation(int notation) {
    return notation == OFFSET_HIROM || notation == OFFSET_LOROM;
}

// The image offset of the bus address `text` under the map of `notation`.
bool BusTextToOffset(const std::string& text, int notation, const std::string& option,
                     uint32_t* offset, std::string* error) {
    const uint32_t bus = ParseNumber(text.c_str(), 16);
    const RomMap map = notation == OFFSET_HIROM ? ROM_MAP_HIROM : ROM_MAP_LOROM;
    if (BusToRomOffset(map, bus, 0xFFFFFFFFu, offset))
        return true;
    *error = option + " " + text + " is not a ROM address under the " + MemoryMapOf(map).Name() +
             " map" +
             (map == ROM_MAP_LOROM && (bus & 0xFFFF) < 0x8000 && ((bus >> 16) & 0x7E) != 0x7E
                  ? " (the low half of a LoROM bank is not ROM)"
              : ((bus >> 16) & 0xFE) == 0x7E ? " (banks 7E and 7F are work RAM)"
                                             : "");
    return false;
}

bool Resolve(std::string* text, int notation, const std::string& option, std::string* error) {
    if (!IsMapNotation(notation))
        return true;
    uint32_t offset;
    if (!BusTextToOffset(*text, notation, option, &offset, error))
        return false;
    return OffsetText(offset, notation, text) ||
           (*error = option + " " + *text + " names a byte the notation cannot write", false);
}

} // namespace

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
        OffsetText(0, options->notation, &options->startText);
    else if (!Resolve(&options->startText, options->notation, "--start", error))
        return false;
    if (options->rangeMode == RANGE_END_OFFSET && !options->rangeOption.empty())
        return Resolve(&options->endText, options->notation, "--end", error);
    return true;
}
