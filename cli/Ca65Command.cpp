// zova-dis --format ca65 and --ld65-config.
#include "RomCommands.h"

#include "Ca65Writer.h"
#include "ConsoleView.h"
#include "Decoder.h"
#include "DescriptorSink.h"
#include "Disassemble.h"
#include "FormatTables.h"
#include "Notation.h"
#include "Range.h"
#include "RangeText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

// The ROM must be loaded first, since both the range and the writer's source come from g_romImage.
int RunCa65(const DisOptions& options) {
    if (!LoadRomForCommand(options))
        return 1;

    RangeRequest request = RangeRequestFor(options);
    // The listing leaves this off; here it lets offsets below 0 name bytes of the copier header.
    request.headerOffsets = true;
    ResolvedRange range;
    // A start beyond the image is not refused here, nor is any verdict on an image without a
    // buffer: both go on to the writer, and its result decides.
    const RangeVerdict verdict = ResolveRange(request, RomBytes::Of(g_romImage), &range);
    // (An image without bytes is reported as unreadable by the writer.)
    if (verdict != RANGE_ACCEPTED && verdict != RANGE_START_BEYOND_IMAGE &&
        g_romImage.HasBuffer()) {
        Complain("range refused: the end offset " + options.endText + " lies before the start " +
                 options.startText + " or beyond 0x7FFFFFFF");
        return 1;
    }
    Ca65Range decoding;
    decoding.m = options.m8 ? 1 : 0;
    decoding.x = options.x8 ? 1 : 0;
    decoding.notation = EngineNotation(options.notation);
    decoding.busMap = BusOffsetMap(options.notation);

    DescriptorSink sink(STDOUT_FILENO);
    Ca65Stats stats;
    switch (WriteCa65Source(range, decoding, sink, &stats)) {
    case CA65_WRITTEN:
        // A successful write of nothing still counts as failure, so a script never takes an empty
        // source for a good one.
        if (stats.bytes == 0) {
            Complain("range refused: the range holds no byte of the ROM");
            return 1;
        }
        return 0;
    case CA65_WRITE_FAILED:
        // The sink keeps the errno of its own failed write, so later library calls cannot change
        // the reason shown.
        Complain(std::string("cannot write the source: ") + std::strerror(sink.Error()));
        return 1;
    case CA65_REFUSED: // not for a resolved range
    case CA65_NO_IMAGE:
        break;
    }
    Complain("cannot read ROM '" + options.romPath + "'");
    return 1;
}

int PrintLd65Config() {
    const char* text = Ld65Config();
    size_t length = std::strlen(text);
    // stdout is buffered, so a full disk may show only at the flush; both results count.
    if (std::fwrite(text, 1, length, stdout) != length || std::fflush(stdout) != 0) {
        Complain(std::string("cannot write the configuration: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}
