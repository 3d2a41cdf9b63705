#include "Ca65Writer.h"

#include "Decoder.h"
#include "FormatTables.h"
#include "Notation.h"
#include "Range.h"
#include "SinkBuffer.h"
#include "Walk.h"

#include <cstring>
#include <memory>

namespace {

// ---- What ca65 writes differently from the listing's templates ----------
//
// The templates give the syntax of every addressing mode, and the length
// gives the operand's size. Beyond that, ca65 needs these forms:
//
// | encoding class                  | known by          | ca65 form            |
// |---------------------------------|-------------------|----------------------|
// | 8- and 16-bit relative          | MODE_REL8/REL16   | *+length+displacement|
// | block move (MVN, MVP)           | MODE_BLOCK_MOVE   | #$source,#$dest      |
// | signature / WDM byte            | opcodes 00 02 42  | $12: no '#', no size |
// | plain address ($.., $..,X/Y)    | template's '$'    | z: a: f: by its size |
// | stack offset ($..,S)            | template's ",S"   | no size prefix       |
//
// A relative operand is written as the displacement itself, so it encodes the
// same bytes wherever the target lies, also below 0 or beyond the range.
// ca65 reads "MVN $7F,$7E" as two addresses and takes their bank bytes, so
// the banks are written as immediates, source first, as ca65 orders them.
// ca65 refuses "BRK #$12", "COP #$12" and "WDM #$12"; their byte is no
// address either, so it gets no size prefix.
enum OperandForm { FORM_TEMPLATE, FORM_RELATIVE, FORM_BLOCK_MOVE };

OperandForm FormOf(int mode) {
    if (mode == MODE_REL8 || mode == MODE_REL16)
        return FORM_RELATIVE;
    if (mode == MODE_BLOCK_MOVE)
        return FORM_BLOCK_MOVE;
    return FORM_TEMPLATE;
}

bool TakesBareByte(int opcode) {
    return opcode == 0x00 || opcode == 0x02 || opcode == 0x42;
}

const char* SizePrefix(int operandBytes) {
    switch (operandBytes) {
    case 1:
        return "z:";
    case 2:
        return "a:";
    case 3:
        return "f:";
    default:
        return "";
    }
}

// ---- Layout -------------------------------------------------------------

constexpr int INDENT = 8;
constexpr int COMMENT_COLUMN = 32;
constexpr int BYTES_PER_DATA_LINE = 16;

// Characters an operand may hold and still mean the same to ca65; a template
// with others (a ';' would start a comment) gives .byte lines instead.
bool SafeOperandChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::strchr("$#(),[]", c) != nullptr;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char* Put(char* p, const char* text) {
    return PutText(p, text);
}

char* PutHexByte(char* p, uint8_t value) {
    p[0] = '$';
    WriteHex2(p + 1, value);
    return p + 3;
}

char* PutSignedDecimal(char* p, int value) {
    *p++ = value < 0 ? '-' : '+';
    return PutDecimal(p, value < 0 ? 0u - uint32_t(value) : uint32_t(value));
}

char* PadToComment(char* lineStart, char* p) {
    char* column = lineStart + COMMENT_COLUMN;
    while (p < column)
        *p++ = ' ';
    if (p[-1] != ' ')
        *p++ = ' ';
    return p;
}

// The start of a data line at `line`: the indent, ".byte " and the `count`
// bytes, padded to the comment column.
char* PutByteList(char* line, const uint8_t* bytes, int count) {
    char* p = line;
    std::memset(p, ' ', INDENT);
    p += INDENT;
    p = Put(p, ".byte ");
    for (int i = 0; i < count; ++i) {
        if (i)
            *p++ = ',';
        p = PutHexByte(p, bytes[i]);
    }
    return PadToComment(line, p);
}

// "; " then the file offset in hexadecimal and the offset in the chosen
// notation, as the listing writes it ("hh/hhhh").
[[gnu::always_inline]] inline char* PutOffsetComment(char* p, uint64_t offset,
                                                     const Ca65Range& range) {
    std::memcpy(p, "; ", 2);
    p = PutHex(p + 2, offset, offset < 0x1000000 ? 6 : 8);
    if (range.busMap) [[unlikely]] {
        p[0] = ' ';
        WriteLineBusAddress(p + 1, *range.busMap, offset);
        return p + 8;
    }
    if (WriteLineOffset(p + 1, uint32_t(offset), range.notation)) {
        p[0] = ' ';
        p += 8;
    }
    return p;
}

// Writes the source; the linear walk hands it the instructions.
class Writer {
public:
    Writer(const Ca65Range& range, Ca65Sink& sink) : m_range(range), m_out(sink) {}
    Ca65Result Run(const ResolvedRange& range, const RomBytes& rom, Ca65Stats* stats);

    // The walk's sink.
    bool Instruction(const DecodedInstruction& insn);
    // An instruction of the common case (Walk.h): one with a plan inside
    // the range written here, in line; the others as Instruction writes them.
    [[gnu::always_inline]] bool CommonInstruction(const DecodedInstruction& insn) {
        if (int64_t(insn.offset) + insn.read > m_end) [[unlikely]]
            return Instruction(insn);
        char* line = m_out.Room();
        char* p = m_forms.WritePlanned(line, insn);
        if (!p) [[unlikely]]
            return Instruction(insn);
        if (insn.m != m_emittedM || insn.x != m_emittedX) [[unlikely]] {
            // The directives go first: the line again behind them.
            WriteDirectives(insn.m, insn.x);
            line = m_out.Room();
            p = m_forms.WritePlanned(line, insn);
        }
        p = PutOffsetComment(p, insn.offset, m_range);
        *p++ = '\n';
        m_out.Commit(p);
        ++m_counted.instructions;
        m_counted.bytes += uint64_t(insn.read);
        return true;
    }
    void Separator(const DecodedInstruction& insn, int* m, int* x);
    void Progress(int) {}
    bool Stopped() { return !m_out.Ok(); }

private:
    void WriteDirectives(int m, int x);
    void WriteInstruction(const DecodedInstruction& insn);
    void WriteData(const uint8_t* bytes, int count, uint64_t offset, const char* note);
    void WriteHeaderBytes(const uint8_t* buffer, uint32_t from, uint32_t to);

    const Ca65Range& m_range;
    SinkBuffer m_out;
    DecoderTables m_tables;
    Ca65Forms m_forms{m_tables};
    int m_emittedM = -1;
    int m_emittedX = -1;
    int64_t m_end = 0; // first offset behind the range
    Ca65Stats m_counted;
};

void Writer::WriteDirectives(int m, int x) {
    if (m != m_emittedM) {
        char* p = m_out.Room();
        p = Put(p, m ? ".a8\n" : ".a16\n");
        m_out.Commit(p);
        m_emittedM = m;
    }
    if (x != m_emittedX) {
        char* p = m_out.Room();
        p = Put(p, x ? ".i8\n" : ".i16\n");
        m_out.Commit(p);
        m_emittedX = x;
    }
}

void Writer::WriteInstruction(const DecodedInstruction& insn) {
    WriteDirectives(insn.m, insn.x);
    char* p = m_forms.WritePadded(m_out.Room(), insn);
    p = PutOffsetComment(p, insn.offset, m_range);
    *p++ = '\n';
    m_out.Commit(p);
}

void Writer::WriteData(const uint8_t* bytes, int count, uint64_t offset, const char* note) {
    char* p = PutByteList(m_out.Room(), bytes, count);
    p = PutOffsetComment(p, offset, m_range);
    *p++ = ' ';
    p = Put(p, note);
    *p++ = '\n';
    m_out.Commit(p);
}

// The copier header's bytes at file positions [from, to), 16 to a line.
void Writer::WriteHeaderBytes(const uint8_t* data, uint32_t from, uint32_t to) {
    while (from < to) {
        int count =
            to - from < uint32_t(BYTES_PER_DATA_LINE) ? int(to - from) : BYTES_PER_DATA_LINE;
        char* p = PutByteList(m_out.Room(), data + from, count);
        p = Put(p, "; copier header, file byte ");
        p = PutHex(p, from, 4);
        *p++ = '\n';
        m_out.Commit(p);
        from += uint32_t(count);
    }
}

bool Writer::Instruction(const DecodedInstruction& insn) {
    const int64_t position = int64_t(insn.offset);
    if (position + insn.read > m_end || insn.IsCut()) {
        // Cut by the end of the range or of the image: the bytes inside.
        const int64_t room = m_end - position;
        const int inside = room < insn.available ? int(room) : insn.available;
        WriteData(insn.bytes, inside, insn.offset,
                  insn.IsCut() && position + insn.available <= m_end
                      ? "cut by the end of the image"
                      : "cut by the end of the range");
        m_counted.bytes += uint64_t(inside);
        return false;
    }
    if (m_forms.Writable(insn)) {
        WriteInstruction(insn);
        ++m_counted.instructions;
    } else {
        WriteData(insn.bytes, insn.read, insn.offset, "(no ca65 form)");
    }
    m_counted.bytes += uint64_t(insn.read);
    return true;
}

void Writer::Separator(const DecodedInstruction&, int* m, int* x) {
    char* q = m_out.Room();
    *q++ = '\n';
    m_out.Commit(q);
    *m = m_range.m & 1;
    *x = m_range.x & 1;
}

Ca65Result Writer::Run(const ResolvedRange& range, const RomBytes& rom, Ca65Stats* stats) {
    const int64_t imageEnd = int64_t(rom.End()); // offsets below this are in the image
    const int64_t start = range.start;
    int64_t end; // first offset behind the range
    switch (range.mode) {
    case RANGE_END_OFFSET:
        end = range.end + 1;
        break;
    case RANGE_BYTE_COUNT:
        end = start + range.end;
        break;
    default:
        end = imageEnd;
        break;
    }
    if (end > imageEnd)
        end = imageEnd;
    m_end = end;

    m_tables.Load();
    char* p = m_out.Room();
    p = Put(p, "; ca65 source written by zova-dis; build it with\n"
               ";   ca65 --cpu 65816 -o T.o T.s && ld65 -C T.cfg -o T.bin T.o\n"
               "; where T.cfg is the output of zova-dis --ld65-config.\n"
               ".p816\n"
               ".segment \"CODE\"\n");
    m_out.Commit(p);
    WriteDirectives(m_range.m & 1, m_range.x & 1);

    int64_t position = start;
    if (position < 0 && position < end) {
        int64_t headerEnd = end < 0 ? end : 0;
        WriteHeaderBytes(rom.buffer, uint32_t(rom.base + position), uint32_t(rom.base + headerEnd));
        m_counted.bytes += uint64_t(headerEnd - position);
        position = headerEnd;
    }
    if (position >= 0 && position < end) {
        // The image's part of the range, as the walk takes it: up to the
        // last byte before `end`, or the count of instructions.
        ResolvedRange walk;
        walk.start = position;
        if (range.mode == RANGE_OPCODE_COUNT) {
            walk.mode = RANGE_OPCODE_COUNT;
            walk.end = range.end;
        } else {
            walk.mode = RANGE_END_OFFSET;
            walk.end = end - 1;
        }
        WalkLinear(m_tables, rom, walk, m_range.m & 1, m_range.x & 1, *this);
    }
    if (!m_out.Flush())
        return CA65_WRITE_FAILED;
    if (stats)
        *stats = m_counted;
    return CA65_WRITTEN;
}

} // namespace

const Ca65Forms::ModeText& Ca65Forms::TextOf(int mode) {
    ModeText& t = m_modes[uint32_t(mode + 1) & 0xFF];
    if (t.known)
        return t;
    t.known = true;
    const OperandTemplate& tmpl = m_tables.Template(mode);
    int length = 0;
    while (length < tmpl.imageLength && uint8_t(tmpl.image[length]) != 0xA0)
        ++length;
    t.length = length;
    // The literals before the first filler must mean the same to ca65;
    // placeholders become hexadecimal digits.
    t.usable = true;
    for (int i = 0; i < tmpl.count && tmpl.bytes[i] != 0xA0; ++i)
        if (tmpl.bytes[i] >= 4 && !SafeOperandChar(char(tmpl.bytes[i])))
            t.usable = false;
    t.plainAddress = length > 0 && tmpl.image[0] == '$';
    t.stackOffset = length >= 2 && tmpl.image[length - 2] == ',' &&
                    (tmpl.image[length - 1] == 'S' || tmpl.image[length - 1] == 's');
    return t;
}

// An instruction gets its own line when ca65 can say it: a whole mnemonic of
// letters, an operand of at most three bytes, and a mode whose template ca65
// reads as the listing does.
bool Ca65Forms::Writable(const DecodedInstruction& insn) {
    if (const Plan* plan = PlanOf(insn))
        return plan->writable && !insn.IsCut();
    return WritableSlowly(insn);
}

bool Ca65Forms::WritableSlowly(const DecodedInstruction& insn) {
    const OpcodeInfo& info = *insn.info;
    if (info.mnemonicLength != 3 || insn.length < 1 || insn.length > 4 || insn.IsCut())
        return false;
    for (int i = 0; i < 3; ++i)
        if (!IsLetter(info.mnemonic[i]))
            return false;
    if (insn.mode < 0)
        return false;
    return FormOf(insn.mode) != FORM_TEMPLATE || TextOf(insn.mode).usable;
}

char* Ca65Forms::Write(char* line, const DecodedInstruction& insn, const char* target) {
    const OpcodeInfo& info = *insn.info;
    char* p = line;
    std::memset(p, ' ', INDENT);
    p += INDENT;
    std::memcpy(p, info.mnemonic, 3);
    p += 3;
    switch (FormOf(insn.mode)) {
    case FORM_RELATIVE: {
        if (target) {
            *p++ = ' ';
            p = Put(p, target);
            break;
        }
        int displacement = insn.mode == MODE_REL8
                               ? int(int8_t(insn.bytes[1]))
                               : int(int16_t(uint16_t(insn.bytes[1] | (insn.bytes[2] << 8))));
        p = Put(p, " *");
        p = PutSignedDecimal(p, insn.length);
        p = PutSignedDecimal(p, displacement);
        break;
    }
    case FORM_BLOCK_MOVE:
        p = Put(p, " #");
        p = PutHexByte(p, insn.bytes[2]);
        p = Put(p, ",#");
        p = PutHexByte(p, insn.bytes[1]);
        break;
    case FORM_TEMPLATE: {
        const ModeText& t = TextOf(insn.mode);
        if (t.length == 0)
            break;
        char text[OPERAND_BUFFER];
        // A template mode: no branch target, so no notation is used.
        ExpandOperand(m_tables.Template(insn.mode), insn.mode, insn.bytes, 0, insn.Next(),
                      OFFSET_HEX, text);
        const char* from = text;
        int length = t.length;
        bool bareByte = TakesBareByte(insn.bytes[0]);
        if (bareByte && text[0] == '#') {
            ++from;
            --length;
        }
        *p++ = ' ';
        if (t.plainAddress && !t.stackOffset && !bareByte)
            p = Put(p, SizePrefix(insn.length - 1));
        if (target && t.plainAddress && !t.stackOffset && !bareByte) {
            // The address is the whole operand up to an index (",X").
            int address = 0;
            while (address < length && from[address] != ',')
                ++address;
            p = Put(p, target);
            from += address;
            length -= address;
        } else if (target && length > 1 && (from[0] == '(' || from[0] == '[') && from[1] == '$') {
            // An address in parentheses or brackets ("($1234,X)"): up to
            // the index or the closing one.
            int address = 1;
            while (address < length && from[address] != ',' && from[address] != ')' &&
                   from[address] != ']')
                ++address;
            *p++ = from[0];
            p = Put(p, target);
            from += address;
            length -= address;
        }
        std::memcpy(p, from, size_t(length));
        p += length;
        break;
    }
    }
    return p;
}

const Ca65Forms::Plan* Ca65Forms::PlanOf(const DecodedInstruction& insn) {
    const int index = ((insn.m & 1) << 1 | (insn.x & 1)) << 8 | insn.bytes[0];
    if (insn.info != &m_tables.Info(insn.bytes[0], insn.m, insn.x))
        return nullptr;
    if (m_plans[index].state == Plan::UNMADE)
        MakePlan(index, insn);
    return &m_plans[index];
}

// The plan comes from Write itself: the line of the instruction with its
// operand bytes 0, then with each byte in turn 0xFF, shows where that
// byte's digits stand; the rest of the line is the same for every
// instruction of the opcode under the flags. A line that other bytes would
// change otherwise, or that needs more room, is written the long way.
void Ca65Forms::MakePlan(int index, const DecodedInstruction& like) {
    Plan& plan = m_plans[index];
    plan.state = Plan::LONG_WAY;
    DecodedInstruction insn = like;
    insn.offset = 0;
    insn.read = ReadLength(insn.length);
    insn.available = insn.read;
    std::memset(insn.bytes + 1, 0, 3);
    plan.writable = WritableSlowly(insn);
    if (!plan.writable || FormOf(insn.mode) == FORM_RELATIVE)
        return;
    char line[SinkBuffer::MAX_ROOM];
    auto padded = [&](const uint8_t* bytes) {
        std::memcpy(insn.bytes + 1, bytes, 3);
        return int(PadToComment(line, Write(line, insn)) - line);
    };
    const uint8_t zeros[3] = {};
    const int length = padded(zeros);
    if (length > LINE_ROOM)
        return;
    char* image = m_images[index];
    std::memset(image, ' ', LINE_ROOM);
    std::memcpy(image, line, size_t(length));
    // Holes the instruction does not fill write into the image's last two
    // characters, behind the line (which is then no longer than SCRATCH).
    constexpr int SCRATCH = LINE_ROOM - 2;
    if (length > SCRATCH)
        return;
    for (int h = 0; h < 4; ++h) {
        plan.holeAt[h] = SCRATCH;
        plan.holeByte[h] = 0;
    }
    int holes = 0;
    for (int k = 1; k < insn.read; ++k) {
        uint8_t ones[3] = {};
        ones[k - 1] = 0xFF;
        if (padded(ones) != length)
            return;
        for (int at = 0; at < length; ++at) {
            if (line[at] == image[at])
                continue;
            if (at + 1 >= length || line[at + 1] == image[at + 1] || holes == 4)
                return;
            plan.holeAt[holes] = uint8_t(at);
            plan.holeByte[holes++] = uint8_t(k);
            ++at;
        }
    }
    plan.length = uint8_t(length);
    // The plan must give Write's line for other bytes too.
    const uint8_t check[3] = {0x1E, 0xB4, 0x69};
    char planned[LINE_ROOM];
    std::memcpy(planned, image, LINE_ROOM);
    insn.bytes[1] = check[0];
    insn.bytes[2] = check[1];
    insn.bytes[3] = check[2];
    for (int h = 0; h < 4; ++h)
        WriteHex2(planned + plan.holeAt[h], insn.bytes[plan.holeByte[h]]);
    if (padded(check) == length && std::memcmp(planned, line, size_t(length)) == 0)
        plan.state = Plan::PLANNED;
}

// Holes name only bytes within the instruction's length.
inline char* Ca65Forms::FillPlan(char* line, const Plan& plan, const uint8_t* bytes) {
    std::memcpy(line, m_images[&plan - m_plans], LINE_ROOM);
    WriteHex2(line + plan.holeAt[0], bytes[plan.holeByte[0]]);
    WriteHex2(line + plan.holeAt[1], bytes[plan.holeByte[1]]);
    WriteHex2(line + plan.holeAt[2], bytes[plan.holeByte[2]]);
    WriteHex2(line + plan.holeAt[3], bytes[plan.holeByte[3]]);
    return line + plan.length;
}

inline char* Ca65Forms::WritePlanned(char* line, const DecodedInstruction& insn) {
    const int index = ((insn.m & 1) << 1 | (insn.x & 1)) << 8 | insn.bytes[0];
    if (insn.info != &m_tables.Info(insn.bytes[0], insn.m, insn.x))
        return nullptr;
    const Plan& plan = m_plans[index];
    if (plan.state != Plan::PLANNED)
        return nullptr;
    return FillPlan(line, plan, insn.bytes);
}

char* Ca65Forms::WritePlannedBytes(char* line, const uint8_t* bytes, int m, int x) {
    const Plan& plan = m_plans[((m & 1) << 1 | (x & 1)) << 8 | bytes[0]];
    if (plan.state != Plan::PLANNED)
        return nullptr;
    return FillPlan(line, plan, bytes);
}

char* Ca65Forms::WritePadded(char* line, const DecodedInstruction& insn) {
    const Plan* plan = PlanOf(insn);
    if (plan && plan->state == Plan::PLANNED && !insn.IsCut())
        return FillPlan(line, *plan, insn.bytes);
    return PadToComment(line, Write(line, insn));
}

Ca65Result WriteCa65Source(const Ca65Range& range, Ca65Sink& sink, Ca65Stats* stats) {
    const RomBytes rom = RomBytes::Of(g_romImage);
    const bool endIsOffset = range.rangeMode == RANGE_END_OFFSET;
    ResolvedRange resolved;
    const RangeVerdict verdict = ResolveRangeValues(
        RangeOffset(range.start, rom, true), range.rangeMode,
        endIsOffset ? RangeOffset(range.end, rom, true) : int64_t(range.end), rom, &resolved);
    if (verdict != RANGE_ACCEPTED && verdict != RANGE_START_BEYOND_IMAGE &&
        g_romImage.HasBuffer() && FormatTablesUsable())
        return CA65_REFUSED;
    return WriteCa65Source(resolved, range, sink, stats);
}

Ca65Result WriteCa65Source(const ResolvedRange& range, const Ca65Range& decoding, Ca65Sink& sink,
                           Ca65Stats* stats) {
    if (!g_romImage.HasBuffer() || !FormatTablesUsable())
        return CA65_NO_IMAGE;
    // The writer holds the decoder tables (some 20 KiB): on the heap, once.
    auto writer = std::make_unique<Writer>(decoding, sink);
    return writer->Run(range, RomBytes::Of(g_romImage), stats);
}

const char* Ld65Config() {
    return "# ld65 configuration for a source written by zova-dis --format ca65:\n"
           "# the CODE segment, in the order of the source, into a flat binary of\n"
           "# up to 16 MiB, without filling.\n"
           "MEMORY {\n"
           "    ROM: start = $000000, size = $1000000, type = ro, file = %O, fill = no;\n"
           "}\n"
           "SEGMENTS {\n"
           "    CODE: load = ROM, type = ro;\n"
           "}\n";
}
