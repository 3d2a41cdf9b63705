/*
 * Turns a trace's result into tab-separated text and picks a memory map from a ROM's vectors.
 * TraceReportText writes a line for each problem, with JumpText reading the instruction back from
 * the ROM, and ends with the text of NothingTracedReason if there is any. LikelierVectorMap works
 * apart from them, on the ROM bytes alone: it scores each candidate map and writes the caller's
 * map only when one qualifies.
 */
#include "trace/Report.h"

#include "Flow.h"
#include "MemoryMap.h"
#include "trace/RamImage.h"

#include <cstdio>

namespace {

// The mnemonic and operand form of the instruction at `offset`, or "-".
std::string JumpText(const DecoderTables& tables, const RomBytes& rom, uint32_t offset) {
    uint64_t at;
    // Problems without an instruction carry the all-ones offset, which must be caught before the
    // ROM is read.
    if (offset == 0xFFFFFFFFu || !rom.Position(offset, &at))
        return "-";
    const uint8_t op = rom.buffer[at];
    const OpcodeInfo& info = tables.Info(op, 1, 1);
    std::string text(info.mnemonic, info.mnemonicLength);
    switch (FlowOf(op).target) {
    case TARGET_POINTER:
        return text + " (abs)";
    case TARGET_POINTER_LONG:
        return text + " [abs]";
    case TARGET_TABLE:
        return text + " (abs,X)";
    case TARGET_ABSOLUTE:
        return text + " abs";
    case TARGET_LONG:
        return text + " long";
    case TARGET_RELATIVE8:
    case TARGET_RELATIVE16:
        return text + " rel";
    case TARGET_NONE:
        break;
    }
    return text;
}

} // namespace

const char* TraceProblemKindName(TraceProblem::Kind kind) {
    // The names are indexed by the enum's value, so their order must follow TraceProblem::Kind; a
    // kind past the end reads "problem".
    static const char* const NAMES[] = {"conflict", "cannot-follow", "outside-rom", "cut-by-end",
                                        "bank-wrap"};
    return kind < std::size(NAMES) ? NAMES[kind] : "problem";
}

std::string TraceReportText(const TraceResult& trace, const DecoderTables& tables,
                            const RomBytes& rom) {
    std::string out = "# kind\taddress\tjump\tpath\treason\n";
    for (const TraceProblem& p : trace.problems) {
        uint32_t bus = p.bus;
        // An instruction is shown at the address its ROM offset maps to, whichever mirror the path
        // ran through. The recorded address stays where there is no offset or it has no bus
        // address.
        if (p.offset != 0xFFFFFFFFu) {
            const uint32_t canonical = RomOffsetToBus(trace.map, p.offset);
            if (canonical != 0xFFFFFFFFu)
                bus = canonical;
        }
        // Undone is tested first, so a problem on an undone path is not reported as a guess.
        const char* path = p.undone ? "undone" : trace.Guessed(p.offset) ? "guess" : "known";
        out += std::string(TraceProblemKindName(p.kind)) + "\t" + BusAddressText(bus) + "\t" +
               JumpText(tables, rom, p.offset) + "\t" + path + "\t" + p.text + "\n";
    }
    const std::string why = NothingTracedReason(trace, uint32_t(rom.End()));
    if (!why.empty())
        out += "nothing-traced\t-\t-\t-\t" + why + "\n";
    return out;
}

std::string NothingTracedReason(const TraceResult& trace, uint32_t imageSize) {
    if (trace.instructions != 0)
        return {};
    if (trace.entries.empty())
        return "no entry point: the ROM has no vectors to trace from, and no --entry or "
               "code/data log was given";
    std::string why = "no entry point leads to code:";
    for (const TraceEntry& e : trace.entries) {
        const uint32_t address = e.bus & 0xFFFFu;
        uint32_t offset;
        std::string what;
        // This must come before the RAM test: a vector of $0000 lies in the low 8 KiB that
        // IsWorkRam accepts and would be called RAM. An entry that is not a vector skips this
        // case.
        if (e.vector != VECTOR_NONE && (address == 0xFFFF || address == 0x0000))
            what = "an empty vector";
        else if (trace::IsWorkRam(e.bus))
            what = "RAM";
        else if (!BusToRomOffset(trace.map, e.bus, imageSize, &offset))
            what = "not ROM";
        else
            what = "a byte that does not start code";
        why += " " + BusAddressText(e.bus) + (e.vector != VECTOR_NONE ? " (a vector)" : "") +
               " is " + what + ";";
    }
    // There is at least one entry here, so the last character is the semicolon of the last one.
    why.back() = '.';
    return why;
}

bool LikelierVectorMap(const RomBytes& rom, RomMap* map, bool fixed) {
    const uint64_t size = rom.End();
    int best = 0;
    for (const RomMap candidate : {ROM_MAP_LOROM, ROM_MAP_HIROM}) {
        if (fixed && candidate != *map)
            continue;
        const uint32_t header = MemoryMapOf(candidate).HeaderAt();
        // A map whose header would run past the image is skipped, which keeps the vector reads
        // below inside the buffer.
        if (uint64_t(header) + ROM_HEADER_SIZE > size)
            continue;
        auto word = [&](uint32_t at) {
            uint64_t p;
            rom.Position(header + at, &p);
            return uint32_t(rom.buffer[p]) | uint32_t(rom.buffer[p + 1]) << 8;
        };
        const uint32_t reset = word(ROM_RESET_VECTOR_AT);
        uint32_t offset;
        // Without a RESET vector in ROM the map is out, however many other vectors would fit.
        if (reset < 0x8000 || !BusToRomOffset(candidate, reset, uint32_t(size), &offset))
            continue;
        uint64_t p;
        rom.Position(offset, &p);
        const uint8_t first = rom.buffer[p];
        // RESET in ROM on a byte that programs start with (SEI, CLC, a
        // jump, a flag change, STZ), and one more for each other vector in
        // ROM.
        if (first != 0x78 && first != 0x18 && first != 0x5C && first != 0x4C && first != 0xC2 &&
            first != 0xE2 && first != 0xD8 && first != 0x9C)
            continue;
        // RESET has earned this first point and is skipped in the loop. With three other vectors
        // in ROM the score is 4; vectors that share an address count separately, and $FFFF counts
        // as empty.
        int score = 1;
        for (uint32_t v = ROM_VECTOR_AT[0]; v < ROM_HEADER_SIZE; v += 2) {
            const uint32_t vector = word(v);
            if (v != ROM_RESET_VECTOR_AT && vector >= 0x8000 && vector != 0xFFFF &&
                BusToRomOffset(candidate, vector, uint32_t(size), &offset))
                ++score;
        }
        // Only a higher score replaces the best, so on a tie LoROM, tried first, is kept.
        if (score > best) {
            best = score;
            *map = candidate;
        }
    }
    // A qualifying map scores at least 1, so zero means none did and the caller's map is
    // unchanged.
    return best > 0;
}
