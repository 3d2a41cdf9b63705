// Format tables and ROM images made up for a test, written to a scratch
// directory and loaded into g_formatFiles and g_romImage as the Load
// command would read them; and the shipped tables from beside the program.
#pragma once

#include "FormatTables.h"
#include "ProgramDir.h"
#include "TestFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

using ByteVector = test_files::Bytes;
using test_files::WriteFile;

// The name the benchmarks write their ROM files with.
inline bool WriteBytes(const std::string& path, const ByteVector& bytes) {
    return WriteFile(path, bytes);
}

// A fresh directory under /tmp, removed with its contents at the end.
class ScratchDir : public test_files::TempDir {
public:
    ScratchDir() : test_files::TempDir("engine") {}
};

// The four tables of a made-up instruction set. Every opcode starts as a
// one-byte "NOP" of mode 1, whose template is empty; every template of a
// new set is "$" and byte 1, padded with 0xA0.
struct TableSet {
    uint8_t admd[256];
    uint8_t len[256];
    char mne[768];
    std::vector<uint8_t> frmt;

    TableSet() {
        for (int op = 0; op < 256; ++op)
            SetOpcode(op, "NOP", 1, 0);
        frmt.assign(size_t(TEMPLATE_SIZE) * (MODE_IMM16 + 1), 0xA0);
        for (int mode = 0; mode <= MODE_IMM16; ++mode)
            SetTemplate(mode, {'$', 1});
        SetTemplate(1, {});
    }
    // `mnemonic` of up to 3 characters (a shorter one leaves zero bytes).
    void SetOpcode(int opcode, const char* mnemonic, int mode, int operandBytes) {
        admd[opcode] = uint8_t(mode + 1);
        len[opcode] = uint8_t(operandBytes);
        std::memset(mne + opcode * 3, 0, 3);
        std::memcpy(mne + opcode * 3, mnemonic, std::min<size_t>(3, std::strlen(mnemonic)));
    }
    // The template's first bytes; the rest of its 16 bytes become 0xA0.
    void SetTemplate(int mode, std::initializer_list<int> bytes) {
        size_t at = size_t(mode) * TEMPLATE_SIZE;
        if (frmt.size() < at + TEMPLATE_SIZE)
            frmt.resize(at + TEMPLATE_SIZE, 0xA0);
        std::memset(frmt.data() + at, 0xA0, TEMPLATE_SIZE);
        size_t i = 0;
        for (int b : bytes)
            frmt[at + i++] = uint8_t(b);
    }
    bool WriteTo(const std::string& dir) const {
        return WriteFile(dir + "/65816.admd", ByteVector(admd, admd + 256)) &&
               WriteFile(dir + "/65816.frmt", frmt) &&
               WriteFile(dir + "/65816.len", ByteVector(len, len + 256)) &&
               WriteFile(dir + "/65816.mne", ByteVector(mne, mne + 768));
    }
    // Writes the tables into `dir` and loads them into g_formatFiles.
    bool Load(const std::string& dir) const { return WriteTo(dir) && LoadFormatFiles(dir); }
};

// Made-up tables of every shape the layout allows: modes up to 30 (the
// known ones among them), lengths 1 to 4, short mnemonics, templates with
// up to five placeholders of any value, literals and fillers anywhere.
inline TableSet RandomTables(std::mt19937& random) {
    TableSet set;
    const char letters[] = {'A', 'B', 'Z', '#', '$', '(', ',', '\xA0', '\0'};
    for (int op = 0; op < 256; ++op) {
        char mnemonic[4] = {letters[random() % 9], letters[random() % 9], letters[random() % 9], 0};
        set.SetOpcode(op, "NOP", int(random() % 31), int(random() % 4));
        std::memcpy(set.mne + op * 3, mnemonic, 3);
    }
    for (int mode = 0; mode <= 30; ++mode) {
        set.SetTemplate(mode, {});
        for (int i = 0; i < TEMPLATE_SIZE; ++i) {
            int kind = int(random() % 10);
            uint8_t byte = kind < 3   ? uint8_t(random() % 4)
                           : kind < 6 ? uint8_t('A' + random() % 26)
                                      : uint8_t(0xA0);
            set.frmt[size_t(mode) * TEMPLATE_SIZE + size_t(i)] = byte;
        }
    }
    return set;
}

// Loads the table files that the build places beside the test program.
inline bool LoadShippedTables() {
    return LoadFormatFiles(GetProgramDirectory());
}

// Writes `bytes` to `path` and loads g_romImage from it with the given base.
inline bool LoadRomBytes(const std::string& path, const ByteVector& bytes, int32_t base = 0) {
    if (!WriteFile(path, bytes))
        return false;
    g_romImage.SetPath(path.c_str());
    if (!g_romImage.Load())
        return false;
    g_romImage.SetBase(base);
    return true;
}

// The same with the ROM file "rom.bin" in `dir`.
inline bool LoadRom(const std::string& dir, const ByteVector& bytes, int32_t base = 0) {
    return LoadRomBytes(dir + "/rom.bin", bytes, base);
}
