// Patches for a pair of 4 MiB ROMs: the benchmark ROM with its last MiB as
// zero padding, and a copy with 3000 scattered edits of one to four bytes
// and a 4 KiB block moved. Creating the BPS patch (suffix array over both
// ROMs included) should take well under a second, applying it under 100 ms.
#include "BenchRom.h"
#include "RomPatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

struct Pair {
    Bytes clean;
    Bytes modified;
};

const Pair& RomPair() {
    static const Pair pair = [] {
        Pair p;
        p.clean = BenchRom();
        std::fill(p.clean.end() - (1 << 20), p.clean.end(), 0);
        p.modified = p.clean;
        std::mt19937 random(15);
        for (int i = 0; i < 3000; ++i) {
            size_t at = random() % (p.modified.size() - 4);
            for (size_t k = 0, n = 1 + random() % 4; k < n; ++k)
                p.modified[at + k] = uint8_t(random());
        }
        std::copy_n(p.clean.begin() + 0x10000, 0x1000, p.modified.begin() + 0x200000);
        return p;
    }();
    return pair;
}

// The time to create a patch of `format` from the pair of ROMs.
void Create(benchmark::State& state, PatchFormat format) {
    const Pair& p = RomPair();
    Bytes patch;
    for (auto _ : state) {
        std::string error;
        bool ok = CreatePatchFromRoms(format, p.clean, p.modified, "", &patch, nullptr, &error);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["patch_bytes"] = double(patch.size());
}

// The time to apply a patch of `format` to the clean ROM.
void Apply(benchmark::State& state, PatchFormat format) {
    const Pair& p = RomPair();
    Bytes patch;
    std::string error;
    CreatePatchFromRoms(format, p.clean, p.modified, "", &patch, nullptr, &error);
    Bytes out;
    for (auto _ : state) {
        bool ok = ApplyPatchToRom(patch, p.clean, &out, nullptr, &error);
        benchmark::DoNotOptimize(ok);
    }
    if (out != p.modified)
        state.SkipWithError("the applied patch does not give the modified ROM");
}

void BM_CreateBps(benchmark::State& state) {
    Create(state, PatchFormat::Bps);
}

void BM_ApplyBps(benchmark::State& state) {
    Apply(state, PatchFormat::Bps);
}

void BM_CreateIps(benchmark::State& state) {
    Create(state, PatchFormat::Ips);
}

void BM_ApplyIps(benchmark::State& state) {
    Apply(state, PatchFormat::Ips);
}

} // namespace

BENCHMARK(BM_CreateBps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyBps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateIps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyIps)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
