// The files a trace exchanges with emulator debuggers: the WLA-DX symbol
// file ("[labels]" and "BB:AAAA name" lines) and the code/data log of the
// emulator debugger's "CDLv2" format.
#pragma once

#include "Decoder.h"
#include "RomHeader.h"
#include "Trace.h"
#include "TraceOutput.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Symbol files ---------------------------------------------------------

// The labels as a WLA-DX symbol file: a comment, "[labels]", then one
// "bb:aaaa name" line per label (bus address under the map, lower-case
// hexadecimal as WLA-DX writes it), in address order of the image.
std::string WriteSymbolFile(const TraceLabels& labels, RomMap map);

// One label read from a symbol file.
struct SymbolLabel {
    uint32_t bus = 0;
    std::string name; // as ca65 takes it (mangled where needed)
    int line = 0;
};

struct SymbolFile {
    std::vector<SymbolLabel> labels;
    std::vector<std::string> errors; // "FILE:LINE: what is wrong", one per bad line
    std::vector<std::string> notes;  // "FILE:LINE: ..." for each name that was mangled
};

// The longest name taken.
constexpr size_t SYMBOL_NAME_MAX = 128;

// Reads the labels of `text` (the file `fileName`, for messages): the lines
// of its [labels] section, or of the whole file when it has no section.
// Other sections, blank lines and comments (from ';') are skipped. A label
// line is "BB:AAAA name" (hexadecimal in either case, name up to the end of
// the line without its blanks); any other line there is an error.
SymbolFile ReadSymbolFile(std::string_view text, const std::string& fileName);

// ---- Code/data logs --------------------------------------------------------

constexpr char CDL_MAGIC[] = "CDLv2";
constexpr size_t CDL_HEADER_SIZE = 9; // the magic, then the CRC32, little-endian

// How many bytes of `rom` the emulator logs: the image behind the copier
// header, rounded up to a multiple of 4 KiB, as the emulator pads the ROM
// it loads; and the CRC32 of those bytes (the padding as zero bytes), which
// the log's header carries.
uint32_t CdlSize(const RomBytes& rom);
uint32_t CdlCrc(const RomBytes& rom);

// The log of a trace: each instruction byte LOG_CODE, with LOG_MEMORY_8
// and LOG_INDEX_8 for its widths; an opcode also LOG_JUMP_TARGET or
// LOG_SUB_ENTRY where something jumps, branches or calls to it. Bytes the
// trace did not reach as code stay 0 (not logged): a trace does not see
// which bytes are read as data.
std::vector<uint8_t> MakeCdl(const TraceResult& trace, const RomBytes& rom);

// Takes the flags of a log `file` for `rom`: one byte per image byte into
// `flags`. False, with `error` saying why, for a file without the header,
// one made for another ROM (its CRC32 differs) or one of another size.
bool ReadCdl(const std::vector<uint8_t>& file, const RomBytes& rom, std::vector<uint8_t>* flags,
             std::string* error);
