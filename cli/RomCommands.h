// The zova-dis commands beyond the listing: the ROM's own header (--info),
// the choice of notation from it (--notation auto), ca65 source that
// reassembles byte for byte (--format ca65) and the ld65 configuration for
// it (--ld65-config).
#pragma once

#include "Options.h"

#include <cstdint>
#include <string>
#include <vector>

// Each gives the exit status: 0 done; 1 the ROM cannot be read or holds no
// header, the format files are missing, the range is refused, or the output
// cannot be written.
int RunInfo(const DisOptions& options);
int RunCa65(const DisOptions& options);
int PrintLd65Config();

// Replaces NOTATION_AUTO in `options` by the map the ROM's header names:
// the notation of that map (NotationOfMap). False (with the message said on standard
// error, exit status 1) when the ROM cannot be read or holds no header.
bool ResolveAutoNotation(DisOptions* options);

// Reads the whole ROM file, read-only. False, with the message said on
// standard error, when it cannot be read.
bool ReadRomFile(const std::string& path, std::vector<uint8_t>* bytes);
