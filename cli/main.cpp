// zova-dis: the disassembly run on the command line.
#include "Disassemble.h"
#include "Options.h"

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
    switch (options.format) {
    case OutputFormat::Text:
    case OutputFormat::Listing:
        return RunListing(options);
    }
    return 2;
}
