// The trace's writers over a whole 4 MiB ROM, beside the linear ca65
// writer of bench_ca65.cpp on the same bytes: the text, the ca65 source and
// the map of a trace that marks every byte as code (the most lines any
// trace gives), and the tracer itself from an entry at every bank's start.
#include "BenchRom.h"
#include "FormatTables.h"
#include "MemoryMap.h"
#include "ProgramDir.h"
#include "SinkBuffer.h"
#include "Trace.h"
#include "TraceOutput.h"
#include "TraceRows.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct TracedRom {
    std::vector<uint8_t> bytes = BenchRom();
    RomBytes rom{bytes.data(), bytes.size(), 0};
    std::unique_ptr<DecoderTables> tables = std::make_unique<DecoderTables>();
    TraceResult trace;
    TraceLabels labels;
    bool ok = false;

    TracedRom() {
        if (!LoadFormatFiles(GetProgramDirectory()))
            return;
        tables->Load();
        // Every byte code, read one instruction after another with 8-bit
        // widths; every 16th instruction a jump target.
        trace.map = ROM_MAP_LOROM;
        trace.bytes.assign(bytes.size(), TRACE_DATA);
        DecodedInstruction insn;
        uint32_t count = 0;
        for (uint32_t at = 0; at < bytes.size() && Decode(*tables, rom, at, 1, 1, &insn);) {
            if (insn.IsCut())
                break;
            trace.bytes[at] = uint8_t(TRACE_OPCODE | TRACE_M8 | TRACE_X8 |
                                      (count++ % 16 == 0 ? TRACE_JUMP_TARGET : 0));
            for (int i = 1; i < insn.read; ++i)
                trace.bytes[at + uint32_t(i)] = TRACE_OPERAND;
            at += uint32_t(insn.read);
        }
        labels.Build(trace, uint32_t(bytes.size()), {});
        ok = true;
    }
    TraceWriteInput Input() const {
        TraceWriteInput in;
        in.tables = tables.get();
        in.rom = rom;
        in.trace = &trace;
        in.labels = &labels;
        in.span = {0, int64_t(bytes.size())};
        in.notation = OFFSET_LOROM;
        return in;
    }
};

const TracedRom& Rom() {
    static TracedRom rom;
    return rom;
}

void Write(benchmark::State& state, bool (*writer)(const TraceWriteInput&, Ca65Sink&)) {
    const TracedRom& rom = Rom();
    if (!rom.ok) {
        state.SkipWithError("the tables did not load");
        return;
    }
    uint64_t text = 0;
    for (auto _ : state) {
        CountingSink sink;
        writer(rom.Input(), sink);
        text = sink.bytes;
        benchmark::DoNotOptimize(text);
    }
    state.counters["text_MiB"] = double(text) / (1 << 20);
    state.counters["labels"] = double(rom.labels.All().size());
}

void BM_TraceTextWholeRom(benchmark::State& state) {
    Write(state, WriteTraceText);
}
BENCHMARK(BM_TraceTextWholeRom)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TraceCa65WholeRom(benchmark::State& state) {
    Write(state, WriteTraceCa65);
}
BENCHMARK(BM_TraceCa65WholeRom)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TraceMapWholeRom(benchmark::State& state) {
    Write(state, WriteTraceMap);
}
BENCHMARK(BM_TraceMapWholeRom)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TraceLabelsWholeRom(benchmark::State& state) {
    const TracedRom& rom = Rom();
    if (!rom.ok) {
        state.SkipWithError("the tables did not load");
        return;
    }
    for (auto _ : state) {
        TraceLabels labels;
        labels.Build(rom.trace, uint32_t(rom.bytes.size()), {});
        benchmark::DoNotOptimize(labels.All().data());
    }
}
BENCHMARK(BM_TraceLabelsWholeRom)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// 32768 given labels of one name: each gets its own number, in time linear
// in their count.
void BM_TraceLabelsOneName(benchmark::State& state) {
    const TracedRom& rom = Rom();
    if (!rom.ok) {
        state.SkipWithError("the tables did not load");
        return;
    }
    std::vector<TraceLabel> given;
    for (uint32_t i = 0; i < 32768; ++i)
        given.push_back({i * 64, "same"});
    for (auto _ : state) {
        TraceLabels labels;
        labels.Build(rom.trace, uint32_t(rom.bytes.size()), given);
        benchmark::DoNotOptimize(labels.All().data());
    }
}
BENCHMARK(BM_TraceLabelsOneName)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The rows of the whole ROM, built alone.
void BM_TraceRowsWholeRom(benchmark::State& state) {
    const TracedRom& rom = Rom();
    if (!rom.ok) {
        state.SkipWithError("the tables did not load");
        return;
    }
    size_t count = 0;
    for (auto _ : state) {
        const TraceRows rows = BuildTraceRows(rom.Input());
        count = rows.Size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["rows"] = double(count);
}
BENCHMARK(BM_TraceRowsWholeRom)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The tracer over the random ROM from the first byte of each LoROM bank.
void BM_TraceFromEveryBank(benchmark::State& state) {
    const TracedRom& rom = Rom();
    if (!rom.ok) {
        state.SkipWithError("the tables did not load");
        return;
    }
    TraceOptions options;
    options.map = ROM_MAP_LOROM;
    options.useVectors = false;
    for (uint32_t bank = 0; bank < 0x7E; ++bank)
        options.entries.push_back({bank << 16 | 0x8000, {1, 1}, VECTOR_NONE, ""});
    uint32_t instructions = 0;
    for (auto _ : state) {
        TraceResult result = Trace(*rom.tables, rom.rom, options);
        instructions = result.instructions;
        benchmark::DoNotOptimize(instructions);
    }
    state.counters["instructions"] = double(instructions);
}
BENCHMARK(BM_TraceFromEveryBank)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
