// The --start and --end texts of zova-dis as the user may write them, made
// into the texts the run reads: under a map notation every mirror of a ROM
// byte names that byte, and no --start means the ROM's first byte.
#pragma once

#include "MemoryMap.h"
#include "Options.h"

#include <cstdint>
#include <string>

// The map whose bus addresses `notation` writes (hirom, lorom, exlorom,
// exhirom, sa1); false for decimal and hex.
bool NotationMap(int notation, RomMap* map);
// The notation of a map's bus addresses.
int NotationOfMap(RomMap map);
// The OffsetMode the engine writes and reads `notation` with: the four as
// they are; for the further maps, the notation of their style (HiROM for
// ExHiROM, LoROM for ExLoROM and SA-1), whose four-digit branch targets are
// the low digits of the map's bus addresses and whose texts name every
// offset up to 8 MiB. A listing line then gets the map's bus address in
// place of its offset (WriteLineBusAddress).
unsigned EngineNotation(int notation);
// The map a listing line's offset is rewritten by under `notation`, or
// null where the engine's own offset stands.
const MemoryMap* BusOffsetMap(int notation);

// The text that reads back as image offset `offset` in `notation` (the
// listing's own reading of offsets); false where the notation cannot name
// it.
bool OffsetText(uint32_t offset, int notation, std::string* text);

// Rewrites `options->startText` and, for an end offset, `endText` (the
// notation resolved already): an empty start becomes the first byte's
// text, and under a map's notation a bus address becomes the text of the
// image offset the CPU reads there, in EngineNotation. False, with `error`, for an
// address that is no ROM under the map (RAM, registers, a LoROM bank's low
// half).
bool ResolveRangeTexts(DisOptions* options, std::string* error);
