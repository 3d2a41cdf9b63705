// What the trace could not do, for people and for scripts: each problem as
// a line of tab-separated fields (kind, address, jump, path, reason), and
// why a trace found no instruction at all. The entry points with no valid
// header: the vectors of the map a ROM's size and contents make likelier.
#pragma once

#include "Decoder.h"
#include "Trace.h"

#include <string>

// The report's kinds, by TraceProblem::Kind: "conflict", "cannot-follow",
// "outside-rom", "cut-by-end", "bank-wrap".
const char* TraceProblemKindName(TraceProblem::Kind kind);

// The report of `trace` of `rom`: a first line starting with '#' that names
// the fields, then one line per problem:
//   kind TAB address TAB jump TAB path TAB reason
// address: the instruction's bus address as BB:AAAA (the target's or the
// entry's where no instruction is concerned); jump: its mnemonic and
// operand form ("JMP (abs)", "JSR (abs,X)", "JML [abs]", "JSL long") or "-";
// path: "known", "guess" (code that rests on a guess) or "undone" (found on
// a path the trace later undid); reason: the text. A trace of no
// instruction ends with a line of kind "nothing-traced" saying why.
std::string TraceReportText(const TraceResult& trace, const DecoderTables& tables,
                            const RomBytes& rom);

// Why a trace found no instruction: its entries, each with what stopped it
// (a vector of $FFFF or $0000, an address in RAM or registers, one that is
// not ROM, code that looks like data at once). Empty when it found some.
std::string NothingTracedReason(const TraceResult& trace, uint32_t imageSize);

// For a ROM whose header does not validate: the map whose vectors look most
// like a program's (RESET in ROM at $8000 or above, on SEI, CLC, JML, JMP,
// REP, SEP, CLD or STZ; then the most other vectors in ROM), among those
// whose header place the image holds. False when no map's RESET vector names ROM. With `fixed`,
// only the map `*map` is looked at.
bool LikelierVectorMap(const RomBytes& rom, RomMap* map, bool fixed = false);
