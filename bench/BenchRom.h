// The ROM of the run and ca65 benchmarks (and of zova-dis-wall.sh, through
// zova_engine_bench --write-rom): 4 MiB of seeded random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

constexpr size_t BENCH_ROM_SIZE = size_t(4) << 20;

inline std::vector<uint8_t> BenchRom() {
    std::mt19937 random(20261222);
    std::vector<uint8_t> rom(BENCH_ROM_SIZE);
    for (uint8_t& b : rom)
        b = uint8_t(random());
    return rom;
}
