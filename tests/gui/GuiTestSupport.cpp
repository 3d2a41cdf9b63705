/*
 * Runs test code inside a dialog's modal loop, makes repeatable bytes, and keeps a temporary ROM
 * file loaded in g_romImage while a LoadedRom lives.
 */
#include "GuiTestSupport.h"

#include "FormatTables.h"
#include "ProgramDir.h"
#include "Run.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <random>

INT_PTR RunInDialog(CDialog& dialog, const std::function<void()>& body) {
    // Queued before DoModal blocks, so the body waits for the modal loop.
    QTimer::singleShot(0, [&] {
        body();
        if (dialog.IsModalLoopRunning())
            dialog.EndDialog(IDCANCEL);
    });
    return dialog.DoModal();
}

std::vector<uint8_t> SeededBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

LoadedRom::LoadedRom(const std::vector<uint8_t>& bytes) : m_path(m_dir / "test.sfc") {
    if (m_dir.Path().empty() || !test_files::WriteFile(m_path, bytes))
        return;
    g_romImage.SetPath(CString(m_path.c_str()));
    m_ok = LoadRomAndFormatFiles(GetProgramDirectory()) == 1 && g_romImage.IsLoaded();
}

LoadedRom::~LoadedRom() {
    // No run may still be going when the image is unloaded.
    WaitForRunToEnd();
    g_romImage.Unload();
}
