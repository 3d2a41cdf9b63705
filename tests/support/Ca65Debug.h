// The debug information ld65 writes with --dbgfile, read as far as a test
// needs it to know which bytes of the output file an assembler source made
// into instructions and which into data: its files, source lines, segments
// (where each one stands in the output file), spans (byte ranges of a
// segment, with a type for data directives) and symbols.
//
// An instruction is a span that no line marks as data: ca65 gives the spans
// of .byte, .word, .addr and their kind a type, but not those of .res,
// .incbin or instructions, so the source line of an untyped span decides when
// the source file can be read (its first word is a 65816 mnemonic), and
// otherwise its size does (1 to 4 bytes). Spans that hold other spans (a
// macro's call, a scope) are not counted themselves.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ca65dbg {

// What the source made of one byte of the image.
enum ByteKind : uint8_t {
    BYTE_NONE = 0,    // no segment put it there (fill between memory areas)
    BYTE_DATA = 1,    // a data directive, .res or .incbin
    BYTE_OPCODE = 2,  // first byte of an instruction
    BYTE_OPERAND = 3, // a later byte of an instruction
};

struct Instruction {
    uint32_t offset; // in the image (behind the copier header)
    uint8_t length;
    uint32_t address; // where the segment was linked: the address the source meant
};

struct Symbol {
    std::string name;
    uint32_t value = 0;
    bool label = false;  // type=lab: an address in a segment
    int64_t offset = -1; // image offset of a label in the output file, or -1
};

struct Segment {
    std::string name;
    uint32_t start = 0; // address it is linked at
    uint32_t size = 0;
    bool inFile = false; // written to an output file (has oname)
    uint32_t fileOffset = 0;
};

// One record's attributes: key=value pairs, values unquoted.
using Attributes = std::map<std::string, std::string, std::less<>>;

inline Attributes ParseAttributes(std::string_view text) {
    Attributes out;
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        if (eq == std::string_view::npos)
            break;
        std::string key(text.substr(i, eq - i));
        std::string value;
        size_t j = eq + 1;
        if (j < text.size() && text[j] == '"') {
            for (++j; j < text.size() && text[j] != '"'; ++j) {
                if (text[j] == '\\' && j + 1 < text.size())
                    ++j;
                value += text[j];
            }
            if (j < text.size())
                ++j; // the closing quote
        } else {
            while (j < text.size() && text[j] != ',')
                value += text[j++];
        }
        out[key] = value;
        i = j < text.size() && text[j] == ',' ? j + 1 : j;
    }
    return out;
}

inline int64_t Number(const Attributes& a, std::string_view key, int64_t otherwise = -1) {
    auto it = a.find(key);
    if (it == a.end() || it->second.empty())
        return otherwise;
    return std::strtoll(it->second.c_str(), nullptr, 0);
}

// "3+17+20" -> 3, 17, 20.
inline std::vector<int64_t> NumberList(const Attributes& a, std::string_view key) {
    std::vector<int64_t> out;
    auto it = a.find(key);
    if (it == a.end())
        return out;
    std::stringstream list(it->second);
    std::string item;
    while (std::getline(list, item, '+'))
        if (!item.empty())
            out.push_back(std::strtoll(item.c_str(), nullptr, 0));
    return out;
}

// True when `word` is one of the 65816's mnemonics (any case), or one of
// ca65's spellings of them.
inline bool IsMnemonic(std::string word) {
    static const char* const NAMES[] = {
        "adc", "and", "asl", "bcc", "bcs", "beq", "bit", "bmi", "bne", "bpl", "bra", "brk", "brl",
        "bvc", "bvs", "clc", "cld", "cli", "clv", "cmp", "cop", "cpx", "cpy", "dec", "dex", "dey",
        "eor", "inc", "inx", "iny", "jml", "jmp", "jsl", "jsr", "lda", "ldx", "ldy", "lsr", "mvn",
        "mvp", "nop", "ora", "pea", "pei", "per", "pha", "phb", "phd", "phk", "php", "phx", "phy",
        "pla", "plb", "pld", "plp", "plx", "ply", "rep", "rol", "ror", "rti", "rtl", "rts", "sbc",
        "sec", "sed", "sei", "sep", "sta", "stp", "stx", "sty", "stz", "tax", "tay", "tcd", "tcs",
        "tdc", "trb", "tsb", "tsc", "tsx", "txa", "txs", "txy", "tya", "tyx", "wai", "wdm", "xba",
        "xce", "bge", "blt", "cpa", "dea", "ina", "swa", "tad", "tas", "tda", "tsa"};
    for (char& c : word)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::find(std::begin(NAMES), std::end(NAMES), word) != std::end(NAMES);
}

// The first word of a source line after any labels ("name:", "@name:", ":").
inline std::string FirstWord(const std::string& line) {
    size_t i = 0;
    for (;;) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t start = i;
        while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) ||
                                   line[i] == '_' || line[i] == '@' || line[i] == '.'))
            ++i;
        if (i < line.size() && line[i] == ':') {
            ++i; // a label: the word behind it counts
            continue;
        }
        return line.substr(start, i - start);
    }
}

class DebugInfo {
public:
    // Reads `dbgPath` for the output file of `fileSize` bytes whose first
    // `copierHeader` bytes are a copier's header. Source files named in it
    // are looked for as named, then beside the debug file, then in
    // `sourceDir` (when not empty). False, with `error` set, when the file
    // cannot be read or holds no segment of the output file.
    bool Load(const std::string& dbgPath, uint64_t fileSize, uint32_t copierHeader,
              std::string* error, const std::string& sourceDir = {}) {
        std::ifstream in(dbgPath);
        if (!in) {
            *error = "cannot read " + dbgPath;
            return false;
        }
        struct Span {
            int64_t seg, start, size;
            bool typed;
        };
        struct Line {
            int64_t file, line;
            std::vector<int64_t> spans;
        };
        std::unordered_map<int64_t, std::string> files;
        std::unordered_map<int64_t, Segment> segments;
        std::unordered_map<int64_t, Span> spans;
        std::vector<Line> lines;
        std::vector<std::pair<Attributes, int64_t>> symbols; // attributes, seg
        std::string text;
        while (std::getline(in, text)) {
            size_t tab = text.find_first_of("\t ");
            if (tab == std::string::npos)
                continue;
            const std::string kind = text.substr(0, tab);
            const Attributes a = ParseAttributes(std::string_view(text).substr(tab + 1));
            const int64_t id = Number(a, "id");
            if (kind == "file") {
                auto it = a.find("name");
                files[id] = it == a.end() ? std::string() : it->second;
            } else if (kind == "seg") {
                Segment s;
                auto name = a.find("name");
                s.name = name == a.end() ? std::string() : name->second;
                s.start = uint32_t(Number(a, "start", 0));
                s.size = uint32_t(Number(a, "size", 0));
                s.inFile = a.count("oname") != 0 && Number(a, "ooffs") >= 0;
                s.fileOffset = uint32_t(Number(a, "ooffs", 0));
                segments[id] = s;
            } else if (kind == "span") {
                spans[id] = {Number(a, "seg"), Number(a, "start", 0), Number(a, "size", 0),
                             a.count("type") != 0};
            } else if (kind == "line") {
                lines.push_back({Number(a, "file"), Number(a, "line"), NumberList(a, "span")});
            } else if (kind == "sym") {
                symbols.push_back({a, Number(a, "seg")});
            }
        }
        if (segments.empty()) {
            *error = dbgPath + " names no segment";
            return false;
        }

        // The source line of each span, where a line names it.
        SourceFiles sources(files, std::filesystem::path(dbgPath).parent_path(), sourceDir);
        std::unordered_map<int64_t, std::pair<int64_t, int64_t>> lineOf; // span -> file, line
        for (const Line& line : lines)
            for (int64_t span : line.spans)
                lineOf.emplace(span, std::make_pair(line.file, line.line));

        // The leaf spans of the output file's segments, in image offsets.
        struct Piece {
            int64_t begin, end;
            bool data;
            uint32_t address;
        };
        std::vector<Piece> pieces;
        for (const auto& [id, span] : spans) {
            auto seg = segments.find(span.seg);
            if (seg == segments.end() || !seg->second.inFile || span.size <= 0)
                continue;
            const int64_t begin =
                int64_t(seg->second.fileOffset) + span.start - int64_t(copierHeader);
            bool data = span.typed;
            if (!data) {
                auto where = lineOf.find(id);
                const std::string* source =
                    where == lineOf.end() ? nullptr
                                          : sources.Line(where->second.first, where->second.second);
                data = source ? !IsMnemonic(FirstWord(*source)) : span.size > 4;
            }
            pieces.push_back({begin, begin + span.size, data,
                              uint32_t(seg->second.start + uint32_t(span.start))});
        }
        std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
        });
        pieces.erase(std::unique(pieces.begin(), pieces.end(),
                                 [](const Piece& a, const Piece& b) {
                                     return a.begin == b.begin && a.end == b.end;
                                 }),
                     pieces.end());

        const int64_t imageSize = int64_t(fileSize) - int64_t(copierHeader);
        m_bytes.assign(size_t(std::max<int64_t>(imageSize, 0)), BYTE_NONE);
        m_instructions.clear();
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            if (i + 1 < pieces.size() && pieces[i + 1].begin < p.end)
                continue; // a macro's call or a scope: its parts count
            if (p.begin < 0 || p.end > imageSize)
                continue; // the copier header, or beyond the file
            const bool instruction = !p.data && p.end - p.begin <= 4;
            for (int64_t at = p.begin; at < p.end; ++at)
                m_bytes[size_t(at)] =
                    instruction ? (at == p.begin ? BYTE_OPCODE : BYTE_OPERAND) : BYTE_DATA;
            if (instruction)
                m_instructions.push_back({uint32_t(p.begin), uint8_t(p.end - p.begin), p.address});
        }

        m_symbols.clear();
        for (const auto& [a, seg] : symbols) {
            Symbol s;
            auto name = a.find("name");
            s.name = name == a.end() ? std::string() : name->second;
            s.value = uint32_t(Number(a, "val", 0));
            auto type = a.find("type");
            s.label = type != a.end() && type->second == "lab";
            auto segment = segments.find(seg);
            if (s.label && segment != segments.end() && segment->second.inFile) {
                const int64_t at = int64_t(segment->second.fileOffset) + int64_t(s.value) -
                                   int64_t(segment->second.start) - int64_t(copierHeader);
                if (at >= 0 && at < imageSize)
                    s.offset = at;
            }
            m_symbols.push_back(std::move(s));
        }
        m_segments.clear();
        for (const auto& [id, s] : segments)
            m_segments.push_back(s);
        return true;
    }

    // One ByteKind per image byte.
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // Every instruction, by offset.
    const std::vector<Instruction>& Instructions() const { return m_instructions; }
    const std::vector<Symbol>& Symbols() const { return m_symbols; }
    const std::vector<Segment>& Segments() const { return m_segments; }

private:
    // The lines of the source files, read when first asked for.
    class SourceFiles {
    public:
        SourceFiles(const std::unordered_map<int64_t, std::string>& names,
                    std::filesystem::path dbgDir, std::string sourceDir)
            : m_names(names), m_dbgDir(std::move(dbgDir)), m_sourceDir(std::move(sourceDir)) {}
        const std::string* Line(int64_t file, int64_t line) {
            auto cached = m_lines.find(file);
            if (cached == m_lines.end())
                cached = m_lines.emplace(file, Read(file)).first;
            if (line < 1 || size_t(line) > cached->second.size())
                return nullptr;
            return &cached->second[size_t(line - 1)];
        }

    private:
        std::vector<std::string> Read(int64_t file) {
            std::vector<std::string> out;
            auto name = m_names.find(file);
            if (name == m_names.end())
                return out;
            const std::filesystem::path given(name->second);
            std::vector<std::filesystem::path> tries = {given, m_dbgDir / given,
                                                        m_dbgDir / given.filename()};
            if (!m_sourceDir.empty()) {
                tries.push_back(std::filesystem::path(m_sourceDir) / given);
                tries.push_back(std::filesystem::path(m_sourceDir) / given.filename());
            }
            for (const auto& path : tries) {
                std::ifstream in(path);
                if (!in)
                    continue;
                std::string text;
                while (std::getline(in, text))
                    out.push_back(text);
                break;
            }
            return out;
        }
        const std::unordered_map<int64_t, std::string>& m_names;
        std::filesystem::path m_dbgDir;
        std::string m_sourceDir;
        std::unordered_map<int64_t, std::vector<std::string>> m_lines;
    };

    std::vector<uint8_t> m_bytes;
    std::vector<Instruction> m_instructions;
    std::vector<Symbol> m_symbols;
    std::vector<Segment> m_segments;
};

} // namespace ca65dbg
