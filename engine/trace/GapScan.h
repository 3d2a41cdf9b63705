// Where code may hide in the bytes no path reached: a JSR or JSL there
// aimed at a known routine's entry, and the byte behind an instruction that
// ends a path (RTS, RTL, RTI, JMP, JML, BRA, BRL, STP), where the next
// routine often starts. The trace walks each as a guess.
#pragma once

#include "Decoder.h"
#include "MemoryMap.h"
#include "Trace.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace trace {

struct GapCandidate {
    uint32_t offset = 0;
    bool afterEnd = false; // behind the end of a path, not a call
    uint32_t from = 0;     // the instruction that ends the path, or the routine called
};

// What the scan reads of the trace so far.
struct GapView {
    const DecoderTables* tables = nullptr;
    RomBytes rom;
    RomMap map = ROM_MAP_LOROM;
    uint32_t size = 0;              // image bytes scanned: at most rom.End()
    const uint8_t* bytes = nullptr; // TraceByte per image byte
    const uint8_t* marks = nullptr; // the tracer's marks per image byte, or null
    uint8_t dataMarks = 0;          // marks that make a byte known data
    // The offset is a known routine's entry.
    std::function<bool(uint32_t offset)> routine;
};

// The candidates in file order, each free byte at most once.
std::vector<GapCandidate> FindGapCandidates(const GapView& view);

// The same scan pass after pass: the first reads every byte; a later one
// finds what a whole scan would, reading only the offsets where a candidate
// may have come or gone since the one before: the bytes whose trace changed
// (and their neighbours), the JSR and JSL opcodes in free bytes (their
// routine may have become known) and the candidates found before (still
// free, they are tried again).
class GapScanner {
public:
    std::vector<GapCandidate> Scan(const GapView& view);

private:
    std::vector<uint8_t> m_before; // the trace bytes as the last scan read them
    std::vector<uint32_t> m_sites; // offsets the last scan found live, in file order
    bool m_scanned = false;
};

} // namespace trace
