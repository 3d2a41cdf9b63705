// What a front end hands a session besides the ROM and its project, read
// and checked in one place for zova-dis and the window alike: an entry
// address in a notation, a code/data log file, a symbol file of names.
#pragma once

#include "Session.h"
#include "TraceFiles.h"

#include <cstdint>
#include <string>
#include <vector>

// Where an entry given as `value` lies: a file offset when `isOffset`, a bus
// address (any mirror) otherwise. Gives the image offset and the bus address
// to enter it by; false with `why` ("lies beyond the ROM image (65536
// bytes)", "is not ROM under the LoROM map (it is RAM)", ...) otherwise.
bool ResolveEntry(const Session& session, uint32_t value, bool isOffset, uint32_t* offset,
                  uint32_t* bus, std::string* why);

// Reads the code/data log at `path` for the session's ROM (ReadCdl) and
// gives it to the session. False with `error` ("code/data log 'PATH':
// reason") when it cannot be read or was made for another ROM.
bool LoadLogFile(Session& session, const std::string& path, std::string* error);

// The names of `symbols` that name ROM bytes under the session's map, as
// image offsets (those of RAM and registers are left out).
std::vector<TraceLabel> RomLabelsOf(const Session& session, std::vector<SymbolLabel> symbols);

// The names of the symbol file at `path` that name ROM bytes under the
// session's map, as image offsets (those of RAM and registers are left out).
// False when the file cannot be read or has bad lines: `errors` holds each
// ("PATH:LINE: what"); `notes` receives each name that had to be changed.
bool ReadLabelsFile(const Session& session, const std::string& path,
                    std::vector<TraceLabel>* labels, std::vector<std::string>* errors,
                    std::vector<std::string>* notes);
