// The "Make changes" dialog on Qt's offscreen platform: its whole opening
// (from DoModal until it is shown and painted), one refill of its opcode
// list alone, and a whole keystroke in a byte field (the text change, the
// data exchange and the refill). Run from bin/, beside the generated table
// files.
#include "CPatchDialog.h"
#include "FormatTables.h"
#include "Notation.h"
#include "ProgramDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

CPatchDialog* g_dialog = nullptr;

QLineEdit* ByteField(int id) {
    return qobject_cast<QLineEdit*>(CWnd::FindControl(g_dialog->m_hWnd, id));
}

// The dialog set up as the patch flow sets it up for an LDA line.
void SetUp(CPatchDialog& dialog) {
    const uint8_t bytes[4] = {0xA9, 0x05, 0x00, 0x5C};
    std::copy(bytes, bytes + 4, dialog.m_bytes);
    dialog.m_offset = 0x8000;
    dialog.m_accIs8Bit = 0;
    dialog.m_indexIs8Bit = 1;
}

// first_ms: the program's first opening, which also builds what later ones reuse.
void BM_PatchDialogOpen(benchmark::State& state) {
    double first = -1;
    for (auto _ : state) {
        CPatchDialog dialog;
        SetUp(dialog);
        QElapsedTimer wall;
        double seconds = 0;
        // Runs in the dialog's own loop, once it is shown.
        QTimer::singleShot(0, [&] {
            if (QWidget* window = QApplication::activeModalWidget())
                window->repaint();
            seconds = double(wall.nsecsElapsed()) / 1e9;
            dialog.EndDialog(0);
        });
        wall.start();
        dialog.DoModal();
        state.SetIterationTime(seconds);
        if (first < 0)
            first = seconds * 1e3;
    }
    state.counters["first_ms"] = first;
}
BENCHMARK(BM_PatchDialogOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FillOpcodeList(benchmark::State& state) {
    for (auto _ : state) {
        g_dialog->m_bytes[1]++;
        g_dialog->FillOpcodeList();
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_FillOpcodeList)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeInByteField(benchmark::State& state) {
    QLineEdit* field = ByteField(IDC_BYTE1);
    if (!field) {
        state.SkipWithError("no byte field");
        return;
    }
    static const char* const texts[] = {"1", "12", "3", "34"};
    int i = 0;
    for (auto _ : state) {
        field->setText(QString::fromLatin1(texts[i++ & 3])); // as typing does
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_KeystrokeInByteField)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!LoadFormatFiles(GetProgramDirectory()))
        return 1;
    g_offsetMode = OFFSET_HEX;
    CPatchDialog dialog;
    SetUp(dialog);
    g_dialog = &dialog;
    QTimer::singleShot(0, [&] {
        benchmark::RunSpecifiedBenchmarks();
        dialog.EndDialog(0);
    });
    dialog.DoModal();
    benchmark::Shutdown();
    return 0;
}
