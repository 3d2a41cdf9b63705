// The rows of a traced listing and the source they give: on the ca65-built
// fixtures traced from their vectors (every table as .addr rows, every
// operand that names a traced ROM address by a label, no two rows of one
// repeated byte, and the source rebuilding the file whole and in ranges), on
// a mostly empty 4 MiB ROM, and on made traces for the names, the cheap
// locals, the fills and the texts.
#include "Ca65Harness.h"
#include "Flow.h"
#include "TableSet.h"
#include "TraceOutput.h"
#include "TraceRows.h"
#include "TraceScore.h"
#include "TracedRom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using ca65test::ScratchDir;

std::string Write(bool (*writer)(const TraceWriteInput&, Ca65Sink&), const TraceWriteInput& in) {
    ca65test::StringSink sink;
    EXPECT_TRUE(writer(in, sink));
    return sink.text_;
}

size_t Lines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

using Traced = TracedRom;

std::vector<uint8_t> Reassemble(const ScratchDir& dir, const Traced& t, TraceSpan span,
                                std::string* error) {
    return ca65test::Assemble(dir, Write(WriteTraceCa65, t.Input(span)),
                              TraceLd65Config(t.trace.map, t.rom, span), error);
}

// The rows' own promises: offsets never go down, each content row is found
// again by each of its offsets, its introducing rows come right before it,
// every label in the span has its LABEL row, and rendering the rows one by
// one in the text style gives the text writer's output.
void CheckRows(const Traced& t, TraceSpan span) {
    const TraceWriteInput in = t.Input(span, OFFSET_LOROM);
    const TraceRows rows = BuildTraceRows(in);
    ASSERT_GT(rows.Size(), 0u);
    for (size_t i = 1; i < rows.Size(); ++i)
        ASSERT_LE(rows[i - 1].offset, rows[i].offset) << i;
    int64_t covered = std::max<int64_t>(span.start, -t.rom.base);
    for (size_t i = 0; i < rows.Size(); ++i) {
        const TraceRow& row = rows[i];
        if (row.length == 0)
            continue;
        ASSERT_EQ(row.offset, covered) << "row " << i << " leaves a gap or overlaps";
        covered += row.length;
        for (uint32_t k = 0; k < row.length; k += std::max<uint32_t>(1, row.length / 4))
            ASSERT_EQ(rows.RowOf(int64_t(row.offset) + k), i);
        const size_t first = rows.FirstRowOf(row.offset);
        ASSERT_LE(first, i);
        for (size_t j = first; j < i; ++j)
            ASSERT_EQ(rows[j].length, 0u);
        ASSERT_TRUE(first == 0 || rows[first - 1].length > 0 ||
                    rows[first - 1].offset < row.offset);
    }
    EXPECT_EQ(covered, std::min<int64_t>(span.end, int64_t(t.rom.End())));
    EXPECT_EQ(rows.RowOf(span.end), rows.Size());
    for (size_t l = 0; l < t.labels.All().size(); ++l) {
        const int64_t at = t.labels.All()[l].offset;
        if (at >= span.start && at < span.end) {
            ASSERT_NE(rows.LabelRow(l), NO_INDEX) << t.labels.All()[l].name;
            EXPECT_EQ(rows[rows.LabelRow(l)].kind, TraceRowKind::LABEL);
        }
    }
    TraceRowRenderer renderer(in, rows, TraceRowStyle::TEXT);
    std::string joined;
    for (size_t i = 0; i < rows.Size(); ++i)
        joined += renderer.Render(i);
    EXPECT_EQ(joined, Write(WriteTraceText, in));
}

class TraceRowsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadShippedTables()); }
    ScratchDir dir;
};

// The fixtures, from their vectors: the promises of the rows, and the
// source read as a person would: tables, labelled operands, no runs of one
// byte over several rows; whole and in a range it rebuilds the file.
TEST_F(TraceRowsTest, FixturesReadAsSourceAndRebuild) {
    for (const TraceFixture& fixture : TRACE_FIXTURES) {
        SCOPED_TRACE(fixture.name);
        LoadedFixture f;
        ASSERT_TRUE(LoadTraceFixture(ZOVA_TRACE_FIXTURE_DIR, fixture, &f)) << f.error;
        Traced t;
        t.tables.Load();
        t.rom = f.Rom();
        TraceOptions options;
        options.map = fixture.map;
        t.trace = Trace(t.tables, t.rom, options);
        t.labels.Build(t.trace, uint32_t(t.rom.End()), {});
        ASSERT_FALSE(t.trace.tables.empty());
        CheckRows(t, t.Whole());

        const TraceRows rows = BuildTraceRows(t.Input(t.Whole()));
        // No two content rows in a row of one and the same repeated byte,
        // but where a bank starts (each bank is written on its own).
        const uint8_t* bytes = t.rom.buffer + t.rom.base;
        auto oneByte = [&](const TraceRow& r) {
            if (r.offset < 0 || (r.kind != TraceRowKind::DATA && r.kind != TraceRowKind::FILL))
                return -1;
            for (uint32_t k = 1; k < r.length; ++k)
                if (bytes[r.offset + k] != bytes[r.offset])
                    return -1;
            return int(bytes[r.offset]);
        };
        int last = -1;
        for (const TraceRow& r : rows.All()) {
            if (r.length == 0)
                continue;
            const int one = oneByte(r);
            const bool bankStart = (RomOffsetToBus(fixture.map, uint32_t(r.offset)) & 0x7FFFu) == 0;
            EXPECT_FALSE(one >= 0 && one == last && r.length > 1 && !bankStart)
                << "two rows of $" << std::hex << one << " at " << r.offset;
            last = one;
        }
        // Every table the trace followed as entry rows, each by a label.
        const std::string text = Write(WriteTraceText, t.Input(t.Whole()));
        for (size_t i = 0; i < t.trace.tables.size(); ++i) {
            const TraceTable& table = t.trace.tables[i];
            for (uint32_t e = 0; e < table.count; ++e) {
                const size_t row = rows.RowOf(table.offset + e * table.entrySize);
                ASSERT_LT(row, rows.Size());
                EXPECT_EQ(rows[row].kind, TraceRowKind::TABLE_ENTRY) << table.offset;
                // By a label: a long entry into a mirror adds the mirror's
                // difference to it (label+$800000), never a bare value.
                const std::string entry =
                    TraceRowRenderer(t.Input(t.Whole()), rows, TraceRowStyle::CA65).Render(row);
                const size_t operand = entry.find("addr ");
                ASSERT_NE(operand, std::string::npos) << entry;
                const size_t dollar = entry.find('$', operand);
                EXPECT_TRUE(dollar == std::string::npos ||
                            (table.entrySize == 3 && entry.compare(dollar - 1, 2, "+$") == 0 &&
                             dollar > operand + 6))
                    << "an entry by its value at " << table.offset << ": " << entry;
            }
        }
        // Every operand that names a traced ROM address, by a label.
        for (const TraceRef& ref : t.trace.refs) {
            // A jump through a pointer names the pointer, not where it goes.
            const TargetKind direct = FlowOf(bytes[ref.from]).target;
            // A block move's operands are banks: its source and destination
            // are labelled, its operands stay numbers.
            if (FlowOf(bytes[ref.from]).data == DATA_BLOCK)
                continue;
            const bool code = ref.kind == TraceRef::CALL || ref.kind == TraceRef::JUMP ||
                              ref.kind == TraceRef::BRANCH;
            if (code && direct != TARGET_RELATIVE8 && direct != TARGET_RELATIVE16 &&
                direct != TARGET_ABSOLUTE && direct != TARGET_LONG)
                continue;
            if (ref.to == 0xFFFFFFFFu || ref.kind == TraceRef::TABLE_ENTRY ||
                (code ? t.trace.Kind(ref.to) != TRACE_OPCODE : !NamesDataByLabel(t.trace, ref)))
                continue;
            const size_t row = rows.RowOf(ref.from);
            ASSERT_LT(row, rows.Size());
            if (rows[row].kind != TraceRowKind::INSTRUCTION)
                continue; // an instruction the trace holds but that is no whole one here
            EXPECT_NE(rows[row].index, NO_INDEX) << "an operand without its label at " << ref.from;
        }
        if (!ca65test::HaveCc65())
            continue;
        std::string error;
        EXPECT_TRUE(Reassemble(dir, t, t.Whole(), &error) == f.file) << error;
        const int64_t from = int64_t(t.rom.End() / 3) + 1, to = from + 0x5123;
        const std::vector<uint8_t> part = Reassemble(dir, t, {from, to}, &error);
        EXPECT_TRUE(part == std::vector<uint8_t>(f.file.begin() + t.rom.base + from,
                                                 f.file.begin() + t.rom.base + to))
            << error;
    }
}

// A 4 MiB LoROM of erased bytes with a little code and a header: a few
// dozen lines, not a quarter of a million, and the same file back.
TEST_F(TraceRowsTest, MostlyEmptyRomIsShortSource) {
    std::vector<uint8_t> file(0x400000, 0xFF);
    const uint8_t code[] = {
        0x78, 0x18, 0xFB,       // SEI, CLC, XCE
        0xAD, 0x00, 0x90,       // LDA $9000
        0x20, 0x0D, 0x80,       // JSR $800D
        0x80, 0xF5,             // BRA $8000
        0x00, 0x00,             // (data)
        0xBF, 0x02, 0x90, 0x00, // LDA $009002,X
        0x60,                   // RTS
    };
    std::memcpy(file.data(), code, sizeof code);
    std::memcpy(file.data() + 0x1000, "HELLO, WORLD\0", 13);
    // A text as long as a row takes of quotes between letters: each quote
    // closes the quoted run and stands as a number, the longest line a text
    // row can give.
    for (size_t i = 0; i < TEXT_MAX; ++i)
        file[0x1100 + i] = i % 2 ? '"' : 'a';
    file[0x1100 + TEXT_MAX] = 0;
    std::memset(file.data() + 0x7FC0, ' ', 21);
    file[0x7FD5] = 0x20;
    file[0x7FFC] = 0x00;
    file[0x7FFD] = 0x80;
    Traced t;
    t.tables.Load();
    t.rom = {file.data(), file.size(), 0};
    t.trace.map = ROM_MAP_LOROM;
    // From RESET, so that the data bank is known (0) for LDA $9000.
    TraceOptions options;
    options.entries.push_back({0x008000, {1, 1}, VECTOR_NONE, "Start"});
    t.trace = Trace(t.tables, t.rom, options);
    t.labels.Build(t.trace, uint32_t(file.size()), {});
    const std::string source = Write(WriteTraceCa65, t.Input(t.Whole()));
    EXPECT_LT(Lines(source), 1000u);
    EXPECT_NE(source.find("        LDA a:.loword(dat_009000)"), std::string::npos) << source;
    EXPECT_NE(source.find("        LDA f:dat_009000+2,X"), std::string::npos);
    EXPECT_NE(source.find(".byte \"HELLO, WORLD\",$00"), std::string::npos);
    std::string quotes = ".byte ";
    for (size_t i = 0; i < TEXT_MAX / 2; ++i)
        quotes += "\"a\",$22,";
    EXPECT_NE(source.find(quotes + "$00"), std::string::npos);
    CheckRows(t, t.Whole());
    EXPECT_NE(source.find(".res 32768, $FF"), std::string::npos);
    const std::string text = Write(WriteTraceText, t.Input(t.Whole(), OFFSET_LOROM));
    EXPECT_LT(Lines(text), 1000u);
    EXPECT_NE(text.find("01/8000: .res 32768, $FF\n"), std::string::npos) << text.substr(0, 2000);
    if (!ca65test::HaveCc65())
        return;
    std::string error;
    EXPECT_TRUE(Reassemble(dir, t, t.Whole(), &error) == file) << error;
}

} // namespace
