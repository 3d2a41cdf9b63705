// zova-mktables: turns the readable instruction-set source (65816.txt) into
// the four ASM format files the disassembler reads:
//
//   65816.admd  256 bytes, addressing mode + 1 per opcode
//   65816.frmt  16 bytes per addressing mode, at mode * 16 (modes 0..highest)
//   65816.len   256 bytes, operand byte count per opcode
//   65816.mne   768 bytes, three mnemonic characters per opcode
//
// Usage: zova-mktables <source file> <output directory>
//
// Every rule the disassembler relies on is checked before anything is
// written; a broken source gives "file:line: error: ..." on stderr, exit
// status 1, and leaves the output directory untouched. Usage and file errors
// give exit status 2. The format of the source is described at its top.
#include "AddressingModes.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The mode numbers the disassembler knows by value and TEMPLATE_SIZE come
// from AddressingModes.h.
constexpr int MAX_MODE = 254; // stored plus 1 in one byte
// ReachesFiller stops its walk once this many columns are spent, so a template has to reach its
// filler before the sum gets to 16.
constexpr int COLUMN_BUDGET = 16;
// Pads a stored template to its full size and ends its text. ParseTemplate refuses this value
// inside the text, so the first filler found is the end.
constexpr uint8_t FILLER = 0xA0;

// CheckTables uses these opcode lists in both directions: a listed opcode must use its special
// mode, and an opcode outside the list must not.
constexpr std::array<int, 9> SHORT_BRANCHES = {0x10, 0x30, 0x50, 0x70, 0x80,
                                               0x90, 0xB0, 0xD0, 0xF0};
constexpr std::array<int, 2> LONG_RELATIVE = {0x62, 0x82}; // PER, BRL
constexpr std::array<int, 2> BLOCK_MOVES = {0x44, 0x54};   // MVP, MVN
// REP and SEP take an 8-bit mask whatever the M and X flags say, so CheckTables keeps them out of
// the immediate mode whose operand can grow.
constexpr int OPCODE_REP = 0xC2;
constexpr int OPCODE_SEP = 0xE2;

// A number of -1 marks a gap: ReadSource grows the vector to the highest mode seen, and numbers
// without a row keep this default until CheckTables reports them.
struct Mode {
    int number = -1;
    std::string name;
    // Values 0 to 3 are placeholders, values from 4 up are literal characters. The text may be
    // longer than a stored template until CheckTables has run.
    std::vector<uint8_t> text; // template bytes before the filler
    int line = 0;
};

// The length leaves out the opcode byte itself. For an opcode in mode 0 it describes the 8-bit
// form, and the 16-bit form has one byte more.
struct Opcode {
    std::string mnemonic;
    int mode = -1;
    int length = 0; // operand bytes
    int line = 0;
};

// Carries the path for messages and a failure flag that stays set once raised. Checks can
// therefore report an error and go on, so one run shows many errors, and the stage's result is
// read from Failed() at its end.
class Source {
public:
    explicit Source(std::string path) : m_path(std::move(path)) {}

    bool Fail(int line, const std::string& message) {
        std::cerr << m_path;
        if (line > 0) {
            std::cerr << ':' << line;
        }
        std::cerr << ": error: " << message << '\n';
        m_failed = true;
        return false;
    }
    bool Failed() const { return m_failed; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_failed = false;
};

// The mask keeps the result at two digits for a negative or large value too, so it fits the buffer
// with its terminator.
std::string Hex2(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
    return buffer;
}

// Splits a line into fields: blanks separate them, a double-quoted field
// keeps everything up to the closing quote, and a '#' that starts a field
// begins a comment.
bool SplitFields(Source& src, int line, const std::string& text, std::vector<std::string>& fields,
                 std::vector<bool>& quoted) {
    // Both vectors grow together, so quoted[n] tells whether fields[n] came from quotes.
    // ReadSource uses this to accept quotes around a template and refuse them around numbers and
    // names.
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // The source is opened in binary mode, so a line ending in CR LF still has its '\r' here.
        // Counting it as a blank keeps it out of the last field.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') {
            break;
        }
        if (c == '"') {
            // There is no escape for a quote inside quotes; a template that needs one can write
            // <x22>. An empty pair of quotes gives an empty field, which still counts as a field.
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) {
                return src.Fail(line, "template has no closing double quote");
            }
            fields.push_back(text.substr(i + 1, end - i - 1));
            quoted.push_back(true);
            i = end + 1;
            continue;
        }
        size_t end = i;
        // Only a blank ends an unquoted field, so a '#' or a quote in its middle stays part of it:
        // a#b is one field.
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r') {
            ++end;
        }
        fields.push_back(text.substr(i, end - i));
        quoted.push_back(false);
        i = end;
    }
    return true;
}

// Accepts one to four digits and no sign, so the value is at most 9999 and cannot overflow. Range
// limits are left to the callers. Leading zeros are allowed: "007" gives 7.
std::optional<int> ParseDecimal(const std::string& s) {
    if (s.empty() || s.size() > 4) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Takes exactly two digits without a prefix: "0A" gives 10, while "A" and "0x0A" are refused. The
// size is tested first so that both characters exist when they are read.
std::optional<int> ParseHexByte(const std::string& s) {
    if (s.size() != 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0) {
        return std::nullopt;
    }
    return HexDigit(s[0]) * 16 + HexDigit(s[1]);
}

// Turns the readable template into its bytes: <0>..<3> placeholders,
// <xHH> a literal byte, anything else a literal character.
bool ParseTemplate(Source& src, int line, const std::string& text, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast matters where char is signed: byte 0xA0 would otherwise be -96, pass for a
        // value below 4 and never equal the filler.
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c != '<') {
            // A raw byte below 4 would be indistinguishable from a placeholder once stored, so it
            // is refused here, and the <xHH> form is held to the same limit below.
            if (c < 4) {
                return src.Fail(line, "template holds a control byte below 4");
            }
            if (c == FILLER) {
                return src.Fail(line, "template holds the filler byte 0xA0 inside its text");
            }
            out.push_back(c);
            continue;
        }
        size_t close = text.find('>', i);
        if (close == std::string::npos) {
            return src.Fail(line, "'<' in template without closing '>'");
        }
        // For "<1>" the closing bracket is two places after the opening one, so inner is "1" and
        // the byte 1 is stored. "<x3C>" gives inner "x3C" and stores a literal '<', which cannot
        // be written directly.
        std::string inner = text.substr(i + 1, close - i - 1);
        if (inner.size() == 1 && inner[0] >= '0' && inner[0] <= '3') {
            out.push_back(static_cast<uint8_t>(inner[0] - '0'));
        } else if (inner.size() == 3 && (inner[0] == 'x' || inner[0] == 'X') &&
                   ParseHexByte(inner.substr(1))) {
            int value = *ParseHexByte(inner.substr(1));
            if (value < 4) {
                return src.Fail(line, "<x" + inner.substr(1) +
                                          "> is a placeholder value, not a literal (use <0>..<3>)");
            }
            if (value == FILLER) {
                return src.Fail(line, "template holds the filler byte 0xA0 inside its text");
            }
            out.push_back(static_cast<uint8_t>(value));
        } else {
            return src.Fail(line, "unknown template item <" + inner +
                                      "> (placeholders are <0>..<3>, literal bytes <xHH>)");
        }
        // Leaves i on the '>', and the loop's own increment then moves past it.
        i = close;
    }
    return true;
}

// Columns one template byte costs when the disassembler expands it.
int ColumnsOf(uint8_t b, int mode) {
    // The cost of a placeholder depends on the mode alone, not on which of the values 0 to 3 it
    // holds.
    if (b >= 4) {
        return 1;
    }
    if (mode == MODE_REL8 || mode == MODE_REL16) {
        return 5;
    }
    if (mode == MODE_BLOCK_MOVE) {
        return 7;
    }
    return 3;
}

// The 16 template bytes as stored: the text, then filler.
std::array<uint8_t, TEMPLATE_SIZE> StoredTemplate(const Mode& m) {
    // Filling first leaves the filler behind a short text. Text past the sixteenth byte is
    // dropped, and a text of exactly sixteen bytes leaves no filler at all; ReachesFiller rejects
    // both cases before anything is written.
    std::array<uint8_t, TEMPLATE_SIZE> bytes;
    bytes.fill(FILLER);
    for (size_t i = 0; i < m.text.size() && i < bytes.size(); ++i) {
        bytes[i] = m.text[i];
    }
    return bytes;
}

// Walks the template the way the disassembler does and tells whether a
// filler byte is read before the column budget runs out.
bool ReachesFiller(const Mode& m, int& columnsUsed) {
    // A text this long fills all the stored bytes, so no filler exists to be found. The full
    // budget is reported as the columns used.
    if (m.text.size() >= TEMPLATE_SIZE) {
        columnsUsed = COLUMN_BUDGET;
        return false;
    }
    std::array<uint8_t, TEMPLATE_SIZE> bytes = StoredTemplate(m);
    int column = 0;
    // The budget is tested before each byte is read. "#$<1>" in mode 0 costs 1 + 1 + 3 = 5
    // columns, and the filler is then found at index 3. Thirteen literals and one such placeholder
    // cost 16, so the loop ends before the filler behind them is read, and the template fails.
    for (int i = 0; i < TEMPLATE_SIZE && column < COLUMN_BUDGET; ++i) {
        if (bytes[i] == FILLER) {
            columnsUsed = column;
            return true;
        }
        column += ColumnsOf(bytes[i], m.number);
    }
    columnsUsed = column;
    return false;
}

bool Contains(const auto& list, int value) {
    for (int v : list) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

// Filled by ReadSource, checked by CheckTables, then written by WriteTables. An empty opcode slot
// means that no valid row was accepted for that code.
struct Tables {
    std::vector<Mode> modes; // indexed by number; number -1 where not given
    std::array<std::optional<Opcode>, 256> opcodes;
};

// Works in two passes: mode rows are stored as they are read, opcode rows are only split and kept.
// A bad row is reported and skipped so that later rows are still checked, and the result is false
// if any error was reported.
bool ReadSource(Source& src, Tables& t) {
    std::ifstream in(src.Path(), std::ios::binary);
    if (!in) {
        src.Fail(0, "cannot open the source file");
        return false;
    }
    std::map<std::string, int> modeByName;
    struct PendingOp {
        int code;
        std::string mnemonic, mode, length;
        int line;
    };
    std::vector<PendingOp> pending;

    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::vector<std::string> f;
        std::vector<bool> quoted;
        // A failed split has already been reported, and a line that is blank or holds just a
        // comment gives no fields. Both are passed over, but the line number has been counted.
        if (!SplitFields(src, line, text, f, quoted) || f.empty()) {
            continue;
        }
        if (f[0] == "mode") {
            // The field count is tested first, because the quoted flags after it are read by
            // index.
            if (f.size() != 4 || !quoted[3] || quoted[1] || quoted[2]) {
                src.Fail(line, "mode row must read: mode <number> <name> \"<template>\"");
                continue;
            }
            std::optional<int> number = ParseDecimal(f[1]);
            if (!number || *number > MAX_MODE) {
                src.Fail(line, "mode number '" + f[1] + "' is not a number from 0 to 254");
                continue;
            }
            const std::string& name = f[2];
            // An opcode row may give its mode by name or by number. A leading letter keeps a name
            // from being read as a number.
            if (!std::isalpha(static_cast<unsigned char>(name[0]))) {
                src.Fail(line, "mode name '" + name + "' must start with a letter");
                continue;
            }
            // Rows may come in any order. If mode 5 comes first, the vector grows to six entries
            // and modes 0 to 4 stay gaps until their own rows arrive.
            if (static_cast<int>(t.modes.size()) <= *number) {
                t.modes.resize(*number + 1);
            }
            if (t.modes[*number].number >= 0) {
                src.Fail(line, "mode " + f[1] + " is given twice (first on line " +
                                   std::to_string(t.modes[*number].line) + ")");
                continue;
            }
            if (modeByName.count(name)) {
                src.Fail(line, "mode name '" + name + "' is given twice");
                continue;
            }
            Mode m;
            m.number = *number;
            m.name = name;
            m.line = line;
            // A bad template still registers the name, so that the opcode
            // rows using it do not add errors of their own.
            modeByName[name] = *number;
            // The result can be ignored because a failure has already marked the source as failed,
            // which stops the run before anything is written.
            ParseTemplate(src, line, f[3], m.text);
            t.modes[*number] = std::move(m);
        } else if (f[0] == "op") {
            if (f.size() != 5 || quoted[1] || quoted[2] || quoted[3] || quoted[4]) {
                src.Fail(line,
                         "opcode row must read: op <hex opcode> <mnemonic> <mode> <operand bytes>");
                continue;
            }
            std::optional<int> code = ParseHexByte(f[1]);
            if (!code) {
                src.Fail(line, "opcode '" + f[1] + "' is not two hexadecimal digits");
                continue;
            }
            // The row's line number is kept so that errors found in the second pass still point at
            // the row.
            pending.push_back({*code, f[2], f[3], f[4], line});
        } else {
            src.Fail(line, "unknown row '" + f[0] + "' (rows start with 'mode' or 'op')");
        }
    }

    // Opcode rows may name modes given further down, so they are resolved last.
    for (const PendingOp& p : pending) {
        if (t.opcodes[p.code]) {
            src.Fail(p.line, "opcode " + Hex2(p.code) + " is given twice (first on line " +
                                 std::to_string(t.opcodes[p.code]->line) + ")");
            continue;
        }
        Opcode op;
        op.line = p.line;
        // The mnemonic table has three bytes per opcode and no terminator, so a shorter or longer
        // name would not fit its slot.
        if (p.mnemonic.size() != 3) {
            src.Fail(p.line, "mnemonic '" + p.mnemonic + "' must be three characters");
            continue;
        }
        bool printable = true;
        for (char c : p.mnemonic) {
            // Bytes from 0x80 up are refused whether char is signed or not: they are either
            // negative, and so not above the blank, or not below 0x7F.
            printable = printable && c > ' ' && c < 0x7F;
        }
        if (!printable) {
            src.Fail(p.line, "mnemonic '" + p.mnemonic + "' must be printable characters");
            continue;
        }
        op.mnemonic = p.mnemonic;
        // Names are tried first, then numbers. A number must belong to a mode that has a row,
        // since the vector can also hold gaps.
        if (auto it = modeByName.find(p.mode); it != modeByName.end()) {
            op.mode = it->second;
        } else if (std::optional<int> n = ParseDecimal(p.mode);
                   n && *n < static_cast<int>(t.modes.size()) && t.modes[*n].number >= 0) {
            op.mode = *n;
        } else {
            src.Fail(p.line, "opcode " + Hex2(p.code) + " names unknown mode '" + p.mode + "'");
            continue;
        }
        std::optional<int> length = ParseDecimal(p.length);
        if (!length || *length > 3) {
            src.Fail(p.line, "operand byte count '" + p.length + "' of opcode " + Hex2(p.code) +
                                 " must be 0 to 3");
            continue;
        }
        op.length = *length;
        // Stored after the last check has passed, so a rejected row leaves its slot empty and does
        // not make a later row for the same opcode a duplicate.
        t.opcodes[p.code] = op;
    }
    return !src.Failed();
}

// The rules the disassembler relies on, beyond well-formed rows.
bool CheckTables(Source& src, const Tables& t) {
    // The checks run in stages. This first one makes sure that no opcode or mode is absent,
    // because the later ones index both tables without testing.
    for (int code = 0; code < 256; ++code) {
        if (!t.opcodes[code]) {
            src.Fail(0, "opcode " + Hex2(code) + " is missing");
        }
    }
    // Mode 26 is needed even if no row names it: each opcode in mode 0 is also checked against the
    // template of mode 26 below.
    if (static_cast<int>(t.modes.size()) <= MODE_IMM16) {
        src.Fail(0, "mode 26 (16-bit immediate) is missing: at least 27 modes are needed");
    }
    for (size_t n = 0; n < t.modes.size(); ++n) {
        if (t.modes[n].number < 0) {
            src.Fail(0, "mode " + std::to_string(n) + " is missing (modes 0 to " +
                            std::to_string(t.modes.size() - 1) + " must all be given)");
        }
    }
    // Ends here on a gap, since the loops below dereference each opcode slot and look up modes by
    // number.
    if (src.Failed()) {
        return false;
    }

    for (const Mode& m : t.modes) {
        int columns = 0;
        if (!ReachesFiller(m, columns)) {
            src.Fail(m.line, "template of mode " + m.name + " needs " + std::to_string(columns) +
                                 " of 16 columns and leaves no filler byte inside them");
        }
        int placeholders = 0;
        for (uint8_t b : m.text) {
            placeholders += b < 4 ? 1 : 0;
        }
        // In these three modes the number inside the placeholder is not checked against the
        // instruction, just that there is one. checkCover tests their operand byte count instead.
        bool computed =
            m.number == MODE_REL8 || m.number == MODE_REL16 || m.number == MODE_BLOCK_MOVE;
        if (computed && placeholders != 1) {
            src.Fail(m.line, "template of mode " + m.name + " (mode " + std::to_string(m.number) +
                                 ") must hold exactly one placeholder");
        }
    }

    // Bytes a template names must lie inside the instruction.
    auto checkCover = [&](int code, const Opcode& op, int mode, int length) {
        // Placeholder n names byte n of the instruction, with the opcode as byte 0, so n may be at
        // most the operand byte count. With one operand byte, <1> passes and <2> is an error. The
        // first bad placeholder ends the check, giving one message per opcode and mode.
        const Mode& m = t.modes[mode];
        if (mode == MODE_REL8 || mode == MODE_REL16 || mode == MODE_BLOCK_MOVE) {
            int needed = mode == MODE_REL8 ? 1 : 2;
            if (length < needed) {
                src.Fail(op.line, "opcode " + Hex2(code) + " in mode " + m.name + " needs " +
                                      std::to_string(needed) + " operand byte(s)");
            }
            return;
        }
        for (uint8_t b : m.text) {
            if (b < 4 && b > length) {
                src.Fail(op.line, "template of mode " + m.name + " shows byte " +
                                      std::to_string(b) + " but opcode " + Hex2(code) + " has " +
                                      std::to_string(length) + " operand byte(s)");
                return;
            }
        }
    };

    for (int code = 0; code < 256; ++code) {
        const Opcode& op = *t.opcodes[code];
        bool branch = Contains(SHORT_BRANCHES, code);
        bool longRelative = Contains(LONG_RELATIVE, code);
        bool blockMove = Contains(BLOCK_MOVES, code);
        // Comparing the two answers catches both mistakes: a short branch in another mode, and
        // another opcode in the branch mode. Opcode 80 in mode 2 gives true and true and passes;
        // 4C in mode 2 gives false and true and is reported.
        if (branch != (op.mode == MODE_REL8)) {
            src.Fail(op.line,
                     branch ? "short branch " + Hex2(code) + " must be in mode 2"
                            : "only the nine short branches may use mode 2, not " + Hex2(code));
        }
        if (longRelative != (op.mode == MODE_REL16)) {
            src.Fail(op.line, longRelative ? "opcode " + Hex2(code) + " (BRL/PER) must be in mode 3"
                                           : "only BRL and PER may use mode 3, not " + Hex2(code));
        }
        if (blockMove != (op.mode == MODE_BLOCK_MOVE)) {
            src.Fail(op.line, blockMove ? "block move " + Hex2(code) + " must be in mode 23"
                                        : "only MVN and MVP may use mode 23, not " + Hex2(code));
        }
        if (code == OPCODE_REP || code == OPCODE_SEP) {
            if (op.mode == MODE_IMM_MX) {
                src.Fail(op.line, "REP/SEP (" + Hex2(code) +
                                      ") must not be in mode 0: their operand is always 8-bit");
            }
            if (op.length != 1) {
                src.Fail(op.line, "REP/SEP (" + Hex2(code) + ") must have one operand byte");
            }
        }
        // One row in mode 0 stands for two instruction forms. With one operand byte, the mode 0
        // template may name bytes 0 and 1, and the mode 26 template bytes 0 to 2. The limit of 2
        // keeps the longer form within three operand bytes.
        if (op.mode == MODE_IMM_MX) {
            if (op.length > 2) {
                src.Fail(op.line, "opcode " + Hex2(code) +
                                      " in mode 0 may have at most 2 operand bytes (the 16-bit "
                                      "form adds one)");
                continue;
            }
            checkCover(code, op, MODE_IMM_MX, op.length);
            checkCover(code, op, MODE_IMM16, op.length + 1);
        } else {
            checkCover(code, op, op.mode, op.length);
        }
    }
    return !src.Failed();
}

// Writes a neighbouring temporary file and renames it over the target, so a failed write leaves an
// existing table as it was. Being in the same directory, the two names normally share a file
// system, which a rename needs.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        // Closing before the test brings out errors that appear when buffered data is flushed. A
        // failed open is caught by the same test, as the stream is then already in a failed state.
        out.close();
        if (!out) {
            std::cerr << temp.string() << ": error: cannot write\n";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::cerr << path.string() << ": error: cannot replace: " << ec.message() << '\n';
        return false;
    }
    return true;
}

// Must run after CheckTables has succeeded: each opcode slot is dereferenced, and the template
// offsets depend on there being no gaps between modes.
bool WriteTables(const Tables& t, const std::filesystem::path& dir) {
    std::vector<uint8_t> admd(256), len(256), mne(256 * 3), frmt;
    for (int code = 0; code < 256; ++code) {
        const Opcode& op = *t.opcodes[code];
        // The stored value is one above the mode number, so mode 0 becomes 1 and the highest
        // allowed mode, 254, becomes 255, which still fits the byte.
        admd[code] = static_cast<uint8_t>(op.mode + 1);
        len[code] = static_cast<uint8_t>(op.length);
        for (int i = 0; i < 3; ++i) {
            // Opcode 10 hex is 16, so its three characters go to offsets 48 to 50.
            mne[code * 3 + i] = static_cast<uint8_t>(op.mnemonic[i]);
        }
    }
    for (const Mode& m : t.modes) {
        std::array<uint8_t, TEMPLATE_SIZE> bytes = StoredTemplate(m);
        // Appending in index order puts each template at its mode number times 16: mode 2 starts
        // at byte 32, and 27 modes make 432 bytes.
        frmt.insert(frmt.end(), bytes.begin(), bytes.end());
    }
    std::error_code ec;
    // A directory that already exists is not an error here.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::cerr << dir.string() << ": error: cannot create directory: " << ec.message() << '\n';
        return false;
    }
    // The files are written in this order, and the first failure stops the rest.
    return WriteFile(dir / "65816.admd", admd) && WriteFile(dir / "65816.frmt", frmt) &&
           WriteFile(dir / "65816.len", len) && WriteFile(dir / "65816.mne", mne);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zova-mktables <source file> <output directory>\n";
        return 2;
    }
    Source src(argv[1]);
    Tables tables;
    // Tested ahead of ReadSource so that a missing file or a directory gives exit status 2; a
    // failure inside ReadSource gives 1, the status for a broken source.
    if (!std::filesystem::is_regular_file(argv[1])) {
        src.Fail(0, "cannot open the source file");
        return 2;
    }
    // CheckTables is skipped if reading failed, so its messages about missing rows do not pile up
    // on top of rows that were rejected.
    if (!ReadSource(src, tables) || !CheckTables(src, tables)) {
        std::cerr << "zova-mktables: no tables written\n";
        return 1;
    }
    if (!WriteTables(tables, argv[2])) {
        return 2;
    }
    return 0;
}
