// zova-dis: the disassembly run on the command line.
#include "ConsoleView.h"
#include "Disassemble.h"
#include "Options.h"
#include "RangeText.h"
#include "RomCommands.h"
#include "TraceCommand.h"

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    DisOptions options;
    std::string error;
    // A command line that is refused gives status 2; a run that fails gives 1.
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "zova-dis: %s\nTry 'zova-dis --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        const std::string text = HelpText();
        // The flush is part of the test: stdout is buffered, so a full disk may show only when the
        // bytes are really written.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            Complain(std::string("cannot write the help text: ") + std::strerror(errno));
            return 1;
        }
        return 0;
    }
    // Stands before the --ld65-config test, so that with both options the configuration is made
    // for the traced span. RunTrace also settles the notation and range itself.
    if (options.trace)
        return RunTrace(options);
    if (options.ld65Config)
        return PrintLd65Config();
    if (options.info)
        return RunInfo(options);
    // Must precede the range texts, which are mapped only under a definite HiROM or LoROM
    // notation.
    if (!ResolveAutoNotation(&options))
        return 1;
    if (!ResolveRangeTexts(&options, &error)) {
        Complain(error);
        return 1;
    }
    switch (options.format) {
    case OutputFormat::Text:
    case OutputFormat::Listing:
        return RunListing(options);
    case OutputFormat::Ca65:
        return RunCa65(options);
    case OutputFormat::Map: // needs --trace: refused with the command line
        break;
    }
    return 2;
}
