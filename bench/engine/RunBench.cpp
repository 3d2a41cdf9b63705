// The run over a whole 4 MiB ROM of seeded random bytes with the shipped
// tables, into these views: one that drops every line, the line store of the
// window's listing (into the same store again, and into a fresh one), and
// the console view of zova-dis writing to /dev/null. Items are instructions
// listed.
#include "BenchRom.h"
#include "LineStore.h"
#include "Run.h"
#include "TableSet.h"

#if ZOVA_BENCH_CONSOLE
#include "ConsoleView.h"
#include "Walk.h"
#endif

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Settings of a whole-range run: decimal, start 0, end at the last byte.
class SettingsView {
public:
    SettingsView() {
        m_offsetCombo.value = 0;
        m_rangeCombo.value = RANGE_END_OFFSET;
        m_end.value = std::to_string(BENCH_ROM_SIZE - 1);
        m_start.value = "0";
    }
    RunBindings Bindings(RunListBox* listing) {
        return RunBindings::Of(*listing, m_progress, m_offsetCombo, m_rangeCombo, m_flag, m_flag,
                               m_end, m_start, m_text, m_text);
    }

private:
    struct Progress : RunProgressBar {
        int position = 0;
        void SetPos(int p) override { position = p; }
    };
    struct Combo : RunComboBox {
        int value = 0;
        int GetCurSel() override { return value; }
    };
    struct Flag : RunIntSetting {
        int Get() override { return 0; }
    };
    struct Text : RunTextSetting {
        std::string value;
        CString Get() override { return CString(value); }
    };
    struct Control : RunTextControl {
        void SetWindowText(const char*) override {}
    };
    Progress m_progress;
    Combo m_offsetCombo, m_rangeCombo;
    Flag m_flag;
    Text m_end, m_start;
    Control m_text;
};

struct ListBase : RunListBox {
    int GetCurSel() override { return -1; }
    int GetTopIndex() override { return 0; }
    void SetTopIndex(int) override {}
    void SetCurSel(int) override {}
};

struct DropList : ListBase {
    uint64_t lines = 0; // instruction lines, separators left out
    void ResetContent() override { lines = 0; }
    void AddString(const char*, int length, uint32_t) override { lines += length > 0; }
};

// Every line kept as the window keeps it: in a LineStore, instruction lines
// as codes with the run's renderer, separators as empty rows.
struct StoreList : ListBase {
    LineStore* store = nullptr;
    void ResetContent() override { store->Clear(); }
    void AddString(const char* text, int length, uint32_t offset) override {
        store->Append(text, length, offset);
    }
    bool KeepsCodes() override { return true; }
    void SetRenderer(std::shared_ptr<const LineRenderer> renderer) override {
        store->SetRenderer(std::move(renderer));
    }
    void AddCode(const LineCode& code) override { store->AppendCode(code); }
    uint64_t Instructions() const {
        uint64_t instructions = 0;
        store->ForEachText(0, store->Count(),
                           [&](const char*, int length) { instructions += length > 0; });
        return instructions;
    }
};

bool g_loaded = false;

void LoadOnce(benchmark::State& state) {
    if (g_loaded)
        return;
    static ScratchDir dir;
    if (!LoadShippedTables() || !LoadRom(dir.Path(), BenchRom())) {
        state.SkipWithError("cannot load the shipped tables or the ROM");
        return;
    }
    g_loaded = true;
}

template <class List>
void RunInto(benchmark::State& state, List& list, uint64_t (*count)(const List&)) {
    LoadOnce(state);
    if (!g_loaded)
        return;
    SettingsView settings;
    g_runBindings = settings.Bindings(&list);
    for (auto _ : state)
        DisassemblyThread(&g_runBindings);
    const uint64_t lines = count(list); // of the last run
    g_runBindings = RunBindings();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines));
    state.counters["instructions"] = double(lines);
}

void BM_RunDropLines(benchmark::State& state) {
    DropList list;
    RunInto<DropList>(state, list, [](const DropList& l) { return l.lines; });
}

// Into one store, run after run: the memory of the listing it replaces is
// used again, as when Start is pressed again in the window.
void BM_RunIntoLineStoreAgain(benchmark::State& state) {
    LineStore store;
    StoreList list;
    list.store = &store;
    RunInto<StoreList>(state, list, [](const StoreList& l) { return l.Instructions(); });
    state.counters["store_mb"] = double(store.MemoryUse()) / (1024.0 * 1024.0);
}

// Into a new store each time, whose memory the run touches for the first
// time, as the first run of a window does.
void BM_RunIntoFreshLineStore(benchmark::State& state) {
    LoadOnce(state);
    if (!g_loaded)
        return;
    SettingsView settings;
    uint64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<LineStore>();
        StoreList list;
        list.store = store.get();
        g_runBindings = settings.Bindings(&list);
        state.ResumeTiming();
        DisassemblyThread(&g_runBindings);
        state.PauseTiming();
        lines = list.Instructions();
        store.reset();
        state.ResumeTiming();
    }
    g_runBindings = RunBindings();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines));
    state.counters["instructions"] = double(lines);
}

#if ZOVA_BENCH_CONSOLE
uint64_t CountInstructions() {
    DropList list;
    SettingsView settings;
    g_runBindings = settings.Bindings(&list);
    DisassemblyThread(&g_runBindings);
    g_runBindings = RunBindings();
    return list.lines;
}

void BM_RunConsoleToDevNull(benchmark::State& state, OutputFormat format) {
    LoadOnce(state);
    if (!g_loaded)
        return;
    int fd = ::open("/dev/null", O_WRONLY);
    DisOptions options;
    options.format = format;
    options.endText = std::to_string(BENCH_ROM_SIZE - 1);
    ResolvedRange range;
    RangeRequest request;
    request.toImageEnd = true;
    const RomBytes rom = RomBytes::Of(g_romImage);
    ResolveRange(request, rom, &range);
    for (auto _ : state) {
        // As zova-dis lists: the tables loaded, the walk into the view.
        auto tables = std::make_unique<const ListingRenderer>();
        ConsoleView view(options, fd, -1, size_t(1) << 18, tables.get());
        WalkLinear(tables->Tables(), rom, range, 0, 0, view);
        view.Flush();
    }
    const uint64_t lines = CountInstructions(); // the console's lines include the separators
    g_runBindings = RunBindings();
    ::close(fd);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines));
    state.counters["instructions"] = double(lines);
}
BENCHMARK_CAPTURE(BM_RunConsoleToDevNull, text, OutputFormat::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunConsoleToDevNull, listing, OutputFormat::Listing)
    ->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_RunDropLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunIntoLineStoreAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunIntoFreshLineStore)->Unit(benchmark::kMillisecond);

} // namespace

// With --write-rom PATH, writes the benchmarks' ROM to PATH and exits (for
// timing zova-dis on the same bytes); otherwise runs the benchmarks.
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-rom")
        return WriteBytes(argv[2], BenchRom()) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
