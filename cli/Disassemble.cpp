/*
 * Runs the listing from loaded ROM to exit status and holds the steps other commands share with
 * it. Loading fills the global g_romImage, the range is resolved against those bytes, and the walk
 * then hands each instruction to a ConsoleView that writes to standard output. Loading therefore
 * has to come first. Each step that fails says why on standard error and ends the command with
 * status 1.
 */
#include "Disassemble.h"

#include "Clock.h"
#include "ConsoleView.h"
#include "Decoder.h"
#include "FormatTables.h"
#include "ListingRows.h"
#include "Notation.h"
#include "ProgramDir.h"
#include "Range.h"
#include "RangeText.h"
#include "Walk.h"
#include "WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Quotes the offsets as the user typed them, so the message matches the command line in whatever
// notation was chosen.
std::string RefusalReason(RangeVerdict verdict, const DisOptions& options) {
    switch (verdict) {
    case RANGE_END_BEFORE_START:
        return "range refused: the end offset " + options.endText + " lies before the start " +
               options.startText;
    case RANGE_END_ABOVE_LIMIT:
        return "range refused: the end offset " + options.endText + " is beyond 0x7FFFFFFF";
    case RANGE_START_BEYOND_IMAGE:
        return "range refused: the start " + options.startText +
               " lies at or beyond the end of the ROM image";
    default:
        return "range refused";
    }
}

} // namespace

RangeRequest RangeRequestFor(const DisOptions& options) {
    RangeRequest request;
    request.startText = options.startText.c_str();
    request.rangeMode = options.rangeMode;
    request.endText = options.endText.c_str();
    request.notation = EngineNotation(options.notation);
    // rangeOption is set only by --end, --bytes and --opcodes, so an empty one means that the mode
    // and end text were never given.
    request.toImageEnd = options.rangeOption.empty();
    return request;
}

std::string FormatFilesMissing(const std::string& programDir) {
    return "Can't find ASM format files (65816.admd, 65816.frmt, 65816.len, 65816.mne in " +
           (programDir.empty() ? std::string("the program's directory") : programDir) + ")";
}

bool LoadRomForCommand(const DisOptions& options) {
    const std::string programDir = GetProgramDirectory().str();
    g_romImage.SetPath(options.romPath.c_str());
    std::string problem;
    // The path is set before this call, which loads the ROM along with the format files. Missing
    // format files are reported first, even if the ROM is unreadable too.
    if (!LoadRomAndFormatFiles(programDir.c_str(), &problem)) {
        Complain(FormatFilesMissing(programDir) + ": " + problem);
        return false;
    }
    // The ROM is only read: a file the user may not write lists all the same.
    if (!g_romImage.IsLoaded()) {
        Complain("cannot read ROM '" + options.romPath + "': " + g_romImage.GetError());
        return false;
    }
    return true;
}

int RunListing(const DisOptions& options) {
    if (!LoadRomForCommand(options))
        return 1;

    const uint32_t startTime = timeGetTime();
    const RomBytes rom = RomBytes::Of(g_romImage);
    ResolvedRange range;
    const RangeVerdict verdict = ResolveRange(RangeRequestFor(options), rom, &range);
    if (verdict != RANGE_ACCEPTED) {
        Complain(RefusalReason(verdict, options));
        return 1;
    }

    // The view keeps a plain pointer to these tables, so they are declared before it and destroyed
    // after it.
    auto tables = std::make_unique<const ListingRenderer>();
    // Redirected standard error gets no progress; the view takes -1 as no display.
    const bool progress = !options.quiet && ::isatty(STDERR_FILENO);
    ConsoleView view(options, STDOUT_FILENO, progress ? STDERR_FILENO : -1, size_t(1) << 18,
                     tables.get());
    view.Progress(0);
    WalkLinear(tables->Tables(), rom, range, options.m8 ? 1 : 0, options.x8 ? 1 : 0, view);
    view.Progress(100);
    view.Elapsed(FormatNumber(timeGetTime() - startTime, 10, 6));
    // Flushed here because the view's destructor would also write the rest but drop the result.
    // The error is sticky, so a failure during the walk shows up here as well.
    if (!view.Flush()) {
        Complain(std::string("cannot write the listing: ") + std::strerror(view.WriteError()));
        return 1;
    }
    return 0;
}
