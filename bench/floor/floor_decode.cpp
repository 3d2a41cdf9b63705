// Decodes the whole ROM given on the command line, instruction by
// instruction, following M and X, and prints the number of instructions:
// the length of every opcode under every flag pair in one small table, and
// nothing else per instruction but the flag tracking.
//     floor_decode ROM
#include "FloorRom.h"

#include <cstdio>

int main(int argc, char** argv) {
    DecoderTables tables;
    if (int status = LoadFloorRom(argc, argv, &tables))
        return status;
    uint8_t lengths[4][256];
    for (int flags = 0; flags < 4; ++flags)
        for (int opcode = 0; opcode < 256; ++opcode)
            lengths[flags][opcode] =
                uint8_t(ReadLength(tables.Info(opcode, flags >> 1, flags & 1).length));
    const RomBytes rom = RomBytes::Of(g_romImage);
    const uint64_t end = rom.End();
    const uint8_t* data = rom.buffer + rom.base;
    FlagTracker flags;
    flags.Reset(0, 0);
    uint64_t count = 0;
    for (uint64_t offset = 0; offset < end; ++count) {
        const uint8_t opcode = data[offset];
        const uint8_t operand = end - offset > 1 ? data[offset + 1] : 0;
        offset += lengths[flags.M() << 1 | flags.X()][opcode];
        if (flags.Apply(opcode, operand))
            flags.SetFlags(0, 0);
    }
    std::printf("%llu\n", static_cast<unsigned long long>(count));
    return 0;
}
