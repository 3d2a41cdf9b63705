// The desktop program's run over a whole 4 MiB ROM of seeded random bytes,
// through the real main window on Qt's offscreen platform.
//   bin/zova_window_bench
// Counters: lines (rows in the listing), max_gap_ms (the longest time the
// window's thread went without handling a 1 ms timer while the run went on),
// shown_ms (the time the window shows), peak_rss_mb (the process's peak
// resident memory), store_mb (the listing's text and row records).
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
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QWidget* Control(CDialog& dialog, int id) {
    const auto children = dialog.m_hWnd->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (w->property("zova.ctrlid").toInt() == id)
            return w;
    return nullptr;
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

void BM_WindowRunWholeRom(benchmark::State& state) {
    if (!LoadBenchRom()) {
        state.SkipWithError("cannot load the ROM and the tables");
        return;
    }
    double maxGap = 0, lines = 0, shown = 0, store = 0;
    for (auto _ : state) {
        CMainDialog dlg;
        InWindow(dlg, [&] {
            auto* combo = static_cast<QComboBox*>(Control(dlg, IDC_OFFSET_MODE));
            combo->setCurrentIndex(OFFSET_HEX);
            emit combo->activated(OFFSET_HEX);
            static_cast<QLineEdit*>(Control(dlg, IDC_END_OFFSET))->setText("3FFFFF");
            auto* time = static_cast<QLineEdit*>(Control(dlg, IDC_TIME));
            auto* list = static_cast<ListBoxWidget*>(Control(dlg, IDC_LISTING));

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
            state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
            maxGap = std::max(maxGap, double(gap));
            lines = dlg.m_listing.GetCount();
            shown = time->text().toDouble();
            store = double(dlg.m_listing.GetLineStore()->MemoryUse()) / (1024.0 * 1024.0);
        });
    }
    state.counters["lines"] = lines;
    state.counters["max_gap_ms"] = maxGap;
    state.counters["shown_ms"] = shown;
    state.counters["store_mb"] = store;
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_WindowRunWholeRom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One repaint of the filled listing after a jump to a random row.
void BM_RepaintAfterScroll(benchmark::State& state) {
    if (!LoadBenchRom()) {
        state.SkipWithError("cannot load the ROM and the tables");
        return;
    }
    CMainDialog dlg;
    InWindow(dlg, [&] {
        auto* combo = static_cast<QComboBox*>(Control(dlg, IDC_OFFSET_MODE));
        combo->setCurrentIndex(OFFSET_HEX);
        emit combo->activated(OFFSET_HEX);
        static_cast<QLineEdit*>(Control(dlg, IDC_END_OFFSET))->setText("3FFFFF");
        static_cast<QPushButton*>(Control(dlg, IDC_START))->click();
        auto* list = static_cast<ListBoxWidget*>(Control(dlg, IDC_LISTING));
        while (RunExists() || list->ShownRows() != dlg.m_listing.GetCount())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
