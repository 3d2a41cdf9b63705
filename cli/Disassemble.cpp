#include "Disassemble.h"

#include "ConsoleView.h"
#include "Decoder.h"
#include "FormatTables.h"
#include "Notation.h"
#include "ProgramDir.h"
#include "RangeText.h"
#include "Run.h"
#include "WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The range when none was given: up to the image's last byte. Where the
// notation cannot name that byte, the same range as a count of bytes.
void DefaultRange(const DisOptions& options, ConsoleView* view) {
    const uint64_t end = RomEndOffset();
    const uint32_t start = ParseOffset(options.startText.c_str(), unsigned(options.notation));
    std::string text;
    if (start < end && end - 1 <= 0x7FFFFFFFu &&
        OffsetText(uint32_t(end - 1), options.notation, &text)) {
        view->SetEnd(RANGE_END_OFFSET, text);
        return;
    }
    uint64_t remaining = start < end ? end - start : 0;
    if (remaining > 0xFFFFFFFFu)
        remaining = 0xFFFFFFFFu;
    view->SetEnd(RANGE_BYTE_COUNT, std::to_string(remaining));
}

// Why a ROM did not load: the Load command opens it for reading and writing.
std::string WhyNotLoaded(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "it is a directory";
    if (uint64_t(info.st_size) > WHOLE_FILE_LIMIT)
        return FileTooLargeReason();
    if (::access(path.c_str(), R_OK | W_OK) != 0)
        return "it cannot be opened for reading and writing";
    return "it cannot be read";
}

std::string RefusalReason(const DisOptions& options) {
    if (options.rangeMode != RANGE_END_OFFSET)
        return "range refused";
    uint32_t start = ParseOffset(options.startText.c_str(), unsigned(options.notation));
    uint32_t end = ParseOffset(options.endText.c_str(), unsigned(options.notation));
    if (end < start)
        return "range refused: the end offset " + options.endText + " lies before the start " +
               options.startText;
    return "range refused: the end offset " + options.endText + " is beyond 0x7FFFFFFF";
}

} // namespace

bool LoadRomForCommand(const DisOptions& options) {
    const std::string programDir = GetProgramDirectory().str();
    g_romImage.SetPath(options.romPath.c_str());
    if (!LoadRomAndFormatFiles(programDir.c_str())) {
        Complain("Can't find ASM format files (65816.admd, 65816.frmt, 65816.len, 65816.mne in " +
                 (programDir.empty() ? std::string("the program's directory") : programDir) + ")");
        return false;
    }
    if (!g_romImage.IsLoaded()) {
        Complain("cannot read ROM '" + options.romPath + "': " + WhyNotLoaded(options.romPath));
        return false;
    }
    return true;
}

int RunListing(const DisOptions& options) {
    if (!LoadRomForCommand(options))
        return 1;

    const bool progress = !options.quiet && ::isatty(STDERR_FILENO);
    ConsoleView view(options, STDOUT_FILENO, progress ? STDERR_FILENO : -1);
    if (options.rangeOption.empty())
        DefaultRange(options, &view);
    g_runBindings = view.Bindings();
    if (!LaunchRun()) {
        Complain("cannot start the disassembly");
        return 1;
    }
    WaitForRunToEnd();
    g_runBindings = RunBindings();
    bool written = view.Flush();
    if (!view.Started()) {
        Complain(RefusalReason(options));
        return 1;
    }
    if (!written) {
        Complain(std::string("cannot write the listing: ") + std::strerror(view.WriteError()));
        return 1;
    }
    if (view.LinesWritten() == 0) {
        Complain("range refused: the start " + options.startText +
                 " lies at or beyond the end of the ROM image");
        return 1;
    }
    return 0;
}
