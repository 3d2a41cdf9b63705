/*
 * Turns a finished trace into labels, output segments and files. TraceLabels::Build settles on one
 * name per offset and leaves the labels sorted, which the two lookups after it depend on.
 * TraceSegments cuts the image into runs whose bus addresses follow on without a break, and both
 * the map writer and the ld65 configuration go through it. The text and ca65 writers build their
 * rows the same way and differ in the style they render them in, while the map writer goes through
 * the marked instructions itself.
 */
#include "TraceOutput.h"

#include "Flow.h"
#include "MemoryMap.h"
#include "Operand.h"
#include "SinkBuffer.h"
#include "TraceRows.h"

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
    // No word in the list is longer than three letters. Leaving here also keeps the copy below
    // within `upper`.
    if (name.size() > 3)
        return false;
    char upper[4] = {};
    for (size_t i = 0; i < name.size(); ++i)
        upper[i] = char(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
    // The views compare length as well as letters, so "AD" does not match "ADC" and an empty name
    // matches nothing.
    for (const char* word : RESERVED)
        if (std::string_view(word) == std::string_view(upper, name.size()))
            return true;
    return false;
}

// Compares plain ASCII ranges, so the result does not depend on the locale and bytes above 127 are
// refused.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// ---- Output ---------------------------------------------------------------

char* Put(char* p, std::string_view text) {
    return PutText(p, text);
}

} // namespace

bool IsCa65Name(std::string_view name) {
    // The empty test has to come first, as name[0] is read right after it.
    if (name.empty() || !IsNameStart(name[0]))
        return false;
    for (char c : name)
        if (!IsNameChar(c))
            return false;
    return !IsReserved(name);
}

// The result satisfies IsCa65Name whatever comes in: "1up-loop" becomes "_1up_loop", "lda" becomes
// "lda_" and an empty name becomes "_". Different names can end up equal, as "a-b" and "a.b" both
// give "a_b", so a caller that needs them distinct must separate them afterwards.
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

// The digits are the canonical bus address, not the image offset: an offset shown at $808000 gives
// L_808000.
std::string AddressLabelName(RomMap map, uint32_t offset) {
    char text[8];
    PutHex(text, RomOffsetToBus(map, offset), 6);
    return "L_" + std::string(text, 6);
}

// The native and emulation vectors of a kind share a name here; TraceLabels::Build tells them
// apart with EMU_. The names are not yet fit for ca65, since COP and BRK are also mnemonics.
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

namespace {

// Names each used once. A name taken by another offset becomes the next
// free "_N" of its base; a counter per base keeps that linear however many
// labels share one.
class NameSet {
public:
    // True when a name taken so far could be one of GeneratedLabelName's:
    // only then can a generated name be taken already.
    bool MayHoldGenerated() const { return m_generatedLike; }
    // The name `offset` gets for `wanted`, marked taken; empty when the
    // offset has that very name already.
    std::string Take(const std::string& wanted, uint32_t offset) {
        // A generated name is a three-letter prefix, '_' and six digits, so ten characters with
        // '_' at index 3. The test is loose on purpose: a name that merely looks similar costs
        // some lookups later, while a missed one could lead to two equal labels.
        if (wanted.size() >= 10 && wanted[3] == '_')
            m_generatedLike = true;
        auto found = m_owner.find(wanted);
        if (found == m_owner.end()) {
            m_owner.emplace(wanted, offset);
            return wanted;
        }
        if (found->second == offset)
            return std::string();
        // Suffixes start at 2: the second offset that wants "loop" gets "loop_2" and the third
        // "loop_3". The loop steps over a suffixed name that somebody asked for outright.
        uint32_t& next = m_next.try_emplace(wanted, 2).first->second;
        std::string name;
        do
            name = wanted + "_" + std::to_string(next++);
        while (m_owner.count(name));
        // The suffixed name is owned as well, so a later request for "loop_2" by another offset
        // becomes "loop_2_2".
        m_owner.emplace(name, offset);
        return name;
    }

private:
    // Name to the offset that holds it.
    std::unordered_map<std::string, uint32_t> m_owner;
    // Base name to the next suffix to try; it has an entry once the base has been wanted by a
    // second offset.
    std::unordered_map<std::string, uint32_t> m_next;
    bool m_generatedLike = false;
};

// Each prefix must stay four characters long with '_' last: NameSet::Take and the recognition of
// given names in TraceLabels::Build both count on that shape.
const char* PrefixOf(TraceLabelKind kind) {
    switch (kind) {
    case TraceLabelKind::ROUTINE:
        return "sub_";
    case TraceLabelKind::DATA:
        return "dat_";
    case TraceLabelKind::TABLE:
        return "tbl_";
    default:
        return "loc_";
    }
}

} // namespace

bool NamesDataByLabel(const TraceResult& trace, const TraceRef& ref) {
    if (ref.to == 0xFFFFFFFFu)
        return false;
    // A pointer's or table's bank is the instruction's own, or bank 0.
    if (ref.kind == TraceRef::POINTER)
        return true;
    if (ref.kind != TraceRef::READ && ref.kind != TraceRef::WRITE)
        return false;
    // In the upper half of a bank the address is accepted whatever the operand's length; below it,
    // the operand must be a long one.
    if ((ref.bus & 0xFFFF) >= 0x8000)
        return true;
    // A long operand (four bytes) names its bank itself.
    const size_t size = trace.bytes.size();
    // The length is read from the marks: an opcode, three operand bytes, and then something other
    // than a fourth operand byte or the end of the marks.
    return ref.from + 3 < size && trace.Kind(ref.from) == TRACE_OPCODE &&
           trace.Kind(ref.from + 1) == TRACE_OPERAND && trace.Kind(ref.from + 2) == TRACE_OPERAND &&
           trace.Kind(ref.from + 3) == TRACE_OPERAND &&
           (ref.from + 4 >= size || trace.Kind(ref.from + 4) != TRACE_OPERAND);
}

// A ROUTINE shown at $808000 is named sub_808000, and a TABLE at the same place would be
// tbl_808000.
std::string GeneratedLabelName(TraceLabelKind kind, RomMap map, uint32_t offset) {
    char text[8];
    PutHex(text, RomOffsetToBus(map, offset), 6);
    return PrefixOf(kind) + std::string(text, 6);
}

// Works in four steps: collect the fixed names in order of precedence, find the places of the
// remaining targets and tables, add data labels where no label covers an operand, then merge it
// all by offset. `given` names are used as they come, so they should already be valid for ca65.
// `renamed` may be null; otherwise it receives a line for each fixed name that had to take a
// suffix.
void TraceLabels::Build(const TraceResult& trace, uint32_t romSize,
                        const std::vector<TraceLabel>& given, std::vector<std::string>* renamed) {
    m_labels.clear();
    const RomMap map = trace.map;
    const uint32_t size = uint32_t(std::min<size_t>(trace.bytes.size(), romSize));
    NameSet names;
    std::vector<TraceLabel> named; // in order of precedence
    auto add = [&](uint32_t offset, const std::string& wanted, TraceLabelKind kind) {
        std::string name = names.Take(wanted, offset);
        // The offset already has this very name, so a second label would add nothing.
        if (name.empty())
            return;
        if (renamed && name != wanted)
            renamed->push_back(wanted + " -> " + name);
        named.push_back({offset, std::move(name), kind});
    };
    // A given name that is the generated one of its own offset stays a
    // generated label of that kind.
    auto kindOfGiven = [&](const TraceLabel& label) {
        // Lets generated names that come back as given ones keep their kind: "dat_818000" given
        // for the offset shown at $818000 is DATA again, but the same name given for any other
        // offset is GIVEN.
        const size_t at = label.name.find('_');
        if (at == 3 && label.name.size() == 10 && label.offset < size)
            for (TraceLabelKind kind : {TraceLabelKind::ROUTINE, TraceLabelKind::CODE,
                                        TraceLabelKind::DATA, TraceLabelKind::TABLE})
                if (label.name.compare(0, 4, PrefixOf(kind)) == 0 &&
                    label.name == GeneratedLabelName(kind, map, label.offset))
                    return kind;
        return TraceLabelKind::GIVEN;
    };
    // Added before everything else, which is what makes a given name win over a vector or entry
    // name at the same offset.
    for (const TraceLabel& label : given)
        add(label.offset, label.name, kindOfGiven(label));

    // Vectors: RESET first, then the rest as they stand; the emulation one
    // of a kind gets EMU_ where the native one names ROM too.
    bool native[VECTOR_COUNT] = {};
    // Notes which native vectors lead to ROM before any vector is named, since the emulation names
    // depend on it. A native vector that points elsewhere gets no label and so leaves the plain
    // name free.
    for (const TraceEntry& entry : trace.entries)
        if (entry.vector >= VECTOR_NATIVE_COP && entry.vector <= VECTOR_NATIVE_IRQ &&
            BusToRomOffset(map, entry.bus, romSize, nullptr))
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
    // Pass 0 takes RESET alone and pass 1 the others. Where RESET and another vector share an
    // offset, the label is therefore RESET.
    for (int pass = 0; pass < 2; ++pass)
        for (const TraceEntry& entry : trace.entries) {
            if (entry.vector == VECTOR_NONE ||
                (pass == 0) != (entry.vector == VECTOR_EMULATION_RESET))
                continue;
            uint32_t offset;
            if (!BusToRomOffset(map, entry.bus, romSize, &offset))
                continue;
            std::string name = VectorBaseName(entry.vector);
            if (hasNative(entry.vector))
                name = "EMU_" + name;
            // A native COP vector gives "COP", which is reserved and becomes "COP_"; its emulation
            // partner "EMU_COP" passes unchanged.
            add(offset, MangleCa65Name(name), TraceLabelKind::VECTOR);
        }
    // These come after the vectors, so an entry that has both a vector and a name is labelled by
    // its vector.
    for (const TraceEntry& entry : trace.entries) {
        uint32_t offset;
        if (!entry.name.empty() && BusToRomOffset(map, entry.bus, romSize, &offset))
            add(offset, MangleCa65Name(entry.name), TraceLabelKind::ENTRY);
    }
    // One name per offset: the first given wins.
    std::stable_sort(named.begin(), named.end(),
                     [](const TraceLabel& a, const TraceLabel& b) { return a.offset < b.offset; });
    // The stable sort kept labels of equal offset in the order they were added, so the first of
    // each group has precedence. A name that loses here still counts as taken in `names`.
    std::vector<TraceLabel> fixed;
    for (TraceLabel& label : named)
        if (fixed.empty() || fixed.back().offset != label.offset)
            fixed.push_back(std::move(label));

    // Every other target, entry and table by its kind, names made below:
    // first only their places (the fixed ones by index), in offset order.
    struct Place {
        uint32_t offset;
        uint32_t fixed; // index into `fixed`, or NONE
        TraceLabelKind kind;
    };
    constexpr uint32_t NONE = 0xFFFFFFFFu;
    std::vector<Place> places;
    const std::vector<TraceTable>& tables = trace.tables;
    {
        const uint8_t* flags = trace.bytes.data();
        constexpr uint8_t TARGET = TRACE_CALL_TARGET | TRACE_ENTRY | TRACE_JUMP_TARGET;
        size_t fixedAt = 0;
        size_t tableAt = 0;
        uint32_t offset = 0;
        // One sweep over the marks, with `fixed` and `tables` followed by an index each. Both
        // lists are sorted by offset, so `places` comes out ascending with one entry per offset.
        while (offset < size) {
            // Passes tables already behind the sweep, such as one whose first byte carried a fixed
            // label.
            while (tableAt < tables.size() && tables[tableAt].offset < offset)
                ++tableAt;
            // Up to the next fixed label or table, only flagged bytes count.
            const uint32_t nextFixed = fixedAt < fixed.size() ? fixed[fixedAt].offset : size;
            const uint32_t nextTable = tableAt < tables.size() ? tables[tableAt].offset : size;
            const uint32_t stop = std::min({nextFixed, nextTable, size});
            for (; offset < stop; ++offset) {
                const uint8_t f = flags[offset];
                if (!(f & TARGET) || RomOffsetToBus(map, offset) == 0xFFFFFFFFu)
                    continue;
                places.push_back({offset, NONE,
                                  (f & (TRACE_CALL_TARGET | TRACE_ENTRY)) ? TraceLabelKind::ROUTINE
                                                                          : TraceLabelKind::CODE});
            }
            if (offset >= size)
                break;
            // A fixed label takes precedence over a table or a flagged byte at the same offset.
            if (offset == nextFixed) {
                places.push_back({offset, uint32_t(fixedAt), fixed[fixedAt].kind});
                ++fixedAt;
            } else if (RomOffsetToBus(map, offset) != 0xFFFFFFFFu) {
                // A table's start (no fixed label there).
                const uint8_t f = flags[offset];
                // Code flags outrank the table here: a start that is also called or jumped to is
                // named as code.
                places.push_back({offset, NONE,
                                  (f & (TRACE_CALL_TARGET | TRACE_ENTRY)) ? TraceLabelKind::ROUTINE
                                  : (f & TRACE_JUMP_TARGET)               ? TraceLabelKind::CODE
                                                                          : TraceLabelKind::TABLE});
            }
            ++offset;
        }
        // Fixed labels at or beyond `size` were never reached by the sweep; they are kept, and
        // still in ascending order.
        for (; fixedAt < fixed.size(); ++fixedAt)
            places.push_back({fixed[fixedAt].offset, uint32_t(fixedAt), fixed[fixedAt].kind});
    }

    // Data: where no label nearby covers the byte an instruction names.
    std::vector<uint32_t> data;
    auto inTable = [&](uint32_t offset) {
        auto it = std::upper_bound(tables.begin(), tables.end(), offset,
                                   [](uint32_t at, const TraceTable& t) { return at < t.offset; });
        // The product is taken in 64 bits so that a large count cannot wrap around. Unlike the
        // tables made by AddTraceFacts, entries here may be three bytes long.
        return it != tables.begin() &&
               offset < (it - 1)->offset + uint64_t((it - 1)->count) * (it - 1)->entrySize;
    };
    size_t labelAt = 0; // first place behind the last one at or before `to`
    int64_t last = -1;  // the last label at or before `to`, of either list
    // The references ascend by `to`, so `labelAt` never has to go back.
    for (const TraceRef& ref : trace.refs) {
        // A byte inside a table needs no data label, since the table's start already has a place
        // of its own.
        if (!NamesDataByLabel(trace, ref) || ref.to >= size ||
            RomOffsetToBus(map, ref.to) == 0xFFFFFFFFu || inTable(ref.to))
            continue;
        uint32_t place = ref.to;
        if (trace.Kind(place) == TRACE_OPERAND) {
            // Inside an instruction: the instruction's own label.
            uint32_t start = place;
            // The longest 65816 instruction has four bytes, so its opcode is at most three bytes
            // back. If none is found there, the label stays on the byte named.
            while (start > 0 && place - start < 3 && trace.Kind(start) == TRACE_OPERAND)
                --start;
            if (trace.Kind(start) == TRACE_OPCODE)
                place = start;
        }
        while (labelAt < places.size() && places[labelAt].offset <= place)
            last = std::max<int64_t>(last, places[labelAt++].offset);
        if (last == int64_t(place))
            continue;
        // An earlier label covers the byte if it is near enough and the addresses run on as the
        // offsets do. In LoROM, offsets 0x7FFF and 0x8000 are one apart, but their addresses go
        // from $FFFF to $8000 of the next bank, a difference of 0x8001, so a new label is made.
        if (last >= 0 && trace.Kind(place) == TRACE_DATA &&
            place - uint32_t(last) <= DATA_LABEL_REACH &&
            RomOffsetToBus(map, place) - RomOffsetToBus(map, uint32_t(last)) ==
                place - uint32_t(last)) {
            // Every byte from the label up to this one must be data, so a label on an instruction
            // does not cover the data behind it.
            bool allData = true;
            for (uint32_t at = uint32_t(last); at < place && allData; ++at)
                allData = trace.Kind(at) == TRACE_DATA;
            if (allData)
                continue;
        }
        // Becomes `last` as well, so that references a little further on can rest on this label
        // instead of getting their own.
        data.push_back(place);
        last = place;
    }
    // Generated names differ from each other (each holds its own address):
    // they are checked against the others only where one of those looks
    // like them.
    const bool check = names.MayHoldGenerated();
    m_labels.clear();
    m_labels.reserve(places.size() + data.size());
    auto generated = [&](uint32_t offset, TraceLabelKind kind) {
        std::string name = GeneratedLabelName(kind, map, offset);
        // Take returns an empty string when this offset already holds the name, in which case the
        // name is used as it stands.
        std::string taken = check ? names.Take(name, offset) : std::string();
        m_labels.push_back({offset, taken.empty() ? std::move(name) : std::move(taken), kind});
    };
    // The names are made in the order of the labels, data among the others.
    size_t dataAt = 0;
    for (const Place& place : places) {
        while (dataAt < data.size() && data[dataAt] < place.offset)
            generated(data[dataAt++], TraceLabelKind::DATA);
        // The place wins over data at the same offset. This keeps m_labels strictly ascending, as
        // the binary searches below require.
        if (dataAt < data.size() && data[dataAt] == place.offset)
            ++dataAt;
        // Each index into `fixed` occurs in one place, so its label can be moved out.
        if (place.fixed != NONE)
            m_labels.push_back(std::move(fixed[place.fixed]));
        else
            generated(place.offset, place.kind);
    }
    while (dataAt < data.size())
        generated(data[dataAt++], TraceLabelKind::DATA);
}

// With labels at 0x10 and 0x20, offset 0x1F gives index 0 and 0x20 gives 1. Offset 0x0F has no
// label before it and gives the number of labels, here 2, which callers must check before
// indexing.
size_t TraceLabels::AtOrBefore(uint32_t offset) const {
    auto it = std::upper_bound(m_labels.begin(), m_labels.end(), offset,
                               [](uint32_t at, const TraceLabel& l) { return at < l.offset; });
    return it == m_labels.begin() ? m_labels.size() : size_t(it - m_labels.begin() - 1);
}

// Matches the exact offset, or returns null. The pointer leads into m_labels, so the next Build
// invalidates it.
const std::string* TraceLabels::Find(uint32_t offset) const {
    auto it = std::lower_bound(m_labels.begin(), m_labels.end(), offset,
                               [](const TraceLabel& l, uint32_t at) { return l.offset < at; });
    return it != m_labels.end() && it->offset == offset ? &it->name : nullptr;
}

std::vector<TraceSegment> TraceSegments(RomMap map, const RomBytes& rom, TraceSpan span) {
    std::vector<TraceSegment> segments;
    const int64_t end = std::min<int64_t>(span.end, int64_t(rom.End()));
    // Offsets count from behind the copier header, so the header's own bytes have negative ones,
    // down to -rom.base.
    int64_t at = std::max<int64_t>(span.start, -rom.base);
    // The header has no bus address; it becomes a segment of its own at 0, and the banks start at
    // offset 0.
    if (at < 0 && at < end) {
        segments.push_back({"HEADER", 0, at, std::min<int64_t>(end, 0)});
        at = 0;
    }
    const MemoryMap& memory = MemoryMapOf(map);
    const int64_t bank = memory.BankSize();
    // Where the canonical address of `offset` is none, the bytes are placed
    // at their offset (beyond what the map shows, or a hole of it).
    auto placedAt = [&](int64_t offset) {
        const uint32_t bus = memory.OffsetToBus(uint32_t(offset));
        return std::pair<bool, uint32_t>(bus != 0xFFFFFFFFu,
                                         bus != 0xFFFFFFFFu ? bus : uint32_t(offset));
    };
    constexpr int64_t UNIT = 0x8000; // no map changes its addresses within less
    int64_t lastIndex = -1;
    while (at < end) {
        // The end of the current bank or of the span: with banks of 0x8000 bytes, offset 0x9000
        // gives (1 + 1) * 0x8000 = 0x10000.
        int64_t stop = std::min(end, (at / bank + 1) * bank);
        const auto [shown, bus] = placedAt(at);
        // A bank whose halves stand apart (or only one of which the map
        // shows) is cut where its addresses stop running on.
        for (int64_t unit = (at / UNIT + 1) * UNIT; unit < stop; unit += UNIT) {
            const auto [unitShown, unitBus] = placedAt(unit);
            // Cuts where the map starts or stops showing the bytes, or where the address has not
            // advanced by as much as the offset.
            if (unitShown != shown || unitBus != bus + uint32_t(unit - at)) {
                stop = unit;
                break;
            }
        }
        const int64_t index = at / bank;
        char name[24] = "BANK";
        const int digits = index > 0xFF ? 3 : 2;
        char* p = PutHex(name + 4, uint64_t(index), digits);
        // Two parts of one bank must not share a name, so a later part adds its offset within the
        // bank: BANK01 is followed by BANK01_8000.
        if (index == lastIndex) { // the second part of a cut bank
            *p++ = '_';
            p = PutHex(p, uint64_t(at % bank), 4);
        }
        lastIndex = index;
        segments.push_back({std::string(name, size_t(p - name)), bus, at, stop});
        at = stop;
    }
    return segments;
}

bool WriteTraceText(const TraceWriteInput& input, Ca65Sink& sink) {
    const TraceRows rows = BuildTraceRows(input);
    return TraceRowRenderer(input, rows, TraceRowStyle::TEXT).RenderAll(sink);
}

bool WriteTraceCa65(const TraceWriteInput& input, Ca65Sink& sink) {
    static constexpr char HEAD[] =
        "; ca65 source of a traced ROM, written by zova-dis; build it with\n"
        ";   ca65 --cpu 65816 -o T.o T.s && ld65 -C T.cfg -o T.bin T.o\n"
        "; where T.cfg is the output of zova-dis with the same ROM and options\n"
        "; and --ld65-config.\n"
        ".p816\n";
    // Leaves out the literal's terminating zero. If the sink refuses the heading, the rows are not
    // built at all.
    if (!sink.Write(HEAD, sizeof HEAD - 1))
        return false;
    const TraceRows rows = BuildTraceRows(input);
    return TraceRowRenderer(input, rows, TraceRowStyle::CA65).RenderAll(sink);
}

// Writes one line per whole traced instruction, with tabs between the fields: a three-byte one at
// offset 0x8000 with an 8-bit accumulator and 16-bit index registers gives 008000, 3, 8, 16 and
// known. The copier header is passed over by starting at offset 0.
bool WriteTraceMap(const TraceWriteInput& input, Ca65Sink& sink) {
    SinkBuffer out(sink);
    for (const TraceSegment& segment : TraceSegments(input.trace->map, input.rom, input.span)) {
        DecodedInstruction insn;
        for (int64_t at = std::max<int64_t>(segment.start, 0); at < segment.end && out.Ok();) {
            // Data and incomplete instructions give no line. The step is a single byte, because
            // the next opcode may stand right behind.
            if (!WholeTracedInstruction(input, at, segment.end, &insn)) {
                ++at;
                continue;
            }
            char* p = out.Room();
            // Six digits hold offsets below 16 MiB; larger ones take eight.
            p = PutHex(p, uint64_t(at), at < 0x1000000 ? 6 : 8);
            *p++ = '\t';
            *p++ = char('0' + insn.read);
            p = Put(p, insn.m ? "\t8" : "\t16");
            p = Put(p, insn.x ? "\t8" : "\t16");
            // Whether the instruction rests on a guess.
            p = Put(p, input.trace->Guessed(uint32_t(at)) ? "\tguess\n" : "\tknown\n");
            out.Commit(p);
            at += insn.read;
        }
    }
    return out.Flush();
}

// Builds both lists in one loop, so that each memory area has a segment of the same name loaded
// into it. The span must be the one the source was written with, or the segment names would not
// match.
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
        // Five digits, since a full 64 KiB bank has the size $10000.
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
