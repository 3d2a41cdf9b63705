// ca65 and ld65 run as processes, for the tests that assemble the source
// zova writes and compare the binary with the bytes it came from.
#pragma once

#include "TestFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace test_cc65 {

inline const char* CA65 = "/usr/bin/ca65";
inline const char* LD65 = "/usr/bin/ld65";

inline bool HaveCc65() {
    return access(CA65, X_OK) == 0 && access(LD65, X_OK) == 0;
}

// Assembles `source` in `dir` and links it with the ld65 configuration
// `config`; gives the binary, or sets `error` to the tools' messages.
inline std::vector<uint8_t> Assemble(const test_files::TempDir& dir, const std::string& source,
                                     const std::string& config, std::string* error) {
    test_files::WriteText(dir.File("T.s"), source);
    test_files::WriteText(dir.File("T.cfg"), config);
    std::remove(dir.File("T.bin").c_str());
    std::string command = "cd '" + dir.Path() + "' && " + CA65 +
                          " --cpu 65816 -o T.o T.s >T.err 2>&1 && " + LD65 +
                          " -C T.cfg -o T.bin T.o >>T.err 2>&1";
    int status = std::system(command.c_str());
    *error = test_files::ReadText(dir.File("T.err"));
    if (status != 0) {
        *error = "exit status " + std::to_string(status) + ": " + *error;
        return {};
    }
    return test_files::ReadFile(dir.File("T.bin"));
}

} // namespace test_cc65
