// The ca65 source writer over a whole 4 MiB ROM of seeded random bytes, with
// the shipped tables: once into a sink that only counts, once through stdio
// into /dev/null.
#include "BenchRom.h"
#include "Ca65Writer.h"
#include "FormatTables.h"
#include "Notation.h"
#include "ProgramDir.h"
#include "Run.h"
#include "SinkBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each benchmark calls this first. The static flag is set only on success, so later calls return
// at once while a failed load is tried again.
bool LoadRandomRom() {
    static bool loaded = false;
    if (loaded)
        return true;
    const std::vector<uint8_t> rom = BenchRom();
    // The process id keeps two runs at the same time from writing to one file.
    std::string path = "/tmp/zova-bench-asm-" + std::to_string(getpid()) + ".sfc";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool written = std::fwrite(rom.data(), 1, rom.size(), f) == rom.size();
    // Closing flushes stdio's buffer, so the loader below finds the whole file.
    std::fclose(f);
    g_romImage.SetPath(path.c_str());
    // A short write skips the load and leaves the flag false.
    loaded = written && LoadRomAndFormatFiles(GetProgramDirectory()) == 1;
    std::remove(path.c_str());
    return loaded;
}

// Borrows the FILE: whoever opened it must keep it open while the sink is used, and close it.
class FileSink : public Ca65Sink {
public:
    explicit FileSink(FILE* f) : m_file(f) {}
    bool Write(const char* text, size_t length) override {
        return std::fwrite(text, 1, length, m_file) == length;
    }

private:
    FILE* m_file;
};

Ca65Range WholeImage() {
    Ca65Range range;
    range.rangeMode = RANGE_END_OFFSET;
    // The offset of the last byte, not the size: 4194304 - 1 = 4194303.
    range.end = uint32_t(BENCH_ROM_SIZE - 1);
    range.m = 1;
    range.x = 1;
    range.notation = OFFSET_LOROM;
    return range;
}

void BM_Ca65WholeRomIntoMemory(benchmark::State& state) {
    if (!LoadRandomRom()) {
        state.SkipWithError("the ROM or the tables did not load");
        return;
    }
    Ca65Stats stats;
    uint64_t text = 0;
    for (auto _ : state) {
        // A new sink each pass, so the byte count covers one pass and not the sum of all.
        CountingSink sink;
        WriteCa65Source(WholeImage(), sink, &stats);
        text = sink.bytes;
        benchmark::DoNotOptimize(text);
    }
    state.counters["instructions"] = double(stats.instructions);
    state.counters["text_MiB"] = double(text) / (1 << 20);
    // Instructions of one pass times the passes; kIsRate then divides by the measured time.
    state.counters["insn_per_s"] = benchmark::Counter(
        double(stats.instructions) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ca65WholeRomIntoMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Ca65WholeRomToDevNull(benchmark::State& state) {
    if (!LoadRandomRom()) {
        state.SkipWithError("the ROM or the tables did not load");
        return;
    }
    FILE* devNull = std::fopen("/dev/null", "wb");
    if (!devNull) {
        state.SkipWithError("/dev/null cannot be opened");
        return;
    }
    Ca65Stats stats;
    for (auto _ : state) {
        FileSink sink(devNull);
        WriteCa65Source(WholeImage(), sink, &stats);
        // Flushed inside the timed loop, so each pass pays for the bytes it left in stdio's
        // buffer.
        std::fflush(devNull);
    }
    std::fclose(devNull);
    state.counters["instructions"] = double(stats.instructions);
}
BENCHMARK(BM_Ca65WholeRomToDevNull)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
