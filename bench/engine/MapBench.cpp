// An ExHiROM image of seeded random bytes listed and traced over its first
// 2, 4 and 8 MiB: the cost grows with the size, no faster, whatever side of
// the 4 MiB line the bytes stand on. Listed as zova-dis lists it under
// --notation exhirom (each line's offset the map's bus address) into
// /dev/null; traced from entries spread over the image. Items are bytes.
#include "BenchTables.h"
#include "MemoryMap.h"
#include "Trace.h"

#if ZOVA_BENCH_CONSOLE
#include "ConsoleView.h"
#include "Walk.h"
#endif

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MAP_BENCH_SIZE = size_t(8) << 20;

struct MapBench {
    std::vector<uint8_t> rom;
    const DecoderTables& tables;
};

std::vector<uint8_t> MapBenchRom() {
    std::mt19937 random(8);
    std::vector<uint8_t> rom(MAP_BENCH_SIZE);
    for (uint8_t& byte : rom)
        byte = uint8_t(random());
    return rom;
}

MapBench* Bench(benchmark::State& state) {
    const DecoderTables* tables = BenchTables(state);
    if (!tables)
        return nullptr;
    static MapBench bench{MapBenchRom(), *tables};
    return &bench;
}

// The trace from an entry every 256 bytes of the first `size` bytes, named
// by their ExHiROM bus addresses ($C0-$FF, then $40-$7D and $3E/$3F).
void BM_TraceExHiRom(benchmark::State& state) {
    MapBench* b = Bench(state);
    if (!b)
        return;
    const size_t size = size_t(state.range(0)) << 20;
    TraceOptions options;
    options.map = ROM_MAP_EXHIROM;
    options.useVectors = false;
    for (uint32_t offset = 0; offset < size; offset += 256)
        if (uint32_t bus = RomOffsetToBus(ROM_MAP_EXHIROM, offset); bus != 0xFFFFFFFFu)
            options.entries.push_back({bus, {}, VECTOR_NONE, {}});
    for (auto _ : state) {
        const TraceResult result = Trace(b->tables, {b->rom.data(), size, 0}, options);
        benchmark::DoNotOptimize(result.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

#if ZOVA_BENCH_CONSOLE
void BM_ListExHiRom(benchmark::State& state) {
    MapBench* b = Bench(state);
    if (!b)
        return;
    const size_t size = size_t(state.range(0)) << 20;
    const int fd = ::open("/dev/null", O_WRONLY);
    DisOptions options;
    options.notation = NOTATION_EXHIROM;
    ResolvedRange range;
    range.mode = RANGE_END_OFFSET;
    range.end = int64_t(size) - 1;
    const RomBytes rom = {b->rom.data(), size, 0};
    auto renderer = std::make_unique<const ListingRenderer>();
    for (auto _ : state) {
        ConsoleView view(options, fd, -1, size_t(1) << 18, renderer.get());
        WalkLinear(renderer->Tables(), rom, range, 0, 0, view);
        view.Flush();
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_ListExHiRom)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK(BM_TraceExHiRom)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
