// Writes to standard output what zova-dis ROM --format text writes (decimal
// offsets, both flags clear, the whole ROM), in the plainest fast loop that
// decodes and writes at once: per opcode and flag pair a line image made
// before the loop (from the engine's line plans, the loop itself uses none
// of the engine), then per line one copy of the image, the offset from a
// running decimal count, the byte columns in one masked store and the
// operand digits; the text cut where its filler starts, straight into one
// output buffer. The image's last three bytes go the long way, an
// instruction cut by the ROM's end as .byte with the bytes there.
//     floor_write ROM > TEXT
#include "FloorRom.h"
#include "LinePlan.h"

#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(1, data, length);
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// What the loop needs of one opcode under one flag pair.
struct Entry {
    uint8_t kind;   // LinePlan::Kind
    uint8_t length; // of the instruction, 1 to 4
    uint8_t cut;    // of the text: where the filler starts, before its blanks
    uint8_t holeCount;
    uint8_t holeAt[3];
    uint8_t holeByte[3];
};

uint64_t Pair(const char* pairs, uint32_t value) {
    uint16_t pair;
    std::memcpy(&pair, pairs + 2 * value, 2);
    return pair;
}

// The line of the image's last bytes: written the long way.
size_t WriteTail(const DecoderTables& tables, const DecodedInstruction& insn, char* at) {
    const int length = WriteListingLine(tables, insn, 0, at);
    const void* filler = std::memchr(at, 0xA0, size_t(length));
    size_t textEnd = filler ? size_t(static_cast<const char*>(filler) - at) : 0;
    if (insn.IsCut()) {
        textEnd = 21; // behind the byte columns' tab
        std::memcpy(at + textEnd, ".byte ", 6);
        textEnd += 6;
        for (int i = 0; i < insn.available; ++i) {
            if (i)
                at[textEnd++] = ',';
            at[textEnd++] = '$';
            WriteHex2(at + textEnd, insn.bytes[i]);
            textEnd += 2;
        }
    }
    while (textEnd > 0 && at[textEnd - 1] == ' ')
        --textEnd;
    return textEnd;
}

} // namespace

int main(int argc, char** argv) {
    auto tables = std::make_unique<DecoderTables>();
    if (int status = LoadFloorRom(argc, argv, tables.get()))
        return status;
    auto plans = std::make_unique<LinePlans>();
    plans->Build(*tables);
    alignas(64) static char images[1024][LinePlan::IMAGE];
    static Entry entries[1024];
    const uint8_t zeros[4] = {};
    for (int index = 0; index < 1024; ++index) {
        const LinePlan& plan = plans->PlanAt(index);
        Entry& e = entries[index];
        e.kind = plan.kind;
        e.length = plan.instructionLength;
        e.cut = plan.trimmedLength;
        e.holeCount = plan.holeCount;
        for (int h = 0; h < 3; ++h) {
            e.holeAt[h] = plan.holeAt[h];
            e.holeByte[h] = plan.holeByte[h];
        }
        if (plan.kind != LinePlan::UNPLANNED)
            plans->WriteBytes(zeros, index, 0, 0, images[index]);
    }

    const RomBytes rom = RomBytes::Of(g_romImage);
    const uint64_t end = rom.End();
    const uint8_t* data = rom.buffer + rom.base;
    constexpr size_t BUFFER = size_t(1) << 18;
    std::vector<char> buffer(BUFFER + 2 * LISTING_LINE_ROOM);
    char* const out = buffer.data();
    size_t fill = 0;
    FlagTracker flags;
    flags.Reset(0, 0);
    const char* hex = HEX_PAIRS.text;
    const char* decimal = DECIMAL_PAIRS;
    // The offset as the line shows it: hundreds modulo 10^4 and the rest.
    uint32_t hundreds = 0;
    uint32_t units = 0;
    // The line's first eight characters but the units' pair: "dd/dd", ':'.
    auto head = [&] {
        return Pair(decimal, hundreds / 100) | uint64_t('/') << 16 |
               Pair(decimal, hundreds % 100) << 24 | uint64_t(':') << 56;
    };
    uint64_t headWord = head();
    static constexpr uint64_t COLUMN_MASKS[5] = {0, 0, 0xFFFF, 0xFFFF00FFFF, 0xFFFF00FFFF00FFFF};
    // Behind every line: the separator where the flags say, and the buffer
    // written out when full; false when that fails.
    auto endLine = [&](uint8_t opcode, uint8_t operand) {
        if (flags.Apply(opcode, operand)) {
            out[fill++] = '\n';
            flags.SetFlags(0, 0);
        }
        if (fill < BUFFER)
            return true;
        const bool written = WriteAll(out, fill);
        fill = 0;
        return written;
    };
    uint64_t offset = 0;
    const uint64_t fastEnd = end >= 4 ? end - 3 : 0;
    while (offset < fastEnd) {
        const uint8_t* b = data + offset;
        const int index = (flags.M() << 1 | flags.X()) << 8 | b[0];
        const Entry& e = entries[index];
        if (e.kind == LinePlan::UNPLANNED) [[unlikely]]
            break;
        char* at = out + fill;
        std::memcpy(at, images[index], LinePlan::IMAGE);
        const uint64_t first = headWord | Pair(decimal, units) << 40;
        std::memcpy(at, &first, 8);
        std::memcpy(at + 9, hex + 2 * b[0], 2);
        const uint64_t mask = COLUMN_MASKS[e.length];
        uint64_t columns;
        std::memcpy(&columns, images[index] + 12, 8);
        columns = (columns & ~mask) |
                  ((Pair(hex, b[1]) | Pair(hex, b[2]) << 24 | Pair(hex, b[3]) << 48) & mask);
        std::memcpy(at + 12, &columns, 8);
        switch (e.kind) {
        case LinePlan::PLAIN:
            std::memcpy(at + e.holeAt[0], hex + 2 * b[e.holeByte[0]], 2);
            std::memcpy(at + e.holeAt[1], hex + 2 * b[e.holeByte[1]], 2);
            std::memcpy(at + e.holeAt[2], hex + 2 * b[e.holeByte[2]], 2);
            break;
        case LinePlan::RELATIVE8:
        case LinePlan::RELATIVE16: {
            const int32_t displacement = e.kind == LinePlan::RELATIVE8
                                             ? int32_t(int8_t(b[1]))
                                             : int32_t(int16_t(uint16_t(b[1] | b[2] << 8)));
            const uint32_t target = (uint32_t(offset) + e.length + uint32_t(displacement)) % 10000u;
            for (int h = 0; h < e.holeCount; ++h) {
                std::memcpy(at + e.holeAt[h], decimal + 2 * (target / 100), 2);
                std::memcpy(at + e.holeAt[h] + 2, decimal + 2 * (target % 100), 2);
            }
            break;
        }
        default: // BLOCK_MOVE
            for (int h = 0; h < e.holeCount; ++h) {
                std::memcpy(at + e.holeAt[h], hex + 2 * b[2], 2);
                std::memcpy(at + e.holeAt[h] + 4, hex + 2 * b[1], 2);
            }
            break;
        }
        fill += e.cut;
        out[fill++] = '\n';
        offset += e.length;
        units += e.length;
        if (units >= 100) {
            units -= 100;
            hundreds = hundreds == 9999 ? 0 : hundreds + 1;
            headWord = head();
        }
        if (!endLine(b[0], b[1]))
            return 1;
    }
    // The image's last bytes (and any line without a plan), the long way.
    DecodedInstruction insn;
    while (offset < end && Decode(*tables, rom, offset, flags.M(), flags.X(), &insn)) {
        fill += WriteTail(*tables, insn, out + fill);
        out[fill++] = '\n';
        offset = insn.IsCut() ? end : offset + uint64_t(insn.available);
        if (!endLine(insn.bytes[0], insn.bytes[1]))
            return 1;
    }
    return WriteAll(out, fill) ? 0 : 1;
}
