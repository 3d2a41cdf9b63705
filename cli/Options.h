// The options of zova-dis, parsed in one place into one struct.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class OutputFormat { Text, Listing, Ca65, Map };

// --notation auto: the map the ROM's header names (see RomCommands.h).
constexpr int NOTATION_AUTO = -1;
// zova-dis's notations beyond the window's four OffsetModes: the bus
// addresses of the ExLoROM, ExHiROM and SA-1 maps (see RangeText.h).
constexpr int NOTATION_EXLOROM = 4;
constexpr int NOTATION_EXHIROM = 5;
constexpr int NOTATION_SA1 = 6;

struct DisOptions {
    std::string romPath;
    int notation = 0;      // OffsetMode, or NOTATION_EXLOROM and the others
    std::string startText; // empty: the ROM's first byte
    bool startGiven = false;
    int rangeMode = 0;       // RangeMode
    std::string endText;     // empty: up to the image's last byte
    std::string rangeOption; // the option that gave the range, for messages
    bool m8 = false;
    bool x8 = false;
    OutputFormat format = OutputFormat::Text;
    bool quiet = false;
    bool help = false;
    bool info = false;       // --info
    bool ld65Config = false; // --ld65-config
    bool notationGiven = false;
    bool formatGiven = false;

    // --trace and the options that only it takes.
    bool trace = false;
    std::vector<std::string> entries; // --entry, as given
    std::string cdlIn;                // --cdl
    std::string cdlOut;               // --write-cdl
    std::string reportOut;            // --report
    std::string labelsIn;             // --labels
    std::string symOut;               // --write-sym
    std::string projectIn;            // --project
    std::string projectOut;           // --write-project
    bool force = false;               // --force: replace an output file, take another ROM's project
};

// One --entry: "ADDRESS" or "ADDRESS:WIDTHS", WIDTHS one of m8, m16, x8,
// x16 or an m and an x width together (m8x16, x16m8). The address is in
// the notation: a file offset under decimal and hex, a bus address
// (hexadecimal) otherwise. Widths not given stay unknown (-1).
struct EntryText {
    std::string address;
    int m = -1; // 1 = 8 bits, 0 = 16 bits
    int x = -1;
};
bool ParseEntryText(std::string_view text, EntryText* entry, std::string* error);

// Parses the command line (argv[0] is the program). Gives true with the
// options filled in, or false with a message for standard error; a bad
// command line ends with exit status 2.
bool ParseOptions(int argc, char** argv, DisOptions* options, std::string* error);

// The text of --help.
std::string HelpText();
