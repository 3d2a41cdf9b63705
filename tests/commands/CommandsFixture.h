// Shared pieces of the command tests: temporary folders, files of given
// bytes and the generated table files beside the test program (loading the
// tables and a ROM image from bytes is TableSet.h's).
#pragma once

#include "TableSet.h"
#include "TestFiles.h"

#include "FormatTables.h"
#include "Notation.h"
#include "ProgramDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace commands_test {

using test_files::Bytes;
using test_files::PatternBytes;
using test_files::ReadFile;
using test_files::ReadText;
using test_files::WriteFile;
using test_files::WriteText;

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

class TempDir : public test_files::TempDir {
public:
    TempDir() : test_files::TempDir("commands") {}
};

// The folder of the generated table files: the test programs stand beside them.
inline std::string TableDir() {
    return GetProgramDirectory().str();
}

// Copies the generated tables into `dir`, for tests that take some away.
inline bool CopyGeneratedTables(const std::string& dir) {
    std::error_code error;
    for (const char* name : FORMAT_FILE_NAMES) {
        std::filesystem::copy_file(TableDir() + "/" + name, dir + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return false;
    }
    return true;
}

// The listing line of an instruction as a run writes it, from the six
// offset characters, the byte columns, mnemonic and operand, and the flags.
inline std::string MakeLine(std::string_view offsetDigits, std::string_view byteColumns,
                            std::string_view mnemonicAndOperand, int m, int x) {
    std::string line(offsetDigits.substr(0, 2));
    line += '/';
    line += offsetDigits.substr(2, 4);
    line += ": ";
    line += byteColumns;
    line += '\t';
    line += mnemonicAndOperand;
    line += "\tM:";
    line += char('0' + m);
    line += " X:";
    line += char('0' + x);
    return line;
}

// Restores g_offsetMode when a test ends.
class OffsetModeScope {
public:
    explicit OffsetModeScope(uint8_t mode) : m_saved(g_offsetMode.load()) { g_offsetMode = mode; }
    ~OffsetModeScope() { g_offsetMode = m_saved; }

private:
    uint8_t m_saved;
};

} // namespace commands_test
