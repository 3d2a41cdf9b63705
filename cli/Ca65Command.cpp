// zova-dis --format ca65 and --ld65-config.
#include "RomCommands.h"

#include "Ca65Writer.h"
#include "ConsoleView.h"
#include "Decoder.h"
#include "DescriptorSink.h"
#include "Disassemble.h"
#include "FormatTables.h"
#include "Notation.h"
#include "Run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int RunCa65(const DisOptions& options) {
    if (!LoadRomForCommand(options))
        return 1;

    Ca65Range range;
    range.start = ParseOffset(options.startText.c_str(), unsigned(options.notation));
    range.m = options.m8 ? 1 : 0;
    range.x = options.x8 ? 1 : 0;
    range.notation = unsigned(options.notation);
    if (options.rangeOption.empty()) {
        // Up to the image's last byte, as a count of bytes: it also holds
        // when the start lies in the copier header or beyond the image.
        int64_t start = Ca65Offset(range.start);
        int64_t end = int64_t(RomEndOffset());
        range.rangeMode = RANGE_BYTE_COUNT;
        range.end = start < end ? uint32_t(end - start) : 0;
    } else {
        range.rangeMode = options.rangeMode;
        range.end = ParseOffset(options.endText.c_str(), options.rangeMode == RANGE_END_OFFSET
                                                             ? unsigned(options.notation)
                                                             : unsigned(OFFSET_DECIMAL));
    }

    DescriptorSink sink(STDOUT_FILENO);
    Ca65Stats stats;
    switch (WriteCa65Source(range, sink, &stats)) {
    case CA65_WRITTEN:
        if (stats.bytes == 0) {
            Complain("range refused: the range holds no byte of the ROM");
            return 1;
        }
        return 0;
    case CA65_REFUSED:
        Complain("range refused: the end offset " + options.endText + " lies before the start " +
                 options.startText + " or beyond 0x7FFFFFFF");
        return 1;
    case CA65_WRITE_FAILED:
        Complain(std::string("cannot write the source: ") + std::strerror(sink.Error()));
        return 1;
    case CA65_NO_IMAGE:
        break;
    }
    Complain("cannot read ROM '" + options.romPath + "'");
    return 1;
}

int PrintLd65Config() {
    const char* text = Ld65Config();
    size_t length = std::strlen(text);
    if (std::fwrite(text, 1, length, stdout) != length || std::fflush(stdout) != 0) {
        Complain(std::string("cannot write the configuration: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}
