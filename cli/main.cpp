// zova-dis: the disassembly run on the command line.
#include "Disassemble.h"
#include "Options.h"
#include "RomCommands.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    DisOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "zova-dis: %s\nTry 'zova-dis --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (options.ld65Config)
        return PrintLd65Config();
    if (options.info)
        return RunInfo(options);
    if (!ResolveAutoNotation(&options))
        return 1;
    switch (options.format) {
    case OutputFormat::Text:
    case OutputFormat::Listing:
        return RunListing(options);
    case OutputFormat::Ca65:
        return RunCa65(options);
    }
    return 2;
}
