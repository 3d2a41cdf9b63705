// One refill of the "Make changes" dialog's opcode list, in the real dialog
// on Qt's offscreen platform: FillOpcodeList alone, and a whole keystroke in
// a byte field (the text change, the data exchange and the refill). Run from
// bin/, beside the generated table files.
#include "CPatchDialog.h"
#include "FormatTables.h"
#include "Notation.h"
#include "ProgramDir.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

CPatchDialog* g_dialog = nullptr;

QLineEdit* ByteField(int id) {
    return qobject_cast<QLineEdit*>(CWnd::FindControl(g_dialog->m_hWnd, id));
}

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
    const uint8_t bytes[4] = {0xA9, 0x05, 0x00, 0x5C};
    std::copy(bytes, bytes + 4, dialog.m_bytes);
    dialog.m_offset = 0x8000;
    dialog.m_accIs8Bit = 0;
    dialog.m_indexIs8Bit = 1;
    g_dialog = &dialog;
    QTimer::singleShot(0, [&] {
        benchmark::RunSpecifiedBenchmarks();
        dialog.EndDialog(0);
    });
    dialog.DoModal();
    benchmark::Shutdown();
    return 0;
}
