/*
 * Converts a trace's labels and byte marks to the two debugger file formats and reads both formats
 * back. The symbol reader works line by line and collects errors and notes, so one bad line does
 * not cost the labels around it. The log side rests on the CRC32 of the zero-padded image: MakeCdl
 * stores it in the header, and ReadCdl compares it before it looks at the flags. Flags are kept
 * per byte of the padded image in the file, but per byte of the real image once read.
 */
#include "TraceFiles.h"

#include "Crc32.h"
#include "MemoryMap.h"
#include "SinkBuffer.h"

namespace {

// Also the size of the zero block in CdlCrc, which is enough because the padding is shorter than
// one unit.
constexpr uint32_t CDL_UNIT = 0x1000;

// Narrows the view without copying, so the result still points into the caller's text. Dropping a
// '\r' at the end lets CRLF files read like LF ones.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61) and yields 10.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

// Empty text fails. The callers here pass two or four digits, so the shifts cannot push bits out
// of 32. After a failure `value` holds the digits read so far.
bool ReadHex(std::string_view text, uint32_t* value) {
    *value = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0)
            return false;
        *value = *value << 4 | uint32_t(digit);
    }
    return !text.empty();
}

std::string Hex8(uint32_t value) {
    char text[8];
    PutHex(text, value, 8);
    return std::string(text, 8);
}

} // namespace

std::string WriteSymbolFile(const TraceLabels& labels, RomMap map) {
    std::string text = "; labels of a traced ROM, written by zova-dis\n[labels]\n";
    for (const TraceLabel& label : labels.All()) {
        uint32_t bus = RomOffsetToBus(map, label.offset);
        // A label at an offset the map does not show has no address to write, so it is left out.
        if (bus == 0xFFFFFFFFu)
            continue;
        char address[8];
        PutHex(address, bus >> 16, 2);
        address[2] = ':';
        PutHex(address + 3, bus & 0xFFFF, 4);
        for (char& c : address)
            if (c >= 'A' && c <= 'F')
                c = char(c + 32);
        text.append(address, 7);
        text += ' ';
        text += label.name;
        text += '\n';
    }
    return text;
}

SymbolFile ReadSymbolFile(std::string_view text, const std::string& fileName) {
    SymbolFile out;
    bool inLabels = true; // until a section starts: a file of label lines alone
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        // On a last line without '\n', `end` is npos: the line is the whole rest and `text`
        // becomes empty, which ends the loop.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        // The comment goes before the blank test, so a line holding just a comment is skipped. A
        // ';' inside a name cuts the name there as well.
        if (size_t comment = line.find(';'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        line = Trim(line);
        if (line.empty())
            continue;
        const std::string where = fileName + ":" + std::to_string(number) + ": ";
        if (line.front() == '[') {
            inLabels = line == "[labels]";
            continue;
        }
        if (!inLabels)
            continue;
        uint32_t bank, address;
        size_t blank = line.find_first_of(" \t");
        std::string_view head = line.substr(0, blank);
        std::string_view name =
            blank == std::string_view::npos ? std::string_view() : Trim(line.substr(blank));
        // The length test comes first, so that head[2] exists: two digits, ':' and four digits
        // make 7.
        if (head.size() != 7 || head[2] != ':' || !ReadHex(head.substr(0, 2), &bank) ||
            !ReadHex(head.substr(3), &address)) {
            out.errors.push_back(where + "not a label line \"BB:AAAA name\": '" +
                                 std::string(line.substr(0, 40)) + "'");
            continue;
        }
        if (name.empty()) {
            out.errors.push_back(where + "the label at " + std::string(head) + " has no name");
            continue;
        }
        // The limit applies to the name as given, before mangling can lengthen it.
        if (name.size() > SYMBOL_NAME_MAX) {
            out.errors.push_back(where + "the name is longer than " +
                                 std::to_string(SYMBOL_NAME_MAX) + " characters");
            continue;
        }
        std::string taken(name);
        if (!IsCa65Name(name)) {
            taken = MangleCa65Name(name);
            out.notes.push_back(where + "'" + std::string(name) +
                                "' is not a name ca65 accepts; written as '" + taken + "'");
        }
        // "01:8000 Main" gives bus 0x018000. Repeated names or addresses are kept as they come.
        out.labels.push_back({bank << 16 | address, std::move(taken), number});
    }
    return out;
}

// An image of 0x8200 bytes gives 0x9000; one of exactly 0x8000 stays 0x8000. The sum is done in 64
// bits so that rounding up cannot wrap.
uint32_t CdlSize(const RomBytes& rom) {
    const uint64_t size = rom.End();
    return uint32_t((size + CDL_UNIT - 1) / CDL_UNIT * CDL_UNIT);
}

uint32_t CdlCrc(const RomBytes& rom) {
    const uint64_t size = rom.End();
    // The first CRC is carried on over the padding, which gives the CRC of the padded image
    // without building a copy of it.
    uint32_t crc = Crc32Update(0, rom.buffer + rom.base, size_t(size));
    static const uint8_t zeros[CDL_UNIT] = {};
    return Crc32Update(crc, zeros, size_t(CdlSize(rom) - size));
}

std::vector<uint8_t> MakeCdl(const TraceResult& trace, const RomBytes& rom) {
    const uint32_t size = CdlSize(rom);
    std::vector<uint8_t> file(CDL_HEADER_SIZE + size, 0);
    std::copy(CDL_MAGIC, CDL_MAGIC + 5, file.begin());
    const uint32_t crc = CdlCrc(rom);
    for (int i = 0; i < 4; ++i)
        file[5 + size_t(i)] = uint8_t(crc >> (8 * i));
    uint8_t* flags = file.data() + CDL_HEADER_SIZE;
    // Operand marks carry no width bits, so the widths of the last opcode are kept for the operand
    // bytes that follow it.
    uint8_t widths = 0;
    // Stops at the shorter of the two, so padding flags stay 0 and nothing is written past the
    // file's end.
    const size_t traced = std::min<size_t>(trace.bytes.size(), size);
    for (size_t at = 0; at < traced; ++at) {
        const uint8_t b = trace.bytes[at];
        switch (b & TRACE_KIND_MASK) {
        case TRACE_OPCODE:
            widths =
                uint8_t(((b & TRACE_M8) ? LOG_MEMORY_8 : 0) | ((b & TRACE_X8) ? LOG_INDEX_8 : 0));
            flags[at] =
                uint8_t(LOG_CODE | widths | ((b & TRACE_JUMP_TARGET) ? LOG_JUMP_TARGET : 0) |
                        ((b & TRACE_CALL_TARGET) ? LOG_SUB_ENTRY : 0));
            break;
        case TRACE_OPERAND:
            flags[at] = uint8_t(LOG_CODE | widths);
            break;
        default:
            break;
        }
    }
    return file;
}

// Checks run from header to CRC to size, and `flags` is not touched unless all three pass.
bool ReadCdl(const std::vector<uint8_t>& file, const RomBytes& rom, std::vector<uint8_t>* flags,
             std::string* error) {
    if (file.size() < CDL_HEADER_SIZE || !std::equal(CDL_MAGIC, CDL_MAGIC + 5, file.begin())) {
        *error = "not a code/data log: it does not start with the \"CDLv2\" header";
        return false;
    }
    // The casts come before the shifts, since a byte would otherwise be promoted to signed int and
    // `<< 24` could reach its sign bit.
    const uint32_t crc = uint32_t(file[5]) | uint32_t(file[6]) << 8 | uint32_t(file[7]) << 16 |
                         uint32_t(file[8]) << 24;
    const uint32_t want = CdlCrc(rom);
    if (crc != want) {
        *error = "the log was made for another ROM: its CRC32 is " + Hex8(crc) +
                 ", this ROM's (behind any copier header) is " + Hex8(want);
        return false;
    }
    const uint64_t size = file.size() - CDL_HEADER_SIZE;
    if (size != CdlSize(rom)) {
        *error = "the log holds " + std::to_string(size) + " flag bytes; this ROM needs " +
                 std::to_string(CdlSize(rom));
        return false;
    }
    // The flags of the padding are dropped. The size check above guarantees that the file holds at
    // least rom.End() of them.
    flags->assign(file.begin() + CDL_HEADER_SIZE,
                  file.begin() + CDL_HEADER_SIZE + int64_t(rom.End()));
    return true;
}
