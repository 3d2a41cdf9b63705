// The desktop program over a whole 4 MiB ROM of seeded random bytes, through
// the real main window on Qt's offscreen platform: the first run after a
// Load, a run again in the same window, a repaint after a scroll, "Get Raw
// Text" and "Save Text" > "New" of the whole listing.
//   bin/zova_window_bench
// Counters: lines (rows in the listing), max_gap_ms (the longest time the
// window's thread went without handling a 1 ms timer while the run went on,
// over the iterations), max_wall_ms (the slowest iteration), first_ms (the
// very first iteration), shown_ms (the time the window shows after the last
// iteration), peak_rss_mb (the process's peak resident memory so far),
// store_mb (the listing's row records and text), bytes_per_line (of the
// store); for the exports, rss_added_mb (resident memory added while the
// Raw Text window is open), rss_kept_mb (still added after it closed) and
// peak_added_mb (the peak over a Save, above the memory before it).
#include "FormatTables.h"
#include "LineStore.h"
#include "LineViewWidget.h"
#include "ListBoxWidget.h"
#include "MainDialog.h"
#include "Notation.h"
#include "ProgramDir.h"
#include "Run.h"

#include "CFileChooser.h"
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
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

// Loads the ROM and the tables as the Load command does; the ROM file is
// made once.
bool LoadBenchRom(bool again = false) {
    if (g_romImage.IsLoaded() && !again)
        return true;
    if (!g_romPath.empty())
        return LoadRomAndFormatFiles(GetProgramDirectory()) == 1;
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

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in MiB.
double StatusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    double kib = 0;
    while (status >> name) {
        if (name == field) {
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Starts a new measure of the peak resident memory (VmHWM).
void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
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
    const double lines = dlg.m_listing.GetCount();
    state.counters["lines"] = lines;
    state.counters["max_gap_ms"] = worst.gapMs;
    state.counters["max_wall_ms"] = worst.wallMs;
    CString shown;
    dlg.m_timeEdit.GetWindowText(shown);
    state.counters["shown_ms"] = std::atof(shown.c_str());
    const double store = double(dlg.m_listing.GetLineStore()->MemoryUse());
    state.counters["store_mb"] = store / (1024.0 * 1024.0);
    state.counters["bytes_per_line"] = lines > 0 ? store / lines : 0;
    state.counters["peak_rss_mb"] = PeakRssMb();
}

// Each iteration: a Load, a new main window and its first run, as after the
// program starts. The very first iteration (the program's first run) is
// also reported on its own, as first_ms.
void BM_WindowFirstRunAfterLoad(benchmark::State& state) {
    WorstFigures worst;
    double first = -1;
    for (auto _ : state) {
        if (!LoadBenchRom(true)) {
            state.SkipWithError("cannot load the ROM and the tables");
            return;
        }
        CMainDialog dlg;
        InWindow(dlg, [&] {
            SetUpWholeRomRun(dlg);
            const RunFigures f = RunOnce(dlg);
            state.SetIterationTime(f.wallSeconds);
            if (first < 0)
                first = f.wallSeconds * 1e3;
            worst.Add(f);
            SetCounters(state, dlg, worst);
        });
    }
    state.counters["first_ms"] = first;
}
BENCHMARK(BM_WindowFirstRunAfterLoad)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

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

// "Get Raw Text" on the filled listing: from the click until the "Raw Text"
// window is shown and painted; it is closed outside the time.
void BM_GetRawText(benchmark::State& state) {
    InFilledWindow(state, [&](CMainDialog& dlg) {
        auto* button = static_cast<QPushButton*>(Control(dlg, IDC_GET_RAW_TEXT));
        double added = 0;
        double kept = 0;
        int shownLines = 0;
        for (auto _ : state) {
            const double before = StatusMb("VmRSS:");
            QElapsedTimer wall;
            double seconds = 0;
            // Runs inside the Raw Text window's modal loop, once it is shown.
            QTimer::singleShot(0, [&] {
                QWidget* window = QApplication::activeModalWidget();
                auto* view =
                    window ? dynamic_cast<LineViewWidget*>(CWnd::FindControl(window, IDC_RAW_TEXT))
                           : nullptr;
                if (view) {
                    view->viewport()->repaint();
                    shownLines = view->LineCount();
                }
                seconds = double(wall.nsecsElapsed()) / 1e9;
                added = std::max(added, StatusMb("VmRSS:") - before);
                if (window)
                    window->close();
            });
            wall.start();
            button->click(); // returns when the window has closed
            state.SetIterationTime(seconds);
            kept = std::max(kept, StatusMb("VmRSS:") - before);
        }
        state.counters["lines"] = shownLines;
        state.counters["rss_added_mb"] = added;
        state.counters["rss_kept_mb"] = kept;
    });
}
BENCHMARK(BM_GetRawText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// "Save Text" > "New" of the filled listing into a file in /tmp: from the
// menu command to the file written, the file dialog answered at once.
void BM_SaveTextNew(benchmark::State& state) {
    InFilledWindow(state, [&](CMainDialog& dlg) {
        char dir[] = "/tmp/zova-bench-XXXXXX";
        if (!mkdtemp(dir)) {
            state.SkipWithError("no folder for the file");
            return;
        }
        const std::string path = std::string(dir) + "/listing.txt";
        CFileDialog::SetTestHook([&](const CFileDialog&, CFileChooser& fileDialog) {
            fileDialog.selectFile(QString::fromStdString(path));
            static_cast<QDialog&>(fileDialog).accept();
        });
        double peak = 0;
        for (auto _ : state) {
            // A new file each time: New asks before it replaces one.
            state.PauseTiming();
            std::remove(path.c_str());
            state.ResumeTiming();
            const double before = StatusMb("VmRSS:");
            ResetPeakRss();
            dlg.OnNew();
            peak = std::max(peak, StatusMb("VmHWM:") - before);
        }
        CFileDialog::SetTestHook({});
        std::ifstream written(path, std::ios::binary | std::ios::ate);
        state.counters["file_mb"] = double(written.tellg()) / (1024.0 * 1024.0);
        state.counters["peak_added_mb"] = peak;
        std::remove(path.c_str());
        rmdir(dir);
    });
}
BENCHMARK(BM_SaveTextNew)->Unit(benchmark::kMillisecond)->Iterations(5);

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
