// The shipped format tables as the benchmarks decode with them: read once
// for all the benchmarks of a program.
#pragma once

#include "Decoder.h"
#include "TableSet.h"

#include <benchmark/benchmark.h>

// The tables, or null (the benchmark skipped with an error) where they do
// not load.
inline const DecoderTables* BenchTables(benchmark::State& state) {
    static const DecoderTables* tables = []() -> const DecoderTables* {
        if (!LoadShippedTables())
            return nullptr;
        auto* t = new DecoderTables;
        t->Load();
        return t;
    }();
    if (!tables)
        state.SkipWithError("cannot load the shipped tables");
    return tables;
}
