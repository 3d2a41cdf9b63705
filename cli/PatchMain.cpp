// zova-patch: IPS and BPS patches made from a clean and a modified ROM,
// applied to a ROM, described; and the ROM header's checksum fixed.
#include "FormatTables.h"
#include "OutputFile.h"
#include "RomHeader.h"
#include "RomPatch.h"
#include "WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1; // a file or patch error
constexpr int EXIT_USAGE = 2;

// A raw string, printed with its line breaks as they stand. The exit statuses at its end repeat
// the EXIT_ constants by hand, so change both together.
const char* const HELP = R"(Usage: zova-patch COMMAND [OPTION]... FILE...
Makes and applies IPS and BPS patches for SNES ROM images, and fixes the
checksum in a ROM's internal header.

Commands:
  create [--ips|--bps] [--metadata TEXT] [--force] CLEAN MODIFIED PATCH
      write the differences from CLEAN to MODIFIED as PATCH; the format is
      the option's, else PATCH's extension (.ips, .bps), else BPS (made from
      ROMs of up to 128 MiB together)
  apply [--force] PATCH ROM OUTPUT
  apply --in-place PATCH ROM
      apply the IPS or BPS patch PATCH (told by its first bytes) to ROM and
      write the result as OUTPUT, or over ROM itself with --in-place; nothing
      is written when the patch does not fit the ROM
  info PATCH
      print what PATCH holds: for BPS its sizes, checksums, metadata and
      actions, for IPS its records, the bytes they write and the truncation
  fix-checksum [--force] ROM OUTPUT
  fix-checksum --in-place ROM
      compute the checksum as the ROM's internal header defines it (with the
      checksum and complement counted as 0x0000/0xFFFF and sizes that are no
      power of two mirrored) and write it and its complement into the header

Options:
  --ips, --bps      the format of the patch that create writes
  --metadata TEXT   metadata stored in a BPS patch (for example XML)
  --force           replace OUTPUT or PATCH when it exists already
  --in-place        write the result over ROM (apply, fix-checksum)
  --help            show this text

Copier headers (512 bytes in front of the ROM): a BPS patch describes the
ROM without its copier header, as the common patchers have it, for files
named *.sfc or *.smc (in any case) whose size is 512 above a multiple of
32 KiB: create leaves that header out of either ROM, and apply keeps it as
it stands (and, when the patch does not fit the ROM behind the header,
tries the whole file). A file of any other name is taken as it stands,
whatever its size. An IPS patch addresses every file as it stands, so its
offsets count the header; apply warns when a patch and a ROM seem to
disagree about one. IPS cannot address changes beyond 16 MiB; create
refuses such a pair. fix-checksum skips what zova-dis --info skips: the
size modulo 32 KiB, for files of 32 KiB or more.

A new file is linked to its name only when complete, and an existing one is
replaced in one step where that is safe, so a failure leaves the old file or
the new one; where it must be written in place (a hard link, another user's
file, a folder you cannot write), zova-patch says so and keeps a copy of the
old bytes until the new ones are on disk. An existing OUTPUT or PATCH is
replaced only with --force or --in-place; an output that is one of the
command's inputs (the same file, also through a hard or symbolic link) is
refused even with --force; a symbolic link whose target does not exist is
refused even with --force (no file is made through it, and the link is not
replaced).

Exit status: 0 done, 1 a file or patch error, 2 a usage error.
)";

// Messages go to standard error, which leaves standard output to the help text, the patch
// description and the checksum report.
void Say(const std::string& message) {
    std::fprintf(stderr, "zova-patch: %s\n", message.c_str());
}

// Returns the exit status so that a command can end with "return Usage(...)".
int Usage(const std::string& message) {
    Say(message);
    std::fprintf(stderr, "Try 'zova-patch --help'.\n");
    return EXIT_USAGE;
}

struct Arguments {
    std::string command;
    std::vector<std::string> files;
    // Unknown means that neither --ips nor --bps was given; Create then picks the format, and main
    // relies on it to spot a stray format option.
    PatchFormat format = PatchFormat::Unknown;
    std::string metadata;
    bool force = false;
    bool inPlace = false;
    bool help = false;
};

// Options may stand anywhere after the command; "--" ends them.
bool Parse(int argc, char** argv, Arguments* a, std::string* error) {
    // Turns false at the first "--"; from then on even "-x.sfc" or a second "--" is taken as a
    // plain argument.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            // Parsing goes on after --help, so a bad option later on the line still ends in a
            // usage error instead of the help text.
            a->help = true;
        } else if (options && (arg == "--ips" || arg == "--bps")) {
            PatchFormat f = arg == "--ips" ? PatchFormat::Ips : PatchFormat::Bps;
            // Giving the same format twice is accepted; only --ips together with --bps fails, in
            // either order.
            if (a->format != PatchFormat::Unknown && a->format != f) {
                *error = "options --ips and --bps exclude each other";
                return false;
            }
            a->format = f;
        } else if (options && arg == "--metadata") {
            if (i + 1 >= argc) {
                *error = "option --metadata needs a text";
                return false;
            }
            // The next argument is taken whatever it looks like: "--metadata --force" stores the
            // text "--force" and does not set force.
            a->metadata = argv[++i];
        } else if (options && arg.rfind("--metadata=", 0) == 0) {
            // 11 is the length of "--metadata=", so "--metadata=abc" stores "abc".
            a->metadata = arg.substr(11);
        } else if (options && arg == "--force") {
            a->force = true;
        } else if (options && arg == "--in-place") {
            // A lone "-" fails the size test of the next branch and so counts as a plain argument,
            // not as an unknown option.
            a->inPlace = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option '" + arg + "'";
            return false;
        } else if (a->command.empty()) {
            // The first plain argument is the command and the later ones are files, kept in order
            // because the commands pick them by index.
            a->command = arg;
        } else {
            a->files.push_back(arg);
        }
    }
    return true;
}

// False means that the message is already out, so callers just return EXIT_FAILED.
bool Read(const std::string& what, const std::string& path, Bytes* bytes) {
    std::string reason;
    if (ReadWholeFile(path, bytes, &reason))
        return true;
    Say("cannot read " + what + " '" + path + "': " + reason);
    return false;
}

// Each notice is put behind "WHAT 'PATH' is ", so its text has to continue that sentence. A notice
// does not mean failure: only a non-empty result of WriteOutput does, and that is said here as
// well.
bool Write(const std::string& what, const std::string& path, const Bytes& bytes, bool replace) {
    const std::string problem =
        WriteOutput(what, path, bytes.data(), bytes.size(), replace,
                    [&](const std::string& note) { Say(what + " '" + path + "' is " + note); });
    if (!problem.empty())
        Say(problem);
    return problem.empty();
}

// Standard output written and flushed; false after a message when it fails
// (a full disk, a closed pipe), as zova-dis does.
bool Print(const std::string& what, const std::string& text) {
    // The flush belongs to the test: fwrite may only fill the buffer, and a full disk then shows
    // up when the buffer is written out.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    Say("cannot write " + what + ": " + std::strerror(errno));
    return false;
}

void Warn(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings)
        Say("warning: " + w);
}

// The files of a command that writes a result: IN [OUTPUT], or IN alone with
// --in-place. Gives the output path, or an empty one after a usage message.
bool OutputOf(const Arguments& a, size_t inputs, std::string* output, int* status) {
    // Apply passes 2 inputs and so wants 3 files, or 2 with --in-place; fix-checksum passes 1 and
    // wants 2, or 1. The ROM has to be the last input, since the lines below take it from index
    // inputs - 1. Callers must go by the return value: the output path is already set when a later
    // check fails.
    const size_t wanted = inputs + (a.inPlace ? 0 : 1);
    if (a.files.size() != wanted) {
        *status = Usage(a.command + " takes " + std::to_string(wanted) + " files" +
                        (a.inPlace ? " with --in-place" : "") + ", not " +
                        std::to_string(a.files.size()));
        return false;
    }
    *output = a.inPlace ? a.files[inputs - 1] : a.files[inputs];
    // Naming the ROM as OUTPUT is a usage error even with --force, so that overwriting it takes
    // the explicit --in-place.
    if (!a.inPlace && SameFile(a.files[inputs - 1], *output)) {
        *status = Usage("the output is the ROM itself: --in-place writes over it");
        return false;
    }
    // Any other input (the patch) is never written over.
    std::vector<OutputInput> others;
    // Stops before the last input, the ROM, which --in-place may replace. With 2 inputs only file
    // 0, the patch, is listed; with 1 the list stays empty and nothing is refused.
    for (size_t i = 0; i + 1 < inputs; ++i)
        others.push_back({"patch", a.files[i]});
    const std::string refusal = OutputRefusal("ROM", *output, others);
    if (!refusal.empty()) {
        *status = Usage(refusal);
        return false;
    }
    return true;
}

int Create(const Arguments& a) {
    if (a.inPlace)
        return Usage("create takes no --in-place");
    if (a.files.size() != 3)
        return Usage("create takes CLEAN MODIFIED PATCH, " + std::to_string(a.files.size()) +
                     " files given");
    PatchFormat format = a.format;
    // The option wins over the file name and the name over the default: "out.ips" with --bps gives
    // a BPS patch, and a name without a known extension gives BPS too.
    if (format == PatchFormat::Unknown)
        format = PatchFormatOfName(a.files[2]);
    if (format == PatchFormat::Unknown)
        format = PatchFormat::Bps;
    // Tested once the format is settled, so metadata for "out.ips" is refused without --ips as
    // well.
    if (format == PatchFormat::Ips && !a.metadata.empty())
        return Usage("an IPS patch holds no metadata");
    // Checked before either ROM is read, and ended with the usage status 2 rather than 1.
    const std::string refusal = OutputRefusal(
        "patch", a.files[2], {{"clean ROM", a.files[0]}, {"modified ROM", a.files[1]}});
    if (!refusal.empty())
        return Usage(refusal);
    Bytes clean;
    Bytes modified;
    if (!Read("clean ROM", a.files[0], &clean) || !Read("modified ROM", a.files[1], &modified))
        return EXIT_FAILED;
    Bytes patch;
    std::vector<std::string> warnings;
    std::string error;
    if (!CreatePatchFromRoms(format, clean, a.files[0], modified, a.files[1], a.metadata, &patch,
                             &warnings, &error)) {
        Say("cannot make the " + std::string(PatchFormatName(format)) + " patch: " + error);
        return EXIT_FAILED;
    }
    Warn(warnings);
    return Write("patch", a.files[2], patch, a.force) ? EXIT_OK : EXIT_FAILED;
}

// Checks the paths, reads both files, builds the result in memory and only then writes. A patch
// that does not apply therefore leaves ROM and OUTPUT untouched.
int Apply(const Arguments& a) {
    std::string output;
    int status = EXIT_OK;
    if (!OutputOf(a, 2, &output, &status))
        return status;
    Bytes patch;
    Bytes rom;
    if (!Read("patch", a.files[0], &patch) || !Read("ROM", a.files[1], &rom))
        return EXIT_FAILED;
    Bytes result;
    std::vector<std::string> warnings;
    std::string error;
    // The ROM's name goes along with its bytes because the copier header rule for BPS patches
    // depends on the extension.
    if (!ApplyPatchToRom(patch, rom, a.files[1], &result, &warnings, &error)) {
        Say("cannot apply '" + a.files[0] + "' to '" + a.files[1] + "': " + error);
        return EXIT_FAILED;
    }
    // Warnings are shown only for a patch that applied, and they do not change the exit status.
    Warn(warnings);
    // With --in-place the output is the existing ROM, so the option has to permit the replacement
    // by itself.
    return Write("ROM", output, result, a.force || a.inPlace) ? EXIT_OK : EXIT_FAILED;
}

int Info(const Arguments& a) {
    if (a.files.size() != 1)
        return Usage("info takes one patch file, " + std::to_string(a.files.size()) + " given");
    Bytes patch;
    if (!Read("patch", a.files[0], &patch))
        return EXIT_FAILED;
    std::string text;
    std::string error;
    // The description is collected as one text first, so a patch that cannot be read puts nothing
    // on standard output.
    if (!DescribePatch(patch, &text, &error)) {
        Say("cannot read patch '" + a.files[0] + "': " + error);
        return EXIT_FAILED;
    }
    return Print("the patch information", text) ? EXIT_OK : EXIT_FAILED;
}

int FixChecksum(const Arguments& a) {
    std::string output;
    int status = EXIT_OK;
    if (!OutputOf(a, 1, &output, &status))
        return status;
    Bytes rom;
    if (!Read("ROM", a.files[0], &rom))
        return EXIT_FAILED;
    RomHeaderInfo before;
    const uint32_t size = uint32_t(rom.size());
    // The copier header by the rule zova-dis --info and the window follow.
    if (!FixRomChecksum(rom.data(), size, uint32_t(HeaderSizeFor(size)), &before)) {
        Say("'" + a.files[0] + "' has no valid internal header: nothing changed");
        return EXIT_FAILED;
    }
    // The report follows only a successful write. If printing it then fails, the status is 1
    // although the ROM has been written.
    if (!Write("ROM", output, rom, a.force || a.inPlace))
        return EXIT_FAILED;
    return Print("the report", output + ": " + ChecksumFixText(before) + "\n") ? EXIT_OK
                                                                               : EXIT_FAILED;
}

} // namespace

// Parses the line, settles --help and misplaced options, then hands over to one command, whose
// return value becomes the exit status. Each command checks its own file count.
int main(int argc, char** argv) {
    Arguments a;
    std::string error;
    if (!Parse(argc, argv, &a, &error))
        return Usage(error);
    // Comes before the test for a command, so that "zova-patch --help" works alone.
    if (a.help)
        return Print("the help text", HELP) ? EXIT_OK : EXIT_FAILED;
    if (a.command.empty())
        return Usage("no command given (create, apply, info or fix-checksum)");
    // Runs before the command name is looked up, so an unknown command given with --ips gets this
    // message and not the last one.
    if (a.command != "create" && (a.format != PatchFormat::Unknown || !a.metadata.empty()))
        return Usage("--ips, --bps and --metadata belong to create");
    if (a.command == "create")
        return Create(a);
    if (a.command == "apply")
        return Apply(a);
    if (a.command == "info")
        return Info(a);
    if (a.command == "fix-checksum")
        return FixChecksum(a);
    return Usage("unknown command '" + a.command + "'");
}
