// The instruction lines of Ca65Forms written from its plans, against the
// same lines written the long way.
#include "Ca65Writer.h"
#include "Decoder.h"
#include "TableSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

// The lines written from plans are the lines Write gives, padded to the
// comment column, and the plans tell writable instructions as Write's own
// checks do: on random tables (and the shipped ones) and random bytes, for
// every opcode under every flag pair, also cut by the image's end. A second Ca65Forms over a copy
// of the tables writes every line the long way (the instructions were not decoded through its
// tables).
TEST(Ca65Forms, PlannedLinesAreTheLongWaysLines) {
    ScratchDir dir;
    std::mt19937 random(65816);
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(round == 0 ? LoadFormatFiles(GetProgramDirectory())
                               : RandomTables(random).Load(dir.Path()));
        auto tables = std::make_unique<DecoderTables>();
        tables->Load();
        auto copy = std::make_unique<DecoderTables>(*tables);
        auto planned = std::make_unique<Ca65Forms>(*tables);
        auto longWay = std::make_unique<Ca65Forms>(*copy);
        std::vector<uint8_t> bytes(4);
        int writable = 0;
        for (int i = 0; i < 4096; ++i) {
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            bytes[0] = uint8_t(i);
            // One time in four the image ends inside the instruction.
            const RomBytes rom{bytes.data(), i % 4 == 3 ? 1 + random() % 3 : 4, 0};
            DecodedInstruction insn;
            ASSERT_TRUE(Decode(*tables, rom, 0, (i >> 8) & 1, (i >> 9) & 1, &insn));
            const bool canWrite = longWay->Writable(insn);
            ASSERT_EQ(planned->Writable(insn), canWrite) << "opcode " << (i & 255);
            if (!canWrite)
                continue;
            ++writable;
            char a[Ca65Forms::LINE_ROOM + 256];
            char b[Ca65Forms::LINE_ROOM + 256];
            const std::string fromPlan(a, size_t(planned->WritePadded(a, insn) - a));
            const std::string written(b, size_t(longWay->WritePadded(b, insn) - b));
            ASSERT_EQ(fromPlan, written) << "round " << round << " opcode " << (i & 255);
        }
        EXPECT_GT(writable, round == 0 ? 3000 : 0);
    }
}
