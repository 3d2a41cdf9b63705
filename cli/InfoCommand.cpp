// zova-dis --info and --notation auto: the ROM's internal header.
#include "RomCommands.h"

#include "ConsoleView.h"
#include "FormatTables.h"
#include "Notation.h"
#include "RangeText.h"
#include "RomHeader.h"
#include "WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Reads the file into the caller's own vector and leaves g_romImage alone, so it needs no format
// files.
bool ReadRomFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::string reason;
    if (!ReadWholeFile(path, bytes, &reason)) {
        Complain("cannot read ROM '" + path + "': " + reason);
        return false;
    }
    return true;
}

namespace {

// The message for a file that cannot be read has already been given by ReadRomFile; only the size
// is reported here.
bool ReadHeader(const std::string& path, RomHeaderInfo* info) {
    std::vector<uint8_t> bytes;
    if (!ReadRomFile(path, &bytes))
        return false;
    uint32_t size = uint32_t(bytes.size());
    // By the rule in the help text, a file of 1049088 bytes has a copier header of 1049088 mod
    // 32768 = 512 bytes.
    uint32_t copier = uint32_t(HeaderSizeFor(size));
    if (!ReadRomHeader(bytes.data(), size, copier, info)) {
        Complain("ROM '" + path + "' is too small to hold a header: " + std::to_string(size) +
                 " bytes, and the header needs " + std::to_string(ROM_MIN_IMAGE_SIZE) +
                 " bytes behind the copier header");
        return false;
    }
    return true;
}

} // namespace

int RunInfo(const DisOptions& options) {
    RomHeaderInfo info;
    if (!ReadHeader(options.romPath, &info))
        return 1;
    std::string text = FormatRomInfo(info);
    // The flush is part of the test because buffered text may fail only when it leaves the buffer.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        Complain(std::string("cannot write the header information: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}

// Changes the options in place, so it has to run before anything reads the notation to resolve a
// range or write lines. Any other notation returns at once without touching the ROM.
bool ResolveAutoNotation(DisOptions* options) {
    if (options->notation != NOTATION_AUTO)
        return true;
    RomHeaderInfo info;
    if (!ReadHeader(options->romPath, &info)) {
        // Follows the reason ReadHeader has already printed and ties it to the option that needed
        // the header.
        Complain("--notation auto needs the ROM's header to choose the map");
        return false;
    }
    options->notation = NotationOfMap(info.map);
    return true;
}
