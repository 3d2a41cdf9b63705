// Writes to standard output what zova-dis ROM --format text writes (decimal
// offsets, both flags clear, the whole ROM): every line from its plan
// straight into one output buffer, cut where the plan's filler starts (and
// before the blank of an operand-less mnemonic), in the loop that decodes
// it; an instruction cut by the ROM's end as .byte with the bytes there.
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

} // namespace

int main(int argc, char** argv) {
    auto tables = std::make_unique<DecoderTables>();
    if (int status = LoadFloorRom(argc, argv, tables.get()))
        return status;
    auto plans = std::make_unique<LinePlans>();
    plans->Build(*tables);
    // Where each plan's text ends: its first filler, before any blank in
    // front of it (the plan's bytes do not change where that stands).
    std::vector<uint8_t> cut(1024);
    char line[LISTING_LINE_BUFFER];
    const uint8_t zeros[4] = {};
    for (int index = 0; index < 1024; ++index) {
        const int length = plans->PlanAt(index).kind == LinePlan::UNPLANNED
                               ? 0
                               : plans->WriteBytes(zeros, index, 0, 0, line);
        const void* filler = std::memchr(line, 0xA0, size_t(length));
        size_t textEnd = filler ? size_t(static_cast<const char*>(filler) - line) : 0;
        while (textEnd > 0 && line[textEnd - 1] == ' ')
            --textEnd;
        cut[size_t(index)] = uint8_t(textEnd);
    }

    const RomBytes rom = RomBytes::Of(g_romImage);
    const uint64_t end = rom.End();
    const uint8_t* data = rom.buffer + rom.base;
    constexpr size_t BUFFER = size_t(1) << 18;
    std::vector<char> out(BUFFER + 2 * LISTING_LINE_BUFFER);
    size_t fill = 0;
    FlagTracker flags;
    flags.Reset(0, 0);
    uint64_t offset = 0;
    while (offset < end) {
        const uint8_t opcode = data[offset];
        const int index = LinePlans::Index(opcode, flags.M(), flags.X());
        const LinePlan& plan = plans->PlanAt(index);
        uint8_t operand;
        char* at = out.data() + fill;
        if (end - offset >= 4 && plan.kind != LinePlan::UNPLANNED) {
            plans->WriteBytes(data + offset, index, uint32_t(offset), 0, at);
            fill += cut[size_t(index)];
            operand = plan.instructionLength > 1 ? data[offset + 1] : 0;
            offset += plan.instructionLength;
        } else {
            // The image's last bytes, the long way.
            DecodedInstruction insn;
            if (!Decode(*tables, rom, offset, flags.M(), flags.X(), &insn))
                break;
            const int length = WriteListingLine(*tables, insn, 0, at);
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
            fill += textEnd;
            operand = insn.bytes[1];
            offset = insn.IsCut() ? end : offset + uint64_t(insn.available);
        }
        out[fill++] = '\n';
        if (flags.Apply(opcode, operand)) {
            out[fill++] = '\n';
            flags.SetFlags(0, 0);
        }
        if (fill >= BUFFER) {
            if (!WriteAll(out.data(), fill))
                return 1;
            fill = 0;
        }
    }
    return WriteAll(out.data(), fill) ? 0 : 1;
}
