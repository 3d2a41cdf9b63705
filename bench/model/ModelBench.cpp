// The session over the 4 MiB ROM of seeded random bytes with a project of
// 10,000 user labels and 10,000 comments (each of two lines): opening the
// project file, tracing, labelling and building the rows, from an entry at
// every bank's start (BM_OpenTraceRows/126) and from 16,384 entries spread
// over the image (/16384, the tracer's own heavy case); then what a view
// asks of it: the label of an address, the address of a label, the callers
// of an address, the row of an address, a screenful of rows rendered, and a
// rename and a comment with their undo, each with its rows built again.
#include "BenchRom.h"
#include "BenchTables.h"
#include "Session.h"
#include "TableSet.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

constexpr uint32_t USER_LABELS = 10000;
constexpr uint32_t COMMENTS = 10000;

struct ModelBench {
    std::vector<uint8_t> rom = BenchRom();
    const DecoderTables* tables = nullptr; // the shipped ones (BenchTables)
    ScratchDir dir;
    std::string projects[2]; // by the entries' count: 126, 16384

    // A project of `entries` entries spread evenly, the labels and comments.
    std::string WriteProject(uint32_t entries) {
        const RomBytes bytes{rom.data(), rom.size(), 0};
        Project p = NewProject(bytes, ROM_MAP_LOROM);
        p.defaultWidths = {1, 1};
        const uint32_t step = uint32_t(rom.size() / entries);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t at = i * step;
            p.entries.push_back({at, RomOffsetToBus(ROM_MAP_LOROM, at), {1, 1}});
        }
        for (uint32_t i = 0; i < USER_LABELS; ++i)
            p.labels.push_back(
                {i * uint32_t(rom.size() / USER_LABELS) + 3, "User_" + std::to_string(i)});
        for (uint32_t i = 0; i < COMMENTS; ++i)
            p.comments.push_back(
                {i * uint32_t(rom.size() / COMMENTS) + 5,
                 "What this part does, " + std::to_string(i) + ".\nAnd a second line of it."});
        const std::string path = dir.File("bench" + std::to_string(entries) + ".zova");
        std::string error;
        return WriteProjectFile(path, p, &error) ? path : std::string();
    }
};

ModelBench* Bench(benchmark::State& state) {
    const DecoderTables* tables = BenchTables(state);
    if (!tables)
        return nullptr;
    static ModelBench* bench = [tables] {
        auto* b = new ModelBench;
        b->tables = tables;
        b->projects[0] = b->WriteProject(126);
        b->projects[1] = b->WriteProject(16384);
        return b;
    }();
    if (bench->projects[0].empty() || bench->projects[1].empty()) {
        state.SkipWithError("cannot write the projects");
        return nullptr;
    }
    return bench;
}

// A session opened on the ROM and project and traced, for the lookups.
Session& Opened(ModelBench* b) {
    static std::unique_ptr<Session> session = [b] {
        auto s = std::make_unique<Session>(*b->tables);
        std::string error;
        s->OpenRom(b->rom, &error);
        s->OpenProject(b->projects[0], false);
        s->Retrace();
        s->Rows();
        return s;
    }();
    return *session;
}

void BM_OpenTraceRows(benchmark::State& state) {
    ModelBench* b = Bench(state);
    if (!b)
        return;
    const std::string& project = b->projects[state.range(0) == 126 ? 0 : 1];
    uint32_t instructions = 0;
    size_t labels = 0, rows = 0;
    for (auto _ : state) {
        Session s(*b->tables);
        std::string error;
        s.OpenRom(b->rom, &error);
        if (ProjectProblem problem = s.OpenProject(project, false)) {
            state.SkipWithError(problem.message.c_str());
            return;
        }
        s.Retrace();
        rows = s.Rows().Size();
        instructions = s.Result().instructions;
        labels = s.Labels().All().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["instructions"] = double(instructions);
    state.counters["labels"] = double(labels);
    state.counters["rows"] = double(rows);
    state.counters["row_bytes"] = double(sizeof(TraceRow));
}
BENCHMARK(BM_OpenTraceRows)->Arg(126)->Arg(16384)->Unit(benchmark::kMillisecond);

// Random offsets, names and targets, the same on every run.
template <class Ask> void Lookups(benchmark::State& state, Ask ask) {
    ModelBench* b = Bench(state);
    if (!b)
        return;
    Session& s = Opened(b);
    std::mt19937 random(7);
    uint64_t found = 0;
    for (auto _ : state)
        found += ask(s, random);
    benchmark::DoNotOptimize(found);
    state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

void BM_LabelOfAddress(benchmark::State& state) {
    Lookups(state, [](Session& s, std::mt19937& random) {
        return s.LabelAt(uint32_t(random() % s.ImageSize())) != nullptr;
    });
}
BENCHMARK(BM_LabelOfAddress)->Unit(benchmark::kNanosecond);

void BM_AddressOfLabel(benchmark::State& state) {
    Lookups(state, [](Session& s, std::mt19937& random) {
        const auto& all = s.Labels().All();
        uint32_t offset;
        return s.FindLabel(all[random() % all.size()].name, &offset);
    });
}
BENCHMARK(BM_AddressOfLabel)->Unit(benchmark::kNanosecond);

void BM_CallersOfAddress(benchmark::State& state) {
    Lookups(state, [](Session& s, std::mt19937& random) {
        const auto& refs = s.Result().refs;
        if (refs.empty())
            return size_t(0);
        return s.ReferencesTo(refs[random() % refs.size()].to).size();
    });
}
BENCHMARK(BM_CallersOfAddress)->Unit(benchmark::kNanosecond);

// An edit and its undo on the opened session.
template <class Edit> void EditAndUndo(benchmark::State& state, Edit edit) {
    ModelBench* b = Bench(state);
    if (!b)
        return;
    Session& s = Opened(b);
    std::string error;
    for (auto _ : state) {
        edit(s, &error);
        s.Rows();
        s.Undo();
        s.Rows();
    }
}

void BM_RowOfAddress(benchmark::State& state) {
    Lookups(state, [](Session& s, std::mt19937& random) {
        const size_t row = s.RowOf(int64_t(random() % s.ImageSize()));
        return s.OffsetOfRow(row) >= 0;
    });
}
BENCHMARK(BM_RowOfAddress)->Unit(benchmark::kNanosecond);

// A screenful of rows rendered from a random place, as a view paints them.
void BM_RenderScreenOfRows(benchmark::State& state) {
    Lookups(state, [](Session& s, std::mt19937& random) {
        const size_t first = random() % (s.Rows().Size() - 60);
        size_t bytes = 0;
        for (size_t row = first; row < first + 60; ++row)
            bytes += s.RowText(row).size();
        return bytes;
    });
}
BENCHMARK(BM_RenderScreenOfRows)->Unit(benchmark::kMicrosecond);

// A rename rebuilds the labels (no trace); a comment changes neither; the
// rows are built again for both.
void BM_RenameAndUndo(benchmark::State& state) {
    EditAndUndo(state, [](Session& s, std::string* error) { s.RenameLabel(3, "Renamed", error); });
}
BENCHMARK(BM_RenameAndUndo)->Unit(benchmark::kMillisecond);

void BM_CommentAndUndo(benchmark::State& state) {
    EditAndUndo(state,
                [](Session& s, std::string* error) { s.SetComment(7, "A new note.", error); });
}
BENCHMARK(BM_CommentAndUndo)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
