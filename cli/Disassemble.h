// The listing formats of zova-dis: load as the Load command does, run the
// disassembly through the console view, report the outcome.
#pragma once

#include "Options.h"

// Gives the exit status: 0 done, 1 nothing could be listed (ROM, format
// files, refused range, failed output).
int RunListing(const DisOptions& options);

// Loads the ROM and the four format files as the Load command does (header
// skip included). False, with the reason said on standard error, when the
// format files are missing or the ROM cannot be read (exit status 1).
bool LoadRomForCommand(const DisOptions& options);
