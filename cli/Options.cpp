/*
 * Turns the command line into a DisOptions and writes the help text, both from one table of
 * options. ParseOptions walks the arguments, finds each option's row and lets the row's function
 * store the value; what depends on several options at once waits until the loop is over, because
 * options may come in any order. The checks then run in a fixed order: the --trace rules first,
 * then the default notation of a trace, then the numbers, which are read by that notation. The
 * caller's options are written only on success, and a failure leaves a message in the error
 * string.
 */
#include "Options.h"

#include "HexDigit.h"
#include "Notation.h"
#include "Run.h"

#include <cstdint>
#include <string_view>

namespace {

// The value is a plain int so that one Pick serves both the notations and the output formats.
struct Choice {
    const char* name;
    int value;
};

// The names are compared exactly, so "HiROM" is refused. A name added here also belongs in the
// --notation row's argument text, which is written by hand.
const Choice NOTATIONS[] = {
    {"decimal", OFFSET_DECIMAL}, {"hex", OFFSET_HEX},           {"hirom", OFFSET_HIROM},
    {"lorom", OFFSET_LOROM},     {"exhirom", NOTATION_EXHIROM}, {"exlorom", NOTATION_EXLOROM},
    {"sa1", NOTATION_SA1},       {"auto", NOTATION_AUTO},
};

// The enum values are stored as int and cast back in the --format row.
const Choice FORMATS[] = {
    {"text", int(OutputFormat::Text)},
    {"listing", int(OutputFormat::Listing)},
    {"ca65", int(OutputFormat::Ca65)},
    {"map", int(OutputFormat::Map)},
};

// Writes the result only on a match; on failure the old value stays and the error names the option
// and the refused text.
template <size_t N>
bool Pick(const Choice (&choices)[N], std::string_view value, int* out, std::string* error,
          const char* option) {
    for (const Choice& c : choices) {
        if (value == c.name) {
            *out = c.value;
            return true;
        }
    }
    *error = std::string("option ") + option + " does not take '" + std::string(value) + "'";
    return false;
}

// The three range options share one mode and one end text, so two different ones cannot both hold:
// "--end 100 --bytes 20" is refused. The same option given twice is accepted, and the later value
// replaces the earlier one.
bool SetRange(DisOptions& o, const char* option, int mode, std::string_view value,
              std::string* error) {
    if (!o.rangeOption.empty() && o.rangeOption != option) {
        *error = "options " + o.rangeOption + " and " + option + " exclude each other";
        return false;
    }
    o.rangeOption = option;
    o.rangeMode = mode;
    o.endText = std::string(value);
    return true;
}

// One row per option; the help text is made from the same rows.
struct OptionSpec {
    const char* name;
    // This pointer also steers the parser: with it set, the option takes the next argument as its
    // value; when it is null, "--m8=1" is an error.
    const char* argument; // nullptr for a switch
    const char* help;
    // A plain function pointer, so the rows' lambdas cannot capture anything; all they change goes
    // through the DisOptions passed in. They return false only after setting the error.
    bool (*apply)(DisOptions&, std::string_view, std::string*);
};

// The order of the rows is the order in the help text. A row's function sees only the options
// before it on the command line, so a rule between options belongs in the checks after the loop,
// except for the clash that SetRange finds in either order.
const OptionSpec OPTIONS[] = {
    {"--notation", "decimal|hex|hirom|lorom|exhirom|exlorom|sa1|auto",
     "how offsets are written and read: file offset in decimal (the default) or "
     "hexadecimal, or the bus address under the HiROM, LoROM, ExHiROM, ExLoROM or SA-1 "
     "map (SA-1 as the board starts); auto: the bus address of the map that --info "
     "chooses. Under exhirom, exlorom and sa1 a listing line's offset is the map's own "
     "address of its first byte (--/---- for a byte the map does not show)",
     [](DisOptions& o, std::string_view v, std::string* e) {
         // Remembered apart from the value because a trace without --notation switches to auto,
         // while an explicit "--notation decimal" has to stay decimal.
         o.notationGiven = true;
         return Pick(NOTATIONS, v, &o.notation, e, "--notation");
     }},
    {"--start", "TEXT",
     "offset of the first instruction, in the notation (default: the ROM's first byte); "
     "under a map's notation any mirror of a ROM byte",
     [](DisOptions& o, std::string_view v, std::string*) {
         o.startText = std::string(v);
         // With this flag an empty "--start=" is checked and refused as a number instead of
         // passing for the default start.
         o.startGiven = true;
         return true;
     }},
    {"--end", "TEXT",
     "end offset, in the notation: the instruction holding it is the last one listed "
     "(default: the image's last byte)",
     [](DisOptions& o, std::string_view v, std::string* e) {
         return SetRange(o, "--end", RANGE_END_OFFSET, v, e);
     }},
    {"--bytes", "N", "list instructions until N bytes are covered (decimal)",
     [](DisOptions& o, std::string_view v, std::string* e) {
         return SetRange(o, "--bytes", RANGE_BYTE_COUNT, v, e);
     }},
    {"--opcodes", "N", "list N instructions (decimal; separator lines do not count)",
     [](DisOptions& o, std::string_view v, std::string* e) {
         return SetRange(o, "--opcodes", RANGE_OPCODE_COUNT, v, e);
     }},
    {"--m8", nullptr, "start with an 8-bit accumulator (M flag set); default 16-bit",
     [](DisOptions& o, std::string_view, std::string*) {
         o.m8 = true;
         return true;
     }},
    {"--x8", nullptr, "start with 8-bit index registers (X flag set); default 16-bit",
     [](DisOptions& o, std::string_view, std::string*) {
         o.x8 = true;
         return true;
     }},
    {"--format", "text|listing|ca65|map",
     "text (the default): each line up to its operand, as the listing export writes it "
     "but without a blank behind an operand-less mnemonic, and an instruction cut by the "
     "ROM's end as .byte with the bytes that exist; "
     "listing: the whole listing line with its M and X fields, bytes as they stand; "
     "ca65: source for ca65 that assembles back into exactly the range's bytes (an "
     "instruction cut by the range's end as .byte; offsets -1 and below reach into the "
     "copier header); map (with --trace only): one line per traced instruction, "
     "offset<TAB>length<TAB>m<TAB>x<TAB>basis, the offset in 6 hexadecimal digits, m and x "
     "8 or 16, basis guess for code that rests on a guess (no known path reaches it), "
     "else known",
     [](DisOptions& o, std::string_view v, std::string* e) {
         // Set by Pick only when it succeeds, so it must not be read on the failure path.
         int format;
         if (!Pick(FORMATS, v, &format, e, "--format"))
             return false;
         o.format = OutputFormat(format);
         o.formatGiven = true;
         return true;
     }},
    {"--trace", nullptr,
     "follow the code from its entry points instead of reading every byte in turn: "
     "the whole ROM (or the --start/--end range) in file order, a label before every "
     "instruction something jumps, branches or calls to, the widths of each "
     "instruction (\"?\" where one was assumed), the bytes no path reaches as .byte "
     "rows; with --format ca65, labelled source that ca65 and ld65 assemble back into "
     "exactly the ROM's bytes, each bank at its bus address. The notation defaults to "
     "auto",
     [](DisOptions& o, std::string_view, std::string*) {
         o.trace = true;
         return true;
     }},
    {"--entry", "ADDRESS[:WIDTHS]",
     "with --trace, also start from ADDRESS (in the notation; repeatable); WIDTHS m8, "
     "m16, x8, x16 or both, as in C08000:m8x16, say the widths there",
     [](DisOptions& o, std::string_view v, std::string* e) {
         // Parsed here only to report a malformed text at once. The result is dropped and the text
         // kept, because the address can be judged only when the notation is known, and --notation
         // may still follow.
         EntryText entry;
         if (!ParseEntryText(v, &entry, e))
             return false;
         // Entries add up, whereas a repeated file option such as --cdl keeps only its last value.
         o.entries.push_back(std::string(v));
         return true;
     }},
    {"--cdl", "FILE",
     "with --trace, also start from the code bytes of a code/data log (CDLv2, as the "
     "emulator's debugger saves it) made for this ROM",
     [](DisOptions& o, std::string_view v, std::string*) {
         o.cdlIn = std::string(v);
         return true;
     }},
    {"--labels", "FILE",
     "with --trace, name addresses from a WLA-DX symbol file ([labels], \"BB:AAAA name\" "
     "lines); names ca65 would not accept are changed, with a message",
     [](DisOptions& o, std::string_view v, std::string*) {
         o.labelsIn = std::string(v);
         return true;
     }},
    {"--write-sym", "FILE",
     "with --trace, also write the labels as a WLA-DX symbol file, which emulator "
     "debuggers import",
     [](DisOptions& o, std::string_view v, std::string*) {
         o.symOut = std::string(v);
         return true;
     }},
    {"--write-cdl", "FILE",
     "with --trace, also write the trace as a code/data log (CDLv2): its instruction "
     "bytes as code with their widths, jump targets and subroutine entries",
     [](DisOptions& o, std::string_view v, std::string*) {
         o.cdlOut = std::string(v);
         return true;
     }},
    {"--report", "FILE",
     "with --trace, also write what the trace could not do, for scripts: a first line "
     "'# kind<TAB>address<TAB>jump<TAB>path<TAB>reason', then one such line per jump it "
     "could not follow and per conflict (kind cannot-follow, outside-rom, conflict, "
     "cut-by-end or bank-wrap; address BB:AAAA; jump the instruction's mnemonic and "
     "operand form, or -; path known, guess or undone, for one found on a path later "
     "undone as a wrong guess), and a line of kind nothing-traced saying why when no "
     "instruction was found",
     [](DisOptions& o, std::string_view v, std::string*) {
         o.reportOut = std::string(v);
         return true;
     }},
    {"--project", "FILE",
     "with --trace, start from a project file (as zova keeps it beside the ROM, "
     "NAME.zova for NAME.sfc): its map, entries, names, comments, marks, width "
     "overrides and trace options; a project made for another ROM (its size or CRC32 "
     "differ) is refused unless --force. --entry, --labels and --cdl add to it, and the "
     "command line's --notation map, --m8 and --x8 win over it",
     [](DisOptions& o, std::string_view v, std::string*) {
         o.projectIn = std::string(v);
         return true;
     }},
    {"--write-project", "FILE",
     "with --trace, also write the project this trace used: the map, the default widths, "
     "the entries (--entry and the project's), the names (--labels and the project's), "
     "the project's comments, marks and width overrides, and this ROM's size and CRC32. "
     "It replaces the --project it read; any other existing file only with --force (and "
     "says so when that file does not read as a project)",
     [](DisOptions& o, std::string_view v, std::string*) {
         o.projectOut = std::string(v);
         return true;
     }},
    {"--force", nullptr,
     "replace an output file that exists already (--write-sym, --write-cdl, "
     "--report, --write-project); without it an existing file is left as it is and zova-dis fails, "
     "except that --write-project replaces the --project it read. Never the ROM itself "
     "(also through a hard or symbolic link), nor through a symbolic link whose target "
     "does not exist. With --project, also take a project made for another ROM",
     [](DisOptions& o, std::string_view, std::string*) {
         o.force = true;
         return true;
     }},
    {"--info", nullptr,
     "print what the ROM's internal header says, one key: value line each, and exit",
     [](DisOptions& o, std::string_view, std::string*) {
         o.info = true;
         return true;
     }},
    {"--ld65-config", nullptr,
     "print the ld65 configuration that links --format ca65 source into a flat binary "
     "(up to 16 MiB), and exit; needs no ROM. With --trace, the configuration for the "
     "source of that ROM and those options, in place of the source",
     [](DisOptions& o, std::string_view, std::string*) {
         o.ld65Config = true;
         return true;
     }},
    {"--quiet", nullptr,
     "no progress and no elapsed time on a terminal's standard error; with --trace, no "
     "report of entries, counts and problems",
     [](DisOptions& o, std::string_view, std::string*) {
         o.quiet = true;
         return true;
     }},
    {"--help", nullptr, "show this text and exit",
     [](DisOptions& o, std::string_view, std::string*) {
         o.help = true;
         return true;
     }},
};

// The short forms are mapped to long names before the search, so the table and the help need no
// rows for them. Names must match in full; an abbreviation such as "--not" gives null, which the
// caller reports as unknown.
const OptionSpec* FindOption(std::string_view name) {
    if (name == "-h")
        name = "--help";
    else if (name == "-q")
        name = "--quiet";
    for (const OptionSpec& spec : OPTIONS)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

// True for a whole number in `radix` of at most `max`: digits only (after an
// optional 0x in hexadecimal), as the window's fields would hold it; with
// `signedOk`, also after a minus sign, down to -2^31 (ca65 source reaches
// into the copier header with offsets below 0).
bool IsNumberText(const std::string& text, int radix, uint32_t max, bool signedOk = false) {
    std::string_view digits = text;
    bool negative = false;
    // A minus sign alone is left in place and then fails as a digit.
    if (signedOk && digits.size() > 1 && digits[0] == '-') {
        digits.remove_prefix(1);
        negative = true;
    }
    // The prefix is dropped only if something follows it: "0x1F" is read as 1F, while "0x" keeps
    // its x and is refused. Setting bit 0x20 accepts a capital X too.
    if (radix == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] | 0x20) == 'x')
        digits.remove_prefix(2);
    if (digits.empty())
        return false;
    // A negative number is measured by its magnitude, so -80000000 in hexadecimal passes and
    // -80000001 does not, whatever `max` is.
    const uint64_t limit = negative ? 0x80000000u : max;
    uint64_t value = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= radix)
            return false;
        // Cannot overflow: the value is at most 0xFFFFFFFF before this step, and sixteen times
        // that plus 15 still fits in 64 bits. Testing the limit after each digit keeps it so for
        // text of any length. With a limit of FFFFFF, "1000000" is refused at its seventh digit.
        value = value * uint64_t(radix) + uint64_t(digit);
        if (value > limit)
            return false;
    }
    return true;
}

// The largest value of a bus address (24 bits) or of a file offset (32).
uint32_t NumberMax(bool busAddress) {
    return busAddress ? 0xFFFFFFu : 0xFFFFFFFFu;
}

// What a number in `radix` has to be, as the messages say it.
std::string NumberKind(int radix, bool busAddress) {
    return std::string(radix == 10 ? "a decimal" : "a hexadecimal") + " number" +
           (busAddress ? " of at most FFFFFF" : "");
}

// Relies on the notation being final, so ParseOptions puts in the trace's default first. "--start
// C08000" passes under hirom but fails under decimal, where the digit C, 12, is not below the
// radix.
bool CheckNumbers(const DisOptions& o, std::string* error) {
    int radix = o.notation == OFFSET_DECIMAL ? 10 : 16;
    // Everything but the two file-offset notations counts as a map, auto included, so its numbers
    // are held to 24 bits before the ROM has been opened to choose the map.
    const bool map = o.notation != OFFSET_DECIMAL && o.notation != OFFSET_HEX;
    const uint32_t max = NumberMax(map);
    const std::string kind = NumberKind(radix, map);
    // Only the file-offset notations name offsets below 0.
    const bool signedOk = o.format == OutputFormat::Ca65 &&
                          (o.notation == OFFSET_DECIMAL || o.notation == OFFSET_HEX);
    if (o.startGiven && !IsNumberText(o.startText, radix, max, signedOk)) {
        *error = "--start '" + o.startText + "' is not " + kind;
        return false;
    }
    if (o.rangeOption.empty())
        return true;
    // Counts are decimal in every notation: under hex, "--bytes 10" means ten bytes and "--bytes
    // 1F" is refused. They take no minus sign either.
    if (o.rangeMode != RANGE_END_OFFSET) {
        if (!IsNumberText(o.endText, 10, 0xFFFFFFFFu)) {
            *error = o.rangeOption + " '" + o.endText + "' is not a decimal number";
            return false;
        }
        return true;
    }
    if (!IsNumberText(o.endText, radix, max, signedOk)) {
        *error = o.rangeOption + " '" + o.endText + "' is not " + kind;
        return false;
    }
    return true;
}

// The options that belong to --trace, and the formats each mode writes.
bool CheckTraceOptions(const DisOptions& o, std::string* error) {
    // Without --trace the table names the first option that would have no effect, and the command
    // fails rather than ignoring it. A new option that only a trace uses needs a row here.
    if (!o.trace) {
        const std::pair<bool, const char*> only[] = {
            {!o.entries.empty(), "--entry"},
            {!o.cdlIn.empty(), "--cdl"},
            {!o.labelsIn.empty(), "--labels"},
            {!o.symOut.empty(), "--write-sym"},
            {!o.cdlOut.empty(), "--write-cdl"},
            {!o.reportOut.empty(), "--report"},
            {o.format == OutputFormat::Map, "--format map"},
            {!o.projectIn.empty(), "--project"},
            {!o.projectOut.empty(), "--write-project"},
            {o.force, "--force"},
        };
        // The first row that holds is the one reported, in the order of this table and not of the
        // command line.
        for (const auto& [given, name] : only)
            if (given) {
                *error = std::string("option ") + name + " needs --trace";
                return false;
            }
        return true;
    }
    if (o.format == OutputFormat::Listing) {
        *error = "--trace writes text, ca65 or map, not listing";
        return false;
    }
    // An entry is a file offset under decimal and hex, a bus address otherwise.
    const int radix = o.notationGiven && o.notation == OFFSET_DECIMAL ? 10 : 16;
    const bool offset =
        o.notationGiven && (o.notation == OFFSET_DECIMAL || o.notation == OFFSET_HEX);
    for (const std::string& text : o.entries) {
        EntryText entry;
        // The result can be ignored because the --entry row stored only texts that already parsed;
        // this call just splits off the address again.
        ParseEntryText(text, &entry, error);
        if (!IsNumberText(entry.address, radix, NumberMax(!offset))) {
            *error = "--entry '" + text + "': '" + entry.address + "' is not " +
                     NumberKind(radix, !offset);
            return false;
        }
    }
    // A trace is bounded by offsets; a count of bytes or instructions has no place in it.
    if (!o.rangeOption.empty() && o.rangeMode != RANGE_END_OFFSET) {
        *error = "--trace takes --start and --end, not " + o.rangeOption;
        return false;
    }
    return true;
}

// `text` in lines of at most `width` characters, each after `indent`.
std::string Wrap(std::string_view text, const std::string& indent, size_t width) {
    std::string out;
    std::string line;
    while (!text.empty()) {
        size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // The 1 is the blank that would go before the word. The first word of a line is exempt
        // from the test, otherwise an overlong word would put out an empty line.
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + "\n";
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word;
    }
    if (!line.empty())
        out += indent + line + "\n";
    return out;
}

} // namespace

bool ParseOptions(int argc, char** argv, DisOptions* options, std::string* error) {
    // Everything is collected in a local copy, so a failed parse leaves the caller's options as
    // they were.
    DisOptions o;
    int roms = 0;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" counts as a ROM path, not as an option. After "--" every argument does, which
        // is how a file whose name starts with a dash can be given.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            if (++roms > 1) {
                *error = "more than one ROM file given ('" + o.romPath + "', '" + std::string(arg) +
                         "')";
                return false;
            }
            o.romPath = std::string(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        std::string_view name = arg;
        std::string_view value;
        bool inlineValue = false;
        // Splits at the first equals sign only, so "--cdl=a=b.cdl" gives the value "a=b.cdl".
        // Short options are not split.
        if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec* spec = FindOption(name);
        if (!spec) {
            *error = "unknown option '" + std::string(name) + "'";
            return false;
        }
        if (spec->argument && !inlineValue) {
            if (i + 1 >= argc) {
                *error =
                    "option " + std::string(spec->name) + " needs a value (" + spec->argument + ")";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--start -200" hands over a
            // negative offset. The price is that "--start --quiet" takes "--quiet" as the text,
            // which the number check then refuses.
            value = argv[++i];
        } else if (!spec->argument && inlineValue) {
            *error = "option " + std::string(spec->name) + " takes no value";
            return false;
        }
        // The error text comes from the row's function.
        if (!spec->apply(o, value, error))
            return false;
    }
    // These two need no ROM, so they leave before the checks that would ask for one. The loop has
    // already run to its end, so an unknown option beside --help still fails. With --trace,
    // --ld65-config depends on the ROM and goes on through the checks.
    if (o.help || (o.ld65Config && !o.trace)) {
        *options = o;
        return true;
    }
    if (!CheckTraceOptions(o, error))
        return false;
    // Has to stand between the two checks: the entry check asks whether a notation was given, and
    // the number check reads --start and --end by the notation set here.
    if (o.trace && !o.notationGiven)
        o.notation = NOTATION_AUTO;
    if (o.romPath.empty()) {
        *error = "no ROM file given";
        return false;
    }
    if (!CheckNumbers(o, error))
        return false;
    *options = o;
    return true;
}

// Called twice for each entry, by the --entry row and again by CheckTraceOptions. It judges the
// form only; whether the address is a number in the notation is left to the caller.
bool ParseEntryText(std::string_view text, EntryText* entry, std::string* error) {
    *entry = EntryText();
    const size_t colon = text.find(':');
    // Without a colon the position is npos, and substr then gives the whole text.
    entry->address = std::string(text.substr(0, colon));
    if (entry->address.empty()) {
        *error = "--entry '" + std::string(text) + "' has no address";
        return false;
    }
    if (colon == std::string_view::npos)
        return true;
    std::string_view widths = text.substr(colon + 1);
    const std::string bad = "--entry '" + std::string(text) +
                            "': the widths after ':' are m8, m16, x8, x16 or one of each "
                            "(m8x16)";
    // A colon with nothing behind it is an error, not a request for default widths.
    if (widths.empty()) {
        *error = bad;
        return false;
    }
    // Takes one width per round. For "m8x16", the first round sees "m8", stores 1 for m and drops
    // two characters; the second sees "x16", stores 0 for x and drops three.
    while (!widths.empty()) {
        const char which = char(widths[0] | 0x20);
        int* slot = which == 'm' ? &entry->m : which == 'x' ? &entry->x : nullptr;
        // The stored value is the processor flag, not the width: 1 for 8 bits and 0 for 16, with
        // -1 for neither. Testing for "16" and "8" leaves "m1" and a bare "m" at -1.
        int value = -1;
        if (widths.substr(1, 2) == "16")
            value = 0;
        else if (widths.substr(1, 1) == "8")
            value = 1;
        // A slot that is already 0 or more was set in an earlier round, so "m8m16" is refused
        // instead of letting the last one win.
        if (!slot || value < 0 || *slot >= 0) {
            *error = bad;
            return false;
        }
        *slot = value;
        widths.remove_prefix(value == 0 ? 3 : 2);
    }
    return true;
}

// The options part comes from the table, but the text around it is written by hand and has to be
// kept in step with the checks and the exit statuses.
std::string HelpText() {
    std::string text =
        "Usage: zova-dis ROM [options]\n"
        "       zova-dis ROM --trace [options]\n"
        "\n"
        "Disassembles 65816 code from the SNES ROM image ROM into standard output, one\n"
        "instruction per line, with the four ASM format files beside the program.\n"
        "A header of (size mod 32768) bytes is skipped in ROMs of 32 KiB or more.\n"
        "M and X are followed through REP, SEP, PHP and PLP. An empty line follows\n"
        "JMP a, JMP (a), JMP (a,X), JML al, RTS and RTL, and the default widths\n"
        "apply again behind it; no other instruction gets one (RTI, JML [a], BRA and\n"
        "BRL do not).\n"
        "\n"
        "Options:\n";
    for (const OptionSpec& spec : OPTIONS) {
        std::string head = std::string("  ") + spec.name;
        if (spec.argument)
            head += std::string(" ") + spec.argument;
        // The option stands on its own line without wrapping, so a long argument list stays whole;
        // only the explanation is wrapped.
        text += head + "\n" + Wrap(spec.help, "      ", 78);
    }
    text += "\n"
            "Offsets in --start and --end are written in the chosen notation: digits\n"
            "only, hexadecimal in every notation but decimal; under the notations of\n"
            "the maps and auto a bus address of at most FFFFFF, any mirror of a ROM\n"
            "byte. Offsets are listed as the notation writes them. Counts are decimal.\n"
            "On a terminal, standard error shows the progress and the elapsed time.\n"
            "\n"
            "With --trace, the code is followed from the vectors of the ROM's header\n"
            "(native and emulation, for its map), from every --entry and from the code\n"
            "bytes of --cdl; a ROM without a valid header is traced from the vectors of\n"
            "the map whose RESET vector names the start of a program (standard error\n"
            "says so), else from --entry and --cdl alone. On an SA-1 board, also from\n"
            "the SA-1's vectors that the main CPU stores to its registers. Labels:\n"
            "RESET, NMI, IRQ, ABORT, COP_ and BRK_ for the vectors (SA1_RESET, SA1_NMI\n"
            "and SA1_IRQ for the SA-1's; EMU_ in front of an emulation vector whose\n"
            "native one is ROM too), the names of --labels (they win; a generated name\n"
            "they take gets _2, _3...), otherwise a kind and the bus address:\n"
            "sub_C08000 a routine (called, or an entry), loc_C08010 a branch or jump\n"
            "target, dat_C08123 data an instruction\n"
            "reads or writes, tbl_C08200 a table the trace followed; a branch target\n"
            "used only inside its routine is the cheap local @L8010. Data operands,\n"
            "table entries (.addr) and texts are written by label and as strings, runs\n"
            "of one byte as .res, with a comment naming each routine's callers and each\n"
            "datum's readers. In the text, G marks code that rests on a guess. Standard\n"
            "error tells, unless --quiet, the entry points, the counts of instructions,\n"
            "code and data bytes, and each jump the trace could not follow and each\n"
            "conflict, by address. A project (--project, --write-project) keeps the\n"
            "user's facts between runs: JSON, places as bus addresses of its map\n"
            "(\"C0:8000\"), its comments written as \"; \" lines into the text and the\n"
            "ca65 source. Build the ca65 source with\n"
            "  zova-dis ROM --trace --format ca65 > T.s\n"
            "  zova-dis ROM --trace --format ca65 --ld65-config > T.cfg\n"
            "  ca65 --cpu 65816 -o T.o T.s && ld65 -C T.cfg -o T.bin T.o\n"
            "\n"
            "Exit status: 0 done; 1 the ROM or the format files cannot be read, the\n"
            "range is refused (also a start at or beyond the ROM's end), an entry, a\n"
            "code/data log, a labels file or a project is refused, or an output cannot\n"
            "be written;\n"
            "2 a bad command line.\n";
    return text;
}
