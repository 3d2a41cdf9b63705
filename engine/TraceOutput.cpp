#include "TraceOutput.h"

#include "Flow.h"
#include "MemoryMap.h"
#include "Operand.h"
#include "SinkBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// ---- Names ----------------------------------------------------------------

// The 65816 mnemonics ca65 knows, with its aliases: none of them can be a
// label, and neither can the register letters.
constexpr const char* RESERVED[] = {
    "A",   "X",   "Y",   "S",   "Z",   "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BGE",
    "BIT", "BLT", "BMI", "BNE", "BPL", "BRA", "BRK", "BRL", "BVC", "BVS", "CLC", "CLD",
    "CLI", "CLV", "CMP", "COP", "CPA", "CPX", "CPY", "DEA", "DEC", "DEX", "DEY", "EOR",
    "INA", "INC", "INX", "INY", "JML", "JMP", "JSL", "JSR", "LDA", "LDX", "LDY", "LSR",
    "MVN", "MVP", "NOP", "ORA", "PEA", "PEI", "PER", "PHA", "PHB", "PHD", "PHK", "PHP",
    "PHX", "PHY", "PLA", "PLB", "PLD", "PLP", "PLX", "PLY", "REP", "ROL", "ROR", "RTI",
    "RTL", "RTS", "SBC", "SEC", "SED", "SEI", "SEP", "STA", "STP", "STX", "STY", "STZ",
    "SWA", "TAD", "TAS", "TAX", "TAY", "TCD", "TCS", "TDA", "TDC", "TRB", "TSA", "TSB",
    "TSC", "TSX", "TXA", "TXS", "TXY", "TYA", "TYX", "WAI", "WDM", "XBA", "XCE",
};

bool IsReserved(std::string_view name) {
    if (name.size() > 3)
        return false;
    char upper[4] = {};
    for (size_t i = 0; i < name.size(); ++i)
        upper[i] = char(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
    for (const char* word : RESERVED)
        if (std::string_view(word) == std::string_view(upper, name.size()))
            return true;
    return false;
}

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// ---- Output ---------------------------------------------------------------

using Out = SinkBuffer;

char* Put(char* p, std::string_view text) {
    return PutText(p, text);
}

char* PutByteList(char* p, const uint8_t* bytes, int count) {
    p = Put(p, ".byte ");
    for (int i = 0; i < count; ++i) {
        if (i)
            *p++ = ',';
        *p++ = '$';
        WriteHex2(p, bytes[i]);
        p += 2;
    }
    return p;
}

// ---- The walk -------------------------------------------------------------

constexpr int BYTES_PER_ROW = 16;

// Where a branch, jump or call names its target: the target's offset and
// the bus address the operand names (or, for a relative one, reaches from
// the instruction's own address).
struct Target {
    bool known = false;
    uint32_t offset = 0;
    uint32_t named = 0; // the address the operand names
    TargetKind kind = TARGET_NONE;
    const std::string* label = nullptr;
    bool inSpan = false; // the target lies in the span written
};

// Calls, in file order, `visit.Segment(segment)` at the start of each
// segment, `visit.Comment(text)` for each comment of the row that follows
// (before its label), `visit.Label(name, inside)` for each label (inside >
// 0: that many bytes into the instruction that follows),
// `visit.Instruction(insn, target, guess)` for each traced instruction that
// lies whole in its segment and agrees with the trace's marks, and
// `visit.Data(offset, bytes, count)` for the rest, in rows of up to 16 that
// end at labels and comments.
template <class Visitor> void WalkTrace(const TraceWriteInput& in, Visitor& visit) {
    const TraceResult& trace = *in.trace;
    const RomBytes& rom = in.rom;
    const std::vector<TraceLabel>& labels = in.labels->All();
    const uint32_t imageSize = uint32_t(rom.End());
    const int64_t traced = int64_t(trace.bytes.size());
    size_t next = size_t(
        std::lower_bound(labels.begin(), labels.end(), in.span.start < 0 ? 0 : in.span.start,
                         [](const TraceLabel& l, int64_t at) { return int64_t(l.offset) < at; }) -
        labels.begin());
    auto labelAt = [&](int64_t at) {
        return next < labels.size() && int64_t(labels[next].offset) == at;
    };
    const int64_t spanStart = in.span.start < 0 ? 0 : in.span.start;
    static const std::vector<TraceComment> none;
    const std::vector<TraceComment>& comments = in.comments ? *in.comments : none;
    size_t comment = size_t(
        std::lower_bound(comments.begin(), comments.end(), spanStart,
                         [](const TraceComment& c, int64_t at) { return int64_t(c.offset) < at; }) -
        comments.begin());
    // The comments of offsets before `end`, each once.
    auto commentsBefore = [&](int64_t end) {
        while (comment < comments.size() && int64_t(comments[comment].offset) < end)
            visit.Comment(comments[comment++].text);
    };
    auto commentAt = [&](int64_t at) {
        return comment < comments.size() && int64_t(comments[comment].offset) == at;
    };

    for (const TraceSegment& segment : TraceSegments(trace.map, rom, in.span)) {
        if (!visit.Segment(segment))
            return;
        int64_t at = segment.start;
        while (at < segment.end) {
            if (at < 0) {
                // The copier header: bytes only.
                int64_t count =
                    std::min<int64_t>(BYTES_PER_ROW, std::min<int64_t>(segment.end, 0) - at);
                visit.Data(at, rom.buffer + (rom.base + at), int(count));
                at += count;
                continue;
            }
            DecodedInstruction insn;
            bool whole = false;
            if (at < traced && trace.Kind(uint32_t(at)) == TRACE_OPCODE &&
                Decode(*in.tables, rom, uint64_t(at), trace.M(uint32_t(at)), trace.X(uint32_t(at)),
                       &insn) &&
                !insn.IsCut() && insn.length == insn.read && at + insn.read <= segment.end) {
                whole = true;
                for (int i = 1; i < insn.read && whole; ++i)
                    whole = at + i < traced && trace.Kind(uint32_t(at + i)) == TRACE_OPERAND;
            }
            // The row's comments, then its label.
            commentsBefore(whole ? at + insn.read : at + 1);
            if (labelAt(at)) {
                visit.Label(labels[next].name, 0);
                ++next;
            }
            if (whole) {
                while (next < labels.size() && int64_t(labels[next].offset) < at + insn.read) {
                    visit.Label(labels[next].name, int(int64_t(labels[next].offset) - at));
                    ++next;
                }
                Target target;
                const OpcodeFlow& flow = FlowOf(insn.bytes[0]);
                const uint32_t pc = RomOffsetToBus(trace.map, uint32_t(at));
                if ((flow.flow == FLOW_BRANCH || flow.flow == FLOW_JUMP ||
                     flow.flow == FLOW_CALL) &&
                    (flow.target == TARGET_RELATIVE8 || flow.target == TARGET_RELATIVE16 ||
                     flow.target == TARGET_ABSOLUTE || flow.target == TARGET_LONG) &&
                    pc != 0xFFFFFFFFu) {
                    target.kind = flow.target;
                    target.named = TargetAddress(flow.target, pc, insn.length, insn.Operand());
                    target.known =
                        BusToRomOffset(trace.map, target.named, imageSize, &target.offset);
                    if (target.known)
                        target.label = in.labels->Find(target.offset);
                    // The source defines only the labels of its span.
                    target.inSpan = target.known && int64_t(target.offset) >= spanStart &&
                                    int64_t(target.offset) < in.span.end;
                }
                visit.Instruction(insn, target,
                                  (trace.bytes[uint32_t(at)] & TRACE_WIDTH_GUESS) != 0);
                at += insn.read;
                continue;
            }
            int count = 1;
            while (count < BYTES_PER_ROW && at + count < segment.end &&
                   !(at + count < traced && trace.Kind(uint32_t(at + count)) == TRACE_OPCODE) &&
                   !labelAt(at + count) && !commentAt(at + count))
                ++count;
            visit.Data(at, rom.buffer + (rom.base + at), count);
            at += count;
        }
    }
}

// ---- Text -------------------------------------------------------------------

// `name:`, or for a label `inside` bytes into an instruction, `name` then
// `assign` then that count: the one form where the text and ca65 outputs
// differ only in how they write the assignment.
void PutLabel(Out& out, const std::string& name, int inside, std::string_view assign) {
    char* p = out.Room(name.size() + 16);
    p = Put(p, name);
    if (inside) {
        p = Put(p, assign);
        p = PutDecimal(p, uint32_t(inside));
    } else {
        *p++ = ':';
    }
    *p++ = '\n';
    out.Commit(p);
}

// Each line of `text` as "; " and the line ("\n" between lines; a last
// empty line dropped), control characters but tabs as blanks, so that the
// comment cannot end early or hold a byte an assembler refuses.
void PutComment(Out& out, std::string_view text) {
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    constexpr size_t CHUNK = 512;
    for (size_t start = 0;;) {
        const size_t stop = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, stop - start);
        char* p = out.Room(8);
        *p++ = ';';
        if (!line.empty())
            *p++ = ' ';
        out.Commit(p);
        for (size_t from = 0; from < line.size(); from += CHUNK) {
            const std::string_view piece = line.substr(from, CHUNK);
            p = out.Room(piece.size());
            for (char c : piece)
                *p++ = (uint8_t(c) < 0x20 && c != '\t') || c == 0x7F ? ' ' : c;
            out.Commit(p);
        }
        p = out.Room(1);
        *p++ = '\n';
        out.Commit(p);
        if (stop >= text.size())
            break;
        start = stop + 1;
    }
}

class TextVisitor {
public:
    TextVisitor(const TraceWriteInput& in, Out& out) : m_in(in), m_out(out) {}
    bool Segment(const TraceSegment&) { return m_out.Ok(); }
    void Label(const std::string& name, int inside) { PutLabel(m_out, name, inside, " = *+"); }
    void Comment(const std::string& text) { PutComment(m_out, text); }
    void Instruction(const DecodedInstruction& insn, const Target& target, bool guess) {
        const std::string* label = target.label;
        char* p = m_out.Room(label ? label->size() + 64 : 96);
        p = PutAddress(p, int64_t(insn.offset));
        *p++ = ' ';
        for (int i = 0; i < 4; ++i) {
            if (i < insn.read) {
                WriteHex2(p, insn.bytes[i]);
                p[2] = ' ';
            } else {
                std::memset(p, ' ', 3);
            }
            p += 3;
        }
        p[-1] = '\t';
        const OpcodeInfo& info = *insn.info;
        p = Put(p, std::string_view(info.mnemonic, size_t(info.mnemonicLength)));
        if (label) {
            *p++ = ' ';
            p = Put(p, *label);
        } else {
            char text[OPERAND_BUFFER];
            const OperandTemplate& tmpl = m_in.tables->Template(insn.mode);
            ExpandOperand(tmpl, insn.mode, insn.bytes, 0, insn.Next(), m_in.notation, text);
            int length = 0;
            while (length < tmpl.imageLength && uint8_t(text[length]) != 0xA0)
                ++length;
            if (length) {
                *p++ = ' ';
                std::memcpy(p, text, size_t(length));
                p += length;
            }
        }
        p = Put(p, insn.m ? "\tM:1" : "\tM:0");
        p = Put(p, insn.x ? " X:1" : " X:0");
        if (guess)
            p = Put(p, " ?");
        *p++ = '\n';
        m_out.Commit(p);
    }
    void Data(int64_t offset, const uint8_t* bytes, int count) {
        char* p = m_out.Room();
        p = PutAddress(p, offset);
        *p++ = ' ';
        p = PutByteList(p, bytes, count);
        *p++ = '\n';
        m_out.Commit(p);
    }

private:
    // "BB/AAAA:" under a map notation, the listing's offset text otherwise;
    // copier header bytes as "-" and their distance from the image.
    char* PutAddress(char* p, int64_t offset) {
        if (offset < 0) {
            *p++ = '-';
            p = PutHex(p, uint64_t(-offset), 6);
        } else if (uint32_t bus = RomOffsetToBus(m_in.trace->map, uint32_t(offset));
                   (m_in.notation == OFFSET_HIROM || m_in.notation == OFFSET_LOROM) &&
                   bus != 0xFFFFFFFFu) {
            p = PutHex(p, bus >> 16, 2);
            *p++ = '/';
            p = PutHex(p, bus & 0xFFFF, 4);
        } else if (WriteLineOffset(p, uint32_t(offset), m_in.notation)) {
            p += 7;
        } else {
            p = PutHex(p, uint64_t(offset), 6);
        }
        *p++ = ':';
        return p;
    }

    const TraceWriteInput& m_in;
    Out& m_out;
};

// ---- ca65 -------------------------------------------------------------------

constexpr int COMMENT_COLUMN = 40;

class Ca65Visitor {
public:
    Ca65Visitor(const TraceWriteInput& in, Out& out) : m_in(in), m_out(out), m_forms(*in.tables) {}
    bool Segment(const TraceSegment& segment) {
        char* p = m_out.Room();
        p = Put(p, "\n.segment \"");
        p = Put(p, segment.name);
        p = Put(p, "\"\n");
        m_out.Commit(p);
        return m_out.Ok();
    }
    void Label(const std::string& name, int inside) { PutLabel(m_out, name, inside, " := * + "); }
    void Comment(const std::string& text) { PutComment(m_out, text); }
    void Instruction(const DecodedInstruction& insn, const Target& target, bool guess) {
        if (!m_forms.Writable(insn)) {
            Data(int64_t(insn.offset), insn.bytes, insn.read);
            return;
        }
        Directives(insn.m, insn.x);
        std::string expression;
        const char* operand = TargetText(insn, target, &expression) ? expression.c_str() : nullptr;
        char* line = m_out.Room(expression.size() + 96);
        char* p = m_forms.Write(line, insn, operand);
        p = Comment(line, p, int64_t(insn.offset));
        if (guess)
            p = Put(p, " width assumed");
        *p++ = '\n';
        m_out.Commit(p);
    }
    void Data(int64_t offset, const uint8_t* bytes, int count) {
        char* line = m_out.Room();
        char* p = line;
        std::memset(p, ' ', 8);
        p = PutByteList(p + 8, bytes, count);
        p = Comment(line, p, offset);
        *p++ = '\n';
        m_out.Commit(p);
    }

private:
    void Directives(int m, int x) {
        char* p = m_out.Room();
        if (m != m_m)
            p = Put(p, m ? ".a8\n" : ".a16\n");
        if (x != m_x)
            p = Put(p, x ? ".i8\n" : ".i16\n");
        m_out.Commit(p);
        m_m = m;
        m_x = x;
    }
    // The target by its label, written so that ca65 encodes the operand's
    // own bytes: the label's address is its bus address under the map.
    bool TargetText(const DecodedInstruction& insn, const Target& target, std::string* text) {
        if (!target.label || !target.inSpan)
            return false;
        const uint32_t address = RomOffsetToBus(m_in.trace->map, target.offset);
        switch (target.kind) {
        case TARGET_RELATIVE8:
        case TARGET_RELATIVE16: {
            // ca65 counts the displacement without the bank's wrap.
            const int64_t displacement =
                target.kind == TARGET_RELATIVE8
                    ? int64_t(int8_t(insn.bytes[1]))
                    : int64_t(int16_t(uint16_t(insn.bytes[1] | (insn.bytes[2] << 8))));
            const int64_t reached =
                int64_t(RomOffsetToBus(m_in.trace->map, uint32_t(insn.offset)) & 0xFFFF) +
                insn.length + displacement;
            if (address != target.named || reached != int64_t(address & 0xFFFF))
                return false;
            *text = *target.label;
            return true;
        }
        case TARGET_ABSOLUTE:
            // Any mirror of the byte shares the low 16 bits.
            if ((address & 0xFFFF) != (insn.Operand() & 0xFFFF))
                return false;
            *text = ".loword(" + *target.label + ")";
            return true;
        case TARGET_LONG: {
            const int64_t difference = int64_t(insn.Operand()) - int64_t(address);
            *text = *target.label;
            if (difference != 0) {
                char digits[16];
                char* p = digits;
                *p++ = difference < 0 ? '-' : '+';
                *p++ = '$';
                p = PutHex(p, uint64_t(difference < 0 ? -difference : difference), 6);
                text->append(digits, size_t(p - digits));
            }
            return true;
        }
        default:
            return false;
        }
    }
    // "; " and the file offset (image offset, or the header's "-" distance).
    static char* Comment(char* line, char* p, int64_t offset) {
        while (p < line + COMMENT_COLUMN)
            *p++ = ' ';
        if (p[-1] != ' ')
            *p++ = ' ';
        p = Put(p, "; ");
        if (offset < 0) {
            *p++ = '-';
            offset = -offset;
        }
        return PutHex(p, uint64_t(offset), 6);
    }

    const TraceWriteInput& m_in;
    Out& m_out;
    Ca65Forms m_forms;
    int m_m = -1;
    int m_x = -1;
};

// ---- Map --------------------------------------------------------------------

class MapVisitor {
public:
    explicit MapVisitor(Out& out) : m_out(out) {}
    bool Segment(const TraceSegment&) { return m_out.Ok(); }
    void Label(const std::string&, int) {}
    void Comment(const std::string&) {}
    void Instruction(const DecodedInstruction& insn, const Target&, bool) {
        char* p = m_out.Room();
        p = PutHex(p, insn.offset, insn.offset < 0x1000000 ? 6 : 8);
        *p++ = '\t';
        *p++ = char('0' + insn.read);
        p = Put(p, insn.m ? "\t8" : "\t16");
        p = Put(p, insn.x ? "\t8\n" : "\t16\n");
        m_out.Commit(p);
    }
    void Data(int64_t, const uint8_t*, int) {}

private:
    Out& m_out;
};

} // namespace

bool IsCa65Name(std::string_view name) {
    if (name.empty() || !IsNameStart(name[0]))
        return false;
    for (char c : name)
        if (!IsNameChar(c))
            return false;
    return !IsReserved(name);
}

std::string MangleCa65Name(std::string_view name) {
    std::string out;
    if (name.empty() || !IsNameStart(name[0]))
        out += '_';
    for (char c : name)
        out += IsNameChar(c) ? c : '_';
    if (IsReserved(out))
        out += '_';
    return out;
}

std::string AddressLabelName(RomMap map, uint32_t offset) {
    char text[8];
    PutHex(text, RomOffsetToBus(map, offset), 6);
    return "L_" + std::string(text, 6);
}

const char* VectorBaseName(TraceVector vector) {
    switch (vector) {
    case VECTOR_NATIVE_COP:
    case VECTOR_EMULATION_COP:
        return "COP";
    case VECTOR_NATIVE_BRK:
        return "BRK";
    case VECTOR_NATIVE_ABORT:
    case VECTOR_EMULATION_ABORT:
        return "ABORT";
    case VECTOR_NATIVE_NMI:
    case VECTOR_EMULATION_NMI:
        return "NMI";
    case VECTOR_NATIVE_IRQ:
    case VECTOR_EMULATION_IRQ:
        return "IRQ";
    case VECTOR_EMULATION_RESET:
        return "RESET";
    default:
        return "";
    }
}

void TraceLabels::Build(const TraceResult& trace, uint32_t romSize,
                        const std::vector<TraceLabel>& given, std::vector<std::string>* renamed) {
    m_labels.clear();
    std::unordered_map<std::string, uint32_t> owner;
    std::vector<TraceLabel> named; // in order of precedence
    auto add = [&](uint32_t offset, std::string name) {
        auto found = owner.find(name);
        if (found != owner.end()) {
            if (found->second == offset)
                return;
            std::string base = name;
            for (int n = 2; owner.count(name); ++n)
                name = base + "_" + std::to_string(n);
            if (renamed)
                renamed->push_back(base + " -> " + name);
        }
        owner.emplace(name, offset);
        named.push_back({offset, std::move(name)});
    };
    for (const TraceLabel& label : given)
        add(label.offset, label.name);

    // Vectors: RESET first, then the rest as they stand; the emulation one
    // of a kind gets EMU_ where the native one names ROM too.
    bool native[VECTOR_COUNT] = {};
    for (const TraceEntry& entry : trace.entries)
        if (entry.vector >= VECTOR_NATIVE_COP && entry.vector <= VECTOR_NATIVE_IRQ &&
            BusToRomOffset(trace.map, entry.bus, romSize, nullptr))
            native[entry.vector] = true;
    auto hasNative = [&](TraceVector vector) {
        switch (vector) {
        case VECTOR_EMULATION_COP:
            return native[VECTOR_NATIVE_COP];
        case VECTOR_EMULATION_ABORT:
            return native[VECTOR_NATIVE_ABORT];
        case VECTOR_EMULATION_NMI:
            return native[VECTOR_NATIVE_NMI];
        case VECTOR_EMULATION_IRQ:
            return native[VECTOR_NATIVE_IRQ];
        default:
            return false;
        }
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const TraceEntry& entry : trace.entries) {
            if (entry.vector == VECTOR_NONE ||
                (pass == 0) != (entry.vector == VECTOR_EMULATION_RESET))
                continue;
            uint32_t offset;
            if (!BusToRomOffset(trace.map, entry.bus, romSize, &offset))
                continue;
            std::string name = VectorBaseName(entry.vector);
            if (hasNative(entry.vector))
                name = "EMU_" + name;
            add(offset, MangleCa65Name(name));
        }
    for (const TraceEntry& entry : trace.entries) {
        uint32_t offset;
        if (!entry.name.empty() && BusToRomOffset(trace.map, entry.bus, romSize, &offset))
            add(offset, MangleCa65Name(entry.name));
    }
    // One name per offset: the first given wins.
    std::stable_sort(named.begin(), named.end(),
                     [](const TraceLabel& a, const TraceLabel& b) { return a.offset < b.offset; });
    for (TraceLabel& label : named)
        if (m_labels.empty() || m_labels.back().offset != label.offset)
            m_labels.push_back(std::move(label));

    // Every other target and entry by its address.
    std::vector<TraceLabel> merged;
    merged.reserve(m_labels.size());
    size_t given_at = 0;
    const uint32_t size = uint32_t(std::min<size_t>(trace.bytes.size(), romSize));
    for (uint32_t offset = 0; offset < size; ++offset) {
        while (given_at < m_labels.size() && m_labels[given_at].offset < offset)
            merged.push_back(std::move(m_labels[given_at++]));
        if (given_at < m_labels.size() && m_labels[given_at].offset == offset) {
            merged.push_back(std::move(m_labels[given_at++]));
            continue;
        }
        if ((trace.bytes[offset] & (TRACE_JUMP_TARGET | TRACE_CALL_TARGET | TRACE_ENTRY)) &&
            RomOffsetToBus(trace.map, offset) != 0xFFFFFFFFu) {
            std::string name = AddressLabelName(trace.map, offset);
            if (owner.count(name)) // a given name that looks like one: keep both apart
                name += "_";
            merged.push_back({offset, std::move(name)});
        }
    }
    while (given_at < m_labels.size())
        merged.push_back(std::move(m_labels[given_at++]));
    m_labels = std::move(merged);
}

const std::string* TraceLabels::Find(uint32_t offset) const {
    auto it = std::lower_bound(m_labels.begin(), m_labels.end(), offset,
                               [](const TraceLabel& l, uint32_t at) { return l.offset < at; });
    return it != m_labels.end() && it->offset == offset ? &it->name : nullptr;
}

std::vector<TraceSegment> TraceSegments(RomMap map, const RomBytes& rom, TraceSpan span) {
    std::vector<TraceSegment> segments;
    const int64_t end = std::min<int64_t>(span.end, int64_t(rom.End()));
    int64_t at = std::max<int64_t>(span.start, -rom.base);
    if (at < 0 && at < end) {
        segments.push_back({"HEADER", 0, at, std::min<int64_t>(end, 0)});
        at = 0;
    }
    const int64_t bank = MemoryMapOf(map).BankSize();
    while (at < end) {
        const int64_t stop = std::min(end, (at / bank + 1) * bank);
        char name[16] = "BANK";
        int digits = at / bank > 0xFF ? 3 : 2;
        PutHex(name + 4, uint64_t(at / bank), digits);
        uint32_t bus = RomOffsetToBus(map, uint32_t(at));
        if (bus == 0xFFFFFFFFu)
            bus = uint32_t(at); // beyond what the map shows: placed at its offset
        segments.push_back({std::string(name, size_t(4 + digits)), bus, at, stop});
        at = stop;
    }
    return segments;
}

bool WriteTraceText(const TraceWriteInput& input, Ca65Sink& sink) {
    Out out(sink);
    TextVisitor visit(input, out);
    WalkTrace(input, visit);
    return out.Flush();
}

bool WriteTraceCa65(const TraceWriteInput& input, Ca65Sink& sink) {
    Out out(sink);
    char* p = out.Room();
    p = Put(p, "; ca65 source of a traced ROM, written by zova-dis; build it with\n"
               ";   ca65 --cpu 65816 -o T.o T.s && ld65 -C T.cfg -o T.bin T.o\n"
               "; where T.cfg is the output of zova-dis with the same ROM and options\n"
               "; and --ld65-config.\n"
               ".p816\n");
    out.Commit(p);
    Ca65Visitor visit(input, out);
    WalkTrace(input, visit);
    return out.Flush();
}

bool WriteTraceMap(const TraceWriteInput& input, Ca65Sink& sink) {
    Out out(sink);
    MapVisitor visit(out);
    WalkTrace(input, visit);
    return out.Flush();
}

std::string TraceLd65Config(RomMap map, const RomBytes& rom, TraceSpan span) {
    std::vector<TraceSegment> segments = TraceSegments(map, rom, span);
    std::string memory = "MEMORY {\n";
    std::string placed = "SEGMENTS {\n";
    for (const TraceSegment& s : segments) {
        char line[160];
        char* p = line;
        p = Put(p, "    ");
        p = Put(p, s.name);
        p = Put(p, ": start = $");
        p = PutHex(p, s.bus, 6);
        p = Put(p, ", size = $");
        p = PutHex(p, uint64_t(s.end - s.start), 5);
        p = Put(p, ", type = ro, file = %O, fill = no;\n");
        memory.append(line, size_t(p - line));
        placed += "    " + s.name + ": load = " + s.name + ", type = ro;\n";
    }
    return "# ld65 configuration for the ca65 source zova-dis --trace --format ca65\n"
           "# writes of the same ROM and options: each bank at its bus address, in\n"
           "# file order, into one file without filling.\n" +
           memory + "}\n" + placed + "}\n";
}
