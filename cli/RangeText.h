// The --start and --end texts of zova-dis as the user may write them, made
// into the texts the run reads: under a map notation every mirror of a ROM
// byte names that byte, and no --start means the ROM's first byte.
#pragma once

#include "Options.h"

#include <cstdint>
#include <string>

// The text that reads back as image offset `offset` in `notation` (the
// listing's own reading of offsets); false where the notation cannot name
// it.
bool OffsetText(uint32_t offset, int notation, std::string* text);

// Rewrites `options->startText` and, for an end offset, `endText` (the
// notation resolved already): an empty start becomes the first byte's
// text, and under the HiROM or LoROM notation a bus address becomes the
// text of the image offset the CPU reads there. False, with `error`, for an
// address that is no ROM under the map (RAM, registers, a LoROM bank's low
// half).
bool ResolveRangeTexts(DisOptions* options, std::string* error);
