// The options of zova-dis, parsed in one place into one struct.
#pragma once

#include <string>

enum class OutputFormat { Text, Listing, Ca65 };

// --notation auto: the map the ROM's header names (see RomCommands.h).
constexpr int NOTATION_AUTO = -1;

struct DisOptions {
    std::string romPath;
    int notation = 0;      // OffsetMode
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
};

// Parses the command line (argv[0] is the program). Gives true with the
// options filled in, or false with a message for standard error; a bad
// command line ends with exit status 2.
bool ParseOptions(int argc, char** argv, DisOptions* options, std::string* error);

// The text of --help.
std::string HelpText();
