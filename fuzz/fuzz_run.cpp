// Fuzz target: whole disassembly runs over arbitrary ROM bytes and sizes
// (0 bytes, 1 byte, a header and nothing else, a header in front of data),
// arbitrary tables (the shipped ones, the shipped ones with bytes changed,
// or arbitrary bytes), every notation and range mode (and selections that
// name none), arbitrary start and end texts, through the recording view.
// The run is called directly on the fuzzer's thread. While it runs, the
// notation changes after chosen lines and the default flags take chosen
// values at each of their reads, as the window's user can make them do.
//
// Besides the sanitizers' watch, every run is checked against a plain
// reading of the rules, decoding byte by byte through the lookups and the
// formatter: the same lines (where an instruction lies wholly inside the
// image), the same offsets, separators after the six jumps and returns, the
// same end of the range, and the run's bookkeeping of progress, captions and
// flags.
#include "FuzzInput.h"
#include "TempFiles.h"

#include "FormatTables.h"
#include "Notation.h"
#include "Operand.h"
#include "ProgramDir.h"
#include "RecordingView.h"
#include "Run.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Large enough for interesting images, small enough that one input stays fast.
constexpr size_t ROM_CAP = 8192;

bool EndsStraightLine(uint8_t op) {
    return op == 0x4C || op == 0x5C || op == 0x60 || op == 0x6B || op == 0x6C || op == 0x7C;
}

// The run as the rules describe it, step by step through the lookups, the
// image's cursor and FormatOperand; lines of instructions cut by the image's
// end are marked, as only their start can be compared.
struct ReferenceLine {
    std::string text;
    uint32_t offset;
    bool cut;
    uint8_t notation; // in force when the line was written
};

// What the user changes during a run: the notation from line N on, and the
// value each read of a default flag finds (bit k of `flagBits` for read k:
// the run reads M, then X, at its start and again at every separator).
struct Changes {
    std::map<size_t, uint8_t> notationFrom; // line index -> notation
    uint32_t flagBits = 0;
    bool flagsChange = false;
    int FlagAt(int read, int initial) const {
        return flagsChange ? int((flagBits >> (read % 32)) & 1) : initial;
    }
};

std::vector<ReferenceLine> ReferenceRun(const RecordingView& view, uint8_t notation, int rangeMode,
                                        const Changes& changes, int initialM, int initialX,
                                        bool* refused) {
    std::vector<ReferenceLine> out;
    *refused = false;
    g_offsetMode = notation;
    int flagReads = 0;
    auto readFlags = [&](int* m, int* x) {
        *m = changes.FlagAt(flagReads++, initialM) ? 1 : 0;
        *x = changes.FlagAt(flagReads++, initialX) ? 1 : 0;
    };
    // A change after line N - 1 is in force for line N.
    auto add = [&](ReferenceLine line) {
        out.push_back(std::move(line));
        auto change = changes.notationFrom.find(out.size());
        if (change != changes.notationFrom.end())
            g_offsetMode = change->second;
    };
    const uint32_t start = ParseOffset(view.startText.c_str(), notation);
    uint32_t endValue = 0;
    if (rangeMode == RANGE_END_OFFSET) {
        endValue = ParseOffset(view.endText.c_str(), notation);
        if (endValue < start || endValue > 0x7FFFFFFFu) {
            *refused = true;
            return out;
        }
    } else if (rangeMode == RANGE_BYTE_COUNT || rangeMode == RANGE_OPCODE_COUNT) {
        endValue = ParseOffset(view.endText.c_str(), OFFSET_DECIMAL);
    } else {
        *refused = true;
        return out;
    }
    const int64_t imageEnd =
        g_romImage.HasBuffer() ? int64_t(g_romImage.GetSize()) - g_romImage.GetBase() : 0;
    if (int64_t(start) >= imageEnd) {
        *refused = true; // no byte at the start
        return out;
    }
    int defaultM, defaultX;
    readFlags(&defaultM, &defaultX);
    int m = defaultM, x = defaultX;
    uint8_t stack[256];
    std::memset(stack, (x << 1) | m, sizeof stack);
    uint8_t index = 0;
    const uint64_t base = uint64_t(int64_t(g_romImage.GetBase()));
    const uint64_t size = g_romImage.HasBuffer() ? g_romImage.GetSize() : 0;
    uint64_t position = start;
    uint32_t bytes = 0, opcodes = 0;
    while (position + base < size && position + base >= position) {
        g_romImage.Seek(position);
        uint8_t insn[4] = {g_romImage.ReadByte(), 0, 0, 0};
        int length = LookupLength(insn[0]);
        int mode = ApplyImmediateWidth(insn[0], LookupMode(insn[0]), m, x, &length);
        std::string line = FormatOffset(uint32_t(position), 6).str();
        if (line.size() == 6)
            line.insert(2, 1, '/');
        else
            line = "/";
        line += ": " + FormatNumber(insn[0], 16, 2).str();
        for (int column = 1; column <= 3; ++column) {
            line += ' ';
            if (column < length) {
                insn[column] = g_romImage.ReadByte();
                line += FormatNumber(insn[column], 16, 2).str();
            } else {
                line += "  ";
            }
        }
        const int read = length < 4 ? length : 4;
        const bool cut = position + base + uint64_t(read) > size;
        SeekTemplate(mode);
        line += '\t';
        line += LookupMnemonic(insn[0]).str();
        line += ' ';
        line += FormatOperand(insn, mode).str();
        line += "\tM:";
        line += char('0' + m);
        line += " X:";
        line += char('0' + x);
        const uint8_t lineNotation = g_offsetMode;
        add({line, uint32_t(position), cut, lineNotation});

        switch (insn[0]) {
        case 0x08:
            stack[index++] = uint8_t((x << 1) | m);
            break;
        case 0x28:
            --index;
            x = (stack[index] >> 1) & 1;
            m = stack[index] & 1;
            break;
        case 0xC2:
            if (insn[1] & 0x20)
                m = 0;
            if (insn[1] & 0x10)
                x = 0;
            break;
        case 0xE2:
            if (insn[1] & 0x20)
                m = 1;
            if (insn[1] & 0x10)
                x = 1;
            break;
        default:
            if (EndsStraightLine(insn[0])) {
                add({"", uint32_t(position), false, g_offsetMode});
                readFlags(&defaultM, &defaultX);
                m = defaultM;
                x = defaultX;
            }
        }
        bytes += uint32_t(length);
        opcodes += 1;
        position += uint64_t(read);
        bool goOn = rangeMode == RANGE_END_OFFSET   ? uint32_t(position) - 1 < endValue
                    : rangeMode == RANGE_BYTE_COUNT ? bytes < endValue
                                                    : opcodes < endValue;
        if (!goOn || cut)
            break;
    }
    return out;
}

void CheckRun(const RecordingView& view, uint8_t notation, int rangeMode, const Changes& changes,
              int initialM, int initialX) {
    FUZZ_CHECK(g_isRunning == 0 && g_stopRequested == 0);
    bool cleared = false;
    for (const auto& call : view.calls)
        cleared |= call.kind == RecordingView::RESET_CONTENT;

    bool refused = false;
    std::vector<ReferenceLine> expected =
        ReferenceRun(view, notation, rangeMode, changes, initialM, initialX, &refused);
    if (refused) {
        // A refused range changes nothing on screen but the message line.
        FUZZ_CHECK(!cleared && view.lines.empty() && view.caption == "Start" &&
                   !view.message.empty());
        for (const auto& call : view.calls)
            FUZZ_CHECK(call.kind != RecordingView::SET_POS &&
                       call.kind != RecordingView::SET_CAPTION &&
                       call.kind != RecordingView::SET_TIME);
        return;
    }
    FUZZ_CHECK(cleared && view.caption == "Start" && view.timeText.size() == 6);
    std::vector<int> positions = view.Positions();
    FUZZ_CHECK(positions.size() >= 2 && positions.front() == 0 && positions.back() == 100);
    for (size_t i = 1; i + 1 < positions.size(); ++i)
        FUZZ_CHECK(positions[i] >= 0 && positions[i] <= 99);

    FUZZ_CHECK(view.lines.size() == expected.size());
    FUZZ_CHECK(view.lineOffsets.size() == view.lines.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& got = view.lines[i];
        const ReferenceLine& want = expected[i];
        FUZZ_CHECK(view.lineOffsets[i] == want.offset);
        if (!want.cut) {
            FUZZ_CHECK(got == want.text);
        } else {
            // Bytes beyond the image's end are not shown: the line agrees up
            // to the opcode, and its flags field still closes it.
            size_t head = want.notation <= OFFSET_LOROM ? 11 : 5;
            FUZZ_CHECK(got.compare(0, head, want.text, 0, head) == 0);
            FUZZ_CHECK(got.size() >= 8 &&
                       got.compare(got.size() - 8, 8, want.text, want.text.size() - 8, 8) == 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t settings = in.Byte();
    const uint8_t notationByte = in.Byte();
    const uint8_t rangeByte = in.Byte();
    const uint8_t more = in.Byte();
    RecordingView view;
    view.startText = in.Text(10);
    view.endText = in.Text(10);
    view.accIs8Bit = (settings >> 5) & 1;
    view.indexIs8Bit = (settings >> 6) & 1;
    if (settings & 0x80) {
        view.selection = in.Byte();
        view.topIndex = in.Byte();
    }
    // The combo boxes' selections: the four notations, and now and then an
    // index that names none (a list without a selection gives -1).
    view.offsetMode = notationByte < 0xF0 ? notationByte % 4 : int(notationByte) - 0xF0 + 3;
    if (notationByte == 0xFF)
        view.offsetMode = -1;
    view.rangeMode = rangeByte < 0xF0 ? rangeByte % 3 : int(rangeByte) - 0xF0 + 2;
    if (rangeByte == 0xFF)
        view.rangeMode = -1;

    const std::string* shipped = Files().shipped;
    std::string tables[4] = {shipped[0], shipped[1], shipped[2], shipped[3]};
    switch (settings & 3) {
    case 1: { // the shipped tables with a few bytes changed
        int changes = in.Byte() % 9;
        for (int c = 0; c < changes; ++c) {
            std::string& t = tables[in.Byte() % 4];
            size_t at = in.U16() % (t.size() + 1);
            uint8_t value = in.Byte();
            if (at < t.size())
                t[at] = char(value);
            else
                t.resize(t.size() - (value % 17 < t.size() ? value % 17 : 0)); // cut short
        }
        break;
    }
    case 2: // arbitrary tables
        for (std::string& t : tables)
            t = in.Bytes(in.U16() % 1600);
        break;
    default:
        break;
    }
    const uint16_t pad = in.U16();
    const uint16_t baseOverride = in.U16();
    Changes changes;
    const int notationChanges = (more & 0x40) ? in.Byte() % 5 : 0;
    for (int c = 0; c < notationChanges; ++c) {
        size_t line = 1 + in.U16() % 2048;
        changes.notationFrom[line] = in.Byte() % 5; // 4 names no notation
    }
    changes.flagsChange = more & 0x20;
    changes.flagBits = changes.flagsChange ? in.U32() : 0;
    std::string rom = in.Bytes(ROM_CAP);
    switch ((settings >> 2) & 3) {
    case 1:
        rom = (more & 1) ? std::string() : rom.substr(0, 1); // 0 bytes or 1 byte
        break;
    case 2: // a header in front of 32 KiB or more: the header skip applies
        rom = std::string(pad % 2048, '\xEA') + std::string(0x8000, '\xEA') + rom;
        rom.resize(0x8000 + pad % 2048 + (more & 0x7F));
        break;
    default:
        break;
    }

    int accepted = Files().dir.LoadAsCommand(tables, rom);
    if (!accepted && (settings & 0x10)) {
        // Refused tables never reach a run in the program; the run must stay
        // inside every buffer all the same.
        FUZZ_CHECK(g_romImage.Load() == 1);
    }
    if (settings & 0x10 && more & 0x80) {
        // A base anywhere, up to beyond the image's end: a header and
        // nothing else, or more header than file.
        g_romImage.SetBase(int32_t(baseOverride % (rom.size() + 4)));
    }

    const int initialM = view.accIs8Bit, initialX = view.indexIs8Bit;
    int flagReads = 0;
    view.onReadFlag = [&](RecordingView::Kind kind) {
        int value = changes.FlagAt(flagReads++, kind == RecordingView::GET_M ? initialM : initialX);
        (kind == RecordingView::GET_M ? view.accIs8Bit : view.indexIs8Bit) = value;
    };
    view.onAddString = [&](size_t index) {
        auto change = changes.notationFrom.find(index + 1);
        if (change != changes.notationFrom.end())
            g_offsetMode = change->second;
    };
    view.Install();
    g_stopRequested = 0;
    DisassemblyThread(&g_runBindings);
    view.onReadFlag = nullptr;
    view.onAddString = nullptr;
    CheckRun(view, uint8_t(view.offsetMode), view.rangeMode, changes, initialM, initialX);

    g_runBindings = RunBindings();
    g_offsetMode = OFFSET_DECIMAL;
    return 0;
}
