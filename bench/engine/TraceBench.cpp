// The trace over the 4 MiB ROM of seeded random bytes beside a linear walk
// of the same image through the same decode: from 16384 entries spread over
// the image (paths of random code end soon, so many starts keep it busy),
// and from a code/data log that calls every byte code, which seeds every
// instruction start of a linear reading (over the first 1, 2 and 4 MiB).
// Last, 4 MiB of densely nested calls. Items are instructions found.
#include "BenchRom.h"
#include "BenchTables.h"
#include "Decoder.h"
#include "Trace.h"

#include <benchmark/benchmark.h>

namespace {

struct TraceBench {
    std::vector<uint8_t> rom;
    const DecoderTables& tables;
    // The first `size` bytes.
    RomBytes Bytes(size_t size = BENCH_ROM_SIZE) const { return {rom.data(), size, 0}; }
};

TraceBench* Bench(benchmark::State& state) {
    const DecoderTables* tables = BenchTables(state);
    if (!tables)
        return nullptr;
    static TraceBench bench{BenchRom(), *tables};
    return &bench;
}

// Every instruction from offset 0 to the end, widths followed as a linear
// listing follows them.
void BM_LinearDecode(benchmark::State& state) {
    TraceBench* b = Bench(state);
    if (!b)
        return;
    const RomBytes rom = b->Bytes();
    uint64_t instructions = 0;
    for (auto _ : state) {
        FlagTracker flags;
        flags.Reset(1, 1);
        DecodedInstruction insn;
        for (uint64_t at = 0; Decode(b->tables, rom, at, flags.M(), flags.X(), &insn);
             at = insn.Next()) {
            if (flags.Apply(insn.bytes[0], insn.bytes[1]))
                flags.SetFlags(1, 1);
            ++instructions;
        }
        benchmark::DoNotOptimize(instructions);
    }
    state.SetItemsProcessed(int64_t(instructions));
}

void RunTrace(benchmark::State& state, const TraceOptions& options, size_t size = BENCH_ROM_SIZE) {
    TraceBench* b = Bench(state);
    if (!b)
        return;
    uint64_t instructions = 0;
    size_t refs = 0;
    for (auto _ : state) {
        const TraceResult result = Trace(b->tables, b->Bytes(size), options);
        instructions += result.instructions;
        refs = result.refs.size();
        benchmark::DoNotOptimize(result.bytes.data());
    }
    state.SetItemsProcessed(int64_t(instructions));
    // What the result keeps besides its byte kinds: references, per ROM byte.
    state.counters["ref_bytes_per_rom_byte"] = double(refs * sizeof(TraceRef)) / double(size);
}

void BM_TraceFromEntries(benchmark::State& state) {
    TraceOptions options;
    for (uint32_t offset = 0; offset < BENCH_ROM_SIZE; offset += 256)
        options.entries.push_back({RomOffsetToBus(ROM_MAP_LOROM, offset), {}, VECTOR_NONE, {}});
    RunTrace(state, options);
}

// The first 1, 2 and 4 MiB: the cost grows with the size, no faster.
void BM_TraceFromLogOfAllCode(benchmark::State& state) {
    const size_t size = size_t(state.range(0)) << 20;
    TraceOptions options;
    options.useVectors = false;
    options.log.assign(size, LOG_CODE | LOG_MEMORY_8 | LOG_INDEX_8);
    RunTrace(state, options, size);
}

// The worst case for the routine summaries: 4 MiB of routines 16 bytes
// apart, each calling the next two (rep #$30, jsl, jsl, sep #$30, rtl), so
// that calls nest 256 Ki deep and every routine has two callers whose code
// waits for its return.
std::vector<uint8_t> NestedCalls() {
    std::vector<uint8_t> rom(BENCH_ROM_SIZE, 0xFF);
    const uint32_t routines = uint32_t(BENCH_ROM_SIZE / 16);
    for (uint32_t k = 0; k < routines; ++k) {
        uint8_t* at = &rom[size_t(k) * 16];
        auto call = [&](uint8_t* to, uint32_t callee) {
            const uint32_t bus =
                callee < routines ? RomOffsetToBus(ROM_MAP_LOROM, callee * 16) : 0x008000u;
            to[0] = 0x22;
            to[1] = uint8_t(bus);
            to[2] = uint8_t(bus >> 8);
            to[3] = uint8_t(bus >> 16);
        };
        at[0] = 0xC2;
        at[1] = 0x30;
        call(at + 2, k + 1);
        call(at + 6, k + 2);
        at[10] = 0xE2;
        at[11] = 0x30;
        at[12] = 0x6B;
    }
    return rom;
}

void BM_TraceNestedCalls(benchmark::State& state) {
    TraceBench* b = Bench(state);
    if (!b)
        return;
    static const std::vector<uint8_t> rom = NestedCalls();
    TraceOptions options;
    options.useVectors = false;
    options.entries.push_back({0x008000, {1, 1}, VECTOR_NONE, {}});
    uint64_t instructions = 0;
    for (auto _ : state) {
        const TraceResult result = Trace(b->tables, {rom.data(), rom.size(), 0}, options);
        instructions += result.instructions;
        benchmark::DoNotOptimize(result.bytes.data());
    }
    state.SetItemsProcessed(int64_t(instructions));
}

} // namespace

BENCHMARK(BM_TraceNestedCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceFromEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceFromLogOfAllCode)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
