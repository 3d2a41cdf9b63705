// A made-up instruction set, a ROM written for each test and a recording
// view, for tests of the disassembly run.
#pragma once

#include "FormatTables.h"
#include "Notation.h"
#include "RecordingView.h"
#include "Run.h"
#include "TableSet.h"

#include <gtest/gtest.h>

#include <string>

// It is inline because a header may be included by several sources.
inline std::string Filler(int count) {
    return std::string(size_t(count), '\xA0');
}

class RunFixture : public ::testing::Test {
protected:
    // SetOpcode takes the opcode, mnemonic, mode and number of operand bytes. MODE_IMM_MX opcodes
    // are entered with one byte; the run reads a second one when the flag concerned is 0.
    RunFixture() {
        tables.SetOpcode(0xEA, "NOP", 1, 0);
        tables.SetOpcode(0xA9, "LDA", MODE_IMM_MX, 1);
        tables.SetOpcode(0xA2, "LDX", MODE_IMM_MX, 1);
        tables.SetOpcode(0x09, "ORA", MODE_IMM_MX, 1);
        tables.SetOpcode(0xAD, "LDA", 13, 2);
        tables.SetOpcode(0xAF, "LDA", 16, 3);
        tables.SetOpcode(0xC2, "REP", 4, 1);
        tables.SetOpcode(0xE2, "SEP", 4, 1);
        tables.SetOpcode(0x08, "PHP", 1, 0);
        tables.SetOpcode(0x28, "PLP", 1, 0);
        tables.SetOpcode(0x60, "RTS", 1, 0);
        tables.SetOpcode(0x6B, "RTL", 1, 0);
        tables.SetOpcode(0x40, "RTI", 1, 0);
        tables.SetOpcode(0x00, "BRK", 25, 1);
        tables.SetOpcode(0x4C, "JMP", 13, 2);
        tables.SetOpcode(0x5C, "JML", 16, 3);
        tables.SetOpcode(0x6C, "JMP", 20, 2);
        tables.SetOpcode(0x7C, "JMP", 21, 2);
        tables.SetOpcode(0xDC, "JML", 22, 2);
        tables.SetOpcode(0x20, "JSR", 13, 2);
        tables.SetOpcode(0x80, "BRA", MODE_REL8, 1);
        tables.SetOpcode(0x82, "BRL", MODE_REL16, 2);
        tables.SetOpcode(0x54, "MVN", MODE_BLOCK_MOVE, 2);
        tables.SetTemplate(MODE_IMM_MX, {'#', '$', 1});
        // No opcode above names this mode; it gives the text of a MODE_IMM_MX operand that is 16
        // bits wide.
        tables.SetTemplate(MODE_IMM16, {'#', '$', 2, 1});
        tables.SetTemplate(4, {'#', '$', 1});
        tables.SetTemplate(13, {'$', 2, 1});
        tables.SetTemplate(16, {'$', 3, 2, 1});
        tables.SetTemplate(MODE_REL8, {1});
        tables.SetTemplate(MODE_REL16, {1});
    }
    void SetUp() override {
        g_stopRequested = 0;
        g_isRunning = 0;
        g_offsetMode = OFFSET_DECIMAL;
        // An end far beyond the small images lets a test that sets no end run to the last byte.
        view.endText = "1000000";
    }
    void TearDown() override {
        g_romImage.Unload();
        g_romImage.SetBase(0);
        // The bindings refer to a view that dies with its test, so they are cleared here.
        g_runBindings = RunBindings();
        g_offsetMode = OFFSET_DECIMAL;
        g_stopRequested = 0;
    }
    // base is the length of the header in front of offset 0. A failed assertion leaves only this
    // helper, not the calling test.
    void Load(const ByteVector& rom, int32_t base = 0) {
        ASSERT_TRUE(tables.Load(dir.Path()));
        ASSERT_TRUE(LoadRom(dir.Path(), rom, base));
    }
    // The thread function is called directly, so the run has ended when this returns.
    void Run() {
        view.Install();
        EXPECT_EQ(DisassemblyThread(&g_runBindings), 0u);
    }

    ScratchDir dir;
    TableSet tables;
    RecordingView view;
};
