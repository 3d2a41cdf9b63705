// Helpers of the ca65 tests: a scratch directory, ROM images loaded with the
// shipped tables, and the cc65 round trip (ca65, then ld65) run as processes.
#pragma once

#include "Ca65Writer.h"
#include "Cc65.h"
#include "FormatTables.h"
#include "ProgramDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ca65test {

using test_cc65::Assemble;
using test_cc65::CA65;
using test_cc65::HaveCc65;
using test_cc65::LD65;

class ScratchDir : public test_files::TempDir {
public:
    ScratchDir() : test_files::TempDir("asm") {}
};

inline void WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}
inline void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, text.data(), text.size());
}
using test_files::ReadFile;

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// Writes `rom` to a file and loads it with the four tables beside the test
// program, as the Load command does (header skip included).
inline bool LoadRom(const ScratchDir& dir, const std::vector<uint8_t>& rom) {
    std::string path = dir.File("rom.sfc");
    WriteFile(path, rom.data(), rom.size());
    g_romImage.SetPath(path.c_str());
    return LoadRomAndFormatFiles(GetProgramDirectory()) == 1;
}

class StringSink : public Ca65Sink {
public:
    bool Write(const char* text, size_t length) override {
        text_.append(text, length);
        return true;
    }
    std::string text_;
};

inline std::string Source(const Ca65Range& range, Ca65Result* result = nullptr,
                          Ca65Stats* stats = nullptr) {
    StringSink sink;
    Ca65Result r = WriteCa65Source(range, sink, stats);
    if (result)
        *result = r;
    return sink.text_;
}

// Assembles and links `source` with the configuration of Ld65Config; gives
// the binary, or sets `error` to the tools' messages.
inline std::vector<uint8_t> Assemble(const ScratchDir& dir, const std::string& source,
                                     std::string* error) {
    return Assemble(dir, source, Ld65Config(), error);
}

} // namespace ca65test

#define SKIP_WITHOUT_CC65()                                                                        \
    do {                                                                                           \
        if (!ca65test::HaveCc65())                                                                 \
            GTEST_SKIP() << "ca65 and ld65 are not installed (scripts/deps.sh installs cc65)";     \
    } while (0)
