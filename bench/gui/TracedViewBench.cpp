// The traced listing over the 4 MiB ROM of seeded random bytes, through the
// real main window on Qt's offscreen platform, with the ROM's project beside
// it (an entry at the start of every 32 KiB, 10,000 user labels and 10,000
// comments of two lines). Each time includes the view's repaint.
//   bin/zova_traced_view_bench
// BM_ShownAfterLoad: Load while the traced view is chosen, until it is drawn
// (the ROM and its project read, traced, the rows built); BM_SwitchAfterLoad:
// Ctrl+2 after a Load in the linear view (the trace made then). BM_GoTo
// (a label by name), BM_Follow (a call), BM_Back; BM_Rename (a user's name
// renamed), BM_RenameMade (a routine's made name given a user's) and
// BM_MarkData (the edit, its re-trace where it needs one, the rows again or
// kept, the repaint).
// Counters: rows, bytes_per_row (the rows' own records: what the view holds
// per row beside the session's trace), rss_mb.
#include "BenchRom.h"
#include "MainDialog.h"
#include "MemoryMap.h"
#include "ProgramDir.h"
#include "Project.h"
#include "Session.h"
#include "TraceRows.h"
#include "TracedListing.h"
#include "TracedView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string g_dir;
std::string g_romPath;

bool MakeFiles() {
    if (!g_romPath.empty())
        return true;
    char dir[] = "/tmp/zova-bench-XXXXXX";
    if (!mkdtemp(dir))
        return false;
    g_dir = dir;
    g_romPath = g_dir + "/random.sfc";
    const std::vector<uint8_t> rom = BenchRom();
    std::ofstream(g_romPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size()));
    const RomBytes bytes{rom.data(), rom.size(), 0};
    Project p = NewProject(bytes, ROM_MAP_LOROM);
    p.defaultWidths = {1, 1};
    for (uint32_t at = 0; at < rom.size(); at += 0x8000)
        p.entries.push_back({at, RomOffsetToBus(ROM_MAP_LOROM, at), {1, 1}});
    for (uint32_t i = 0; i < 10000; ++i)
        p.labels.push_back({i * uint32_t(rom.size() / 10000) + 3, "User_" + std::to_string(i)});
    for (uint32_t i = 0; i < 10000; ++i)
        p.comments.push_back(
            {i * uint32_t(rom.size() / 10000) + 5,
             "What this part does, " + std::to_string(i) + ".\nAnd a second line of it."});
    std::string error;
    return WriteProjectFile(ProjectPathFor(g_romPath), p, &error);
}

double RssMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs `body` in a main window; the window closes after it.
void InWindow(const std::function<void(CMainDialog&, TracedView&)>& body) {
    CMainDialog window;
    QTimer::singleShot(0, [&] {
        auto* view = window.m_hWnd->findChild<TracedView*>(QStringLiteral("tracedView"));
        if (view)
            body(window, *view);
        window.EndDialog(IDCANCEL);
    });
    window.DoModal();
}

void Load(CMainDialog& window) {
    const CString path(g_romPath.c_str());
    window.LoadRom(&path);
}

void Drawn(TracedView& view) {
    // Drawn into an image, so that the paint runs whatever the platform shows.
    (void)view.viewport()->grab();
}

void SetCounters(benchmark::State& state, CMainDialog& window) {
    const RowSource* rows = window.Traced()->Port()->Rows();
    state.counters["rows"] = rows ? double(rows->Count()) : 0;
    state.counters["bytes_per_row"] = double(sizeof(TraceRow));
    state.counters["rss_mb"] = RssMb();
}

bool Ready(benchmark::State& state) {
    if (!MakeFiles()) {
        state.SkipWithError("cannot write the ROM and its project");
        return false;
    }
    return true;
}

// A window with the ROM loaded and the traced view shown.
void Traced(benchmark::State& state, const std::function<void(CMainDialog&, TracedView&)>& body) {
    if (!Ready(state))
        return;
    InWindow([&](CMainDialog& window, TracedView& view) {
        Load(window);
        window.Traced()->ShowTraced(true);
        if (!window.Traced()->GetSession()) {
            state.SkipWithError("the ROM did not load");
            return;
        }
        Drawn(view);
        body(window, view);
        SetCounters(state, window);
    });
}

void BM_ShownAfterLoad(benchmark::State& state) {
    Traced(state, [&](CMainDialog& window, TracedView& view) {
        for (auto _ : state) {
            Load(window);
            Drawn(view);
        }
    });
}

void BM_SwitchAfterLoad(benchmark::State& state) {
    Traced(state, [&](CMainDialog& window, TracedView& view) {
        for (auto _ : state) {
            state.PauseTiming();
            window.Traced()->ShowTraced(false);
            Load(window);
            state.ResumeTiming();
            window.Traced()->ShowTraced(true);
            Drawn(view);
        }
    });
}

void BM_GoTo(benchmark::State& state) {
    Traced(state, [&](CMainDialog& window, TracedView& view) {
        std::string error;
        int k = 0;
        for (auto _ : state) {
            const std::string name = "User_" + std::to_string((k++ * 7919) % 10000);
            if (!window.Traced()->GoToText(name, &error))
                state.SkipWithError(error.c_str());
            Drawn(view);
        }
    });
}

// The calls of the trace, to follow from.
std::vector<uint32_t> Calls(const Session& session) {
    std::vector<uint32_t> calls;
    for (const TraceRef& ref : session.Result().refs)
        if (ref.kind == TraceRef::CALL && ref.to != 0xFFFFFFFF && calls.size() < 1000)
            calls.push_back(ref.from);
    return calls;
}

void BM_Follow(benchmark::State& state) {
    Traced(state, [&](CMainDialog& window, TracedView& view) {
        TracedListing& traced = *window.Traced();
        const std::vector<uint32_t> calls = Calls(*traced.GetSession());
        if (calls.empty())
            return state.SkipWithError("no call traced");
        std::string error;
        size_t k = 0;
        for (auto _ : state) {
            state.PauseTiming();
            traced.GoToText(std::to_string(calls[k++ % calls.size()]), &error);
            state.ResumeTiming();
            if (!traced.FollowSelected(&error))
                state.SkipWithError(error.c_str());
            Drawn(view);
        }
    });
}

void BM_Back(benchmark::State& state) {
    Traced(state, [&](CMainDialog& window, TracedView& view) {
        TracedListing& traced = *window.Traced();
        std::string error;
        int k = 0;
        for (auto _ : state) {
            state.PauseTiming();
            traced.GoToText("User_" + std::to_string((k++ * 7919) % 10000), &error);
            state.ResumeTiming();
            traced.Back();
            Drawn(view);
        }
    });
}

void BM_Rename(benchmark::State& state) {
    Traced(state, [&](CMainDialog& window, TracedView& view) {
        TracedListing& traced = *window.Traced();
        std::string error;
        traced.GoToText("User_5000", &error);
        const uint32_t at = traced.CurrentOffset();
        int k = 0;
        for (auto _ : state) {
            if (!traced.RenameAt(at, k++ % 2 ? "Renamed_A" : "Renamed_B", &error))
                state.SkipWithError(error.c_str());
            Drawn(view);
        }
    });
}

// The first name of a routine the trace named itself (sub_...), a
// different one each time; undone outside the time.
void BM_RenameMade(benchmark::State& state) {
    Traced(state, [&](CMainDialog& window, TracedView& view) {
        TracedListing& traced = *window.Traced();
        Session& session = *traced.GetSession();
        std::vector<uint32_t> made;
        for (const TraceLabel& label : session.Labels().All())
            if (label.kind == TraceLabelKind::ROUTINE && made.size() < 1000)
                made.push_back(label.offset);
        if (made.empty())
            return state.SkipWithError("no routine traced");
        std::string error;
        size_t k = 0;
        for (auto _ : state) {
            const uint32_t at = made[k % made.size()];
            if (!traced.RenameAt(at, "Named_" + std::to_string(k++), &error))
                state.SkipWithError(error.c_str());
            Drawn(view);
            state.PauseTiming();
            session.Undo();
            state.ResumeTiming();
        }
    });
}

void BM_MarkData(benchmark::State& state) {
    Traced(state, [&](CMainDialog& window, TracedView& view) {
        TracedListing& traced = *window.Traced();
        const std::vector<uint32_t> calls = Calls(*traced.GetSession());
        if (calls.empty())
            return state.SkipWithError("no call traced");
        std::string error;
        traced.GoToText(std::to_string(calls[calls.size() / 2]), &error);
        const int row = traced.Port()->CurrentRow();
        for (auto _ : state) {
            if (!traced.MarkRows(row, row, 1 /* data */, 1, 1, &error))
                state.SkipWithError(error.c_str());
            Drawn(view);
            state.PauseTiming();
            traced.GetSession()->Undo();
            state.ResumeTiming();
        }
    });
}

BENCHMARK(BM_ShownAfterLoad)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SwitchAfterLoad)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GoTo)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_Follow)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_Back)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_Rename)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RenameMade)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MarkData)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_romPath.empty()) {
        std::remove(ProjectPathFor(g_romPath).c_str());
        std::remove(g_romPath.c_str());
        rmdir(g_dir.c_str());
    }
    return 0;
}
