// The desktop program's run over a whole 4 MiB ROM of seeded random bytes,
// through the real main window on Qt's offscreen platform.
//   bin/zova_window_bench
// Counters: lines (rows in the listing), max_gap_ms (the longest time the
// window's thread went without handling a 1 ms timer while the run went on,
// over the iterations), max_wall_ms (the slowest iteration), shown_ms (the
// time the window shows after the last iteration), peak_rss_mb (the
// process's peak resident memory so far), store_mb (the listing's text and
// row records).
#include "FormatTables.h"
#include "LineStore.h"
#include "ListBoxWidget.h"
#include "MainDialog.h"
#include "Notation.h"
#include "ProgramDir.h"
#include "Run.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QWidget* Control(CDialog& dialog, int id) {
    return CWnd::FindControl(dialog.m_hWnd, id);
}

std::string g_romPath;

bool LoadBenchRom() {
    if (g_romImage.IsLoaded())
        return true;
    char dir[] = "/tmp/zova-bench-XXXXXX";
    if (!mkdtemp(dir))
        return false;
    g_romPath = std::string(dir) + "/random.sfc";
    std::mt19937 random(20240601);
    std::string bytes(4u << 20, '\0');
    for (char& b : bytes)
        b = char(random());
    std::ofstream(g_romPath, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    g_romImage.SetPath(CString(g_romPath.c_str()));
    return LoadRomAndFormatFiles(GetProgramDirectory()) == 1;
}

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Runs `body` inside the window's modal loop.
void InWindow(CMainDialog& dlg, const std::function<void()>& body) {
    QTimer::singleShot(0, [&] {
        body();
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
}

// Sets the window up for a run over the whole ROM: hexadecimal, end 3FFFFF.
void SetUpWholeRomRun(CMainDialog& dlg) {
    auto* combo = static_cast<QComboBox*>(Control(dlg, IDC_OFFSET_MODE));
    combo->setCurrentIndex(OFFSET_HEX);
    emit combo->activated(OFFSET_HEX);
    static_cast<QLineEdit*>(Control(dlg, IDC_END_OFFSET))->setText("3FFFFF");
}

struct RunFigures {
    double wallSeconds = 0; // from the click on Start to the listing filled and the time shown
    double maxGapMs = 0;    // the longest time without a 1 ms timer handled meanwhile
};

// Clicks Start and handles events until the run has ended, every row is
// shown and the time is shown.
RunFigures RunOnce(CMainDialog& dlg) {
    auto* time = static_cast<QLineEdit*>(Control(dlg, IDC_TIME));
    auto* list = static_cast<ListBoxWidget*>(Control(dlg, IDC_LISTING));
    time->clear(); // the run shows its time at its end
    QEventLoop loop;
    QElapsedTimer wall, tick;
    qint64 gap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        gap = std::max(gap, tick.restart());
        bool done = !RunExists() && !time->text().isEmpty() &&
                    list->ShownRows() == dlg.m_listing.GetCount();
        if (done)
            loop.quit();
    });
    wall.start();
    tick.start();
    probe.start();
    static_cast<QPushButton*>(Control(dlg, IDC_START))->click();
    loop.exec();
    probe.stop();
    return RunFigures{double(wall.nsecsElapsed()) / 1e9, double(gap)};
}

// The worst of the iterations so far.
struct WorstFigures {
    double wallMs = 0;
    double gapMs = 0;
    void Add(const RunFigures& f) {
        wallMs = std::max(wallMs, f.wallSeconds * 1e3);
        gapMs = std::max(gapMs, f.maxGapMs);
    }
};

void SetCounters(benchmark::State& state, CMainDialog& dlg, const WorstFigures& worst) {
    state.counters["lines"] = dlg.m_listing.GetCount();
    state.counters["max_gap_ms"] = worst.gapMs;
    state.counters["max_wall_ms"] = worst.wallMs;
    CString shown;
    dlg.m_timeEdit.GetWindowText(shown);
    state.counters["shown_ms"] = std::atof(shown.c_str());
    state.counters["store_mb"] =
        double(dlg.m_listing.GetLineStore()->MemoryUse()) / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] = PeakRssMb();
}

// Each iteration: a new main window and its first run, as after the program starts.
void BM_WindowRunWholeRom(benchmark::State& state) {
    if (!LoadBenchRom()) {
        state.SkipWithError("cannot load the ROM and the tables");
        return;
    }
    WorstFigures worst;
    for (auto _ : state) {
        CMainDialog dlg;
        InWindow(dlg, [&] {
            SetUpWholeRomRun(dlg);
            const RunFigures f = RunOnce(dlg);
            state.SetIterationTime(f.wallSeconds);
            worst.Add(f);
            SetCounters(state, dlg, worst);
        });
    }
}
BENCHMARK(BM_WindowRunWholeRom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Runs `body` in a main window whose listing holds a run over the whole ROM.
void InFilledWindow(benchmark::State& state, const std::function<void(CMainDialog&)>& body) {
    if (!LoadBenchRom()) {
        state.SkipWithError("cannot load the ROM and the tables");
        return;
    }
    CMainDialog dlg;
    InWindow(dlg, [&] {
        SetUpWholeRomRun(dlg);
        RunOnce(dlg);
        body(dlg);
    });
}

// Start pressed again in the same window: each iteration a further run over
// the whole ROM, which reuses the memory of the listing it replaces.
void BM_WindowRunAgainInTheSameWindow(benchmark::State& state) {
    InFilledWindow(state, [&](CMainDialog& dlg) {
        WorstFigures worst;
        for (auto _ : state) {
            const RunFigures f = RunOnce(dlg);
            state.SetIterationTime(f.wallSeconds);
            worst.Add(f);
        }
        SetCounters(state, dlg, worst);
    });
}
BENCHMARK(BM_WindowRunAgainInTheSameWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One repaint of the filled listing after a jump to a random row.
void BM_RepaintAfterScroll(benchmark::State& state) {
    InFilledWindow(state, [&](CMainDialog& dlg) {
        auto* list = static_cast<ListBoxWidget*>(Control(dlg, IDC_LISTING));
        std::mt19937 random(1);
        for (auto _ : state) {
            list->verticalScrollBar()->setValue(int(random() % uint32_t(list->ShownRows())));
            list->viewport()->repaint();
        }
        state.counters["lines"] = dlg.m_listing.GetCount();
    });
}
BENCHMARK(BM_RepaintAfterScroll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WaitForRunToEnd();
    g_romImage.Unload();
    if (!g_romPath.empty()) {
        std::remove(g_romPath.c_str());
        rmdir(g_romPath.substr(0, g_romPath.rfind('/')).c_str());
    }
    return 0;
}
