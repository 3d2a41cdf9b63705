// How long one refill of the 256 opcode previews takes: every keystroke in a
// byte field of the "Make changes" dialog does one. Run from bin/, beside
// the generated table files.
#include "FormatTables.h"
#include "Notation.h"
#include "OpcodePreview.h"
#include "ProgramDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void BM_FillOpcodePreviews(benchmark::State& state) {
    if (!LoadFormatFiles(GetProgramDirectory())) {
        state.SkipWithError("the table files are not beside the program");
        return;
    }
    g_offsetMode = uint8_t(state.range(0));
    PreviewInput input;
    input.bytes[0] = 0xA9;
    input.bytes[1] = 0x05;
    input.bytes[2] = 0x00;
    input.bytes[3] = 0x5C;
    input.offset = 0x8000;
    input.accIs8Bit = 0;
    input.indexIs8Bit = 1;
    input.notation = g_offsetMode.load();
    CString items[OPCODE_COUNT];
    for (auto _ : state) {
        FillOpcodePreviews(input, items);
        benchmark::DoNotOptimize(items);
        input.bytes[1]++; // a new byte typed each time
    }
    state.SetItemsProcessed(state.iterations() * OPCODE_COUNT);
}
BENCHMARK(BM_FillOpcodePreviews)->Arg(OFFSET_HEX)->Arg(OFFSET_LOROM)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
