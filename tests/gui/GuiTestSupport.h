// Helpers for tests that drive the real main window on Qt's offscreen platform.
#pragma once

#include "MainDialog.h"
#include "QtDrive.h"
#include "TestFiles.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// Runs `body` inside the dialog's modal loop (right after OnInitDialog),
// then ends the dialog with IDCANCEL unless the body ended it; gives the
// result of DoModal.
INT_PTR RunInDialog(CDialog& dialog, const std::function<void()>& body);

using qt_test::ControlAs;
using qt_test::Pump;
using qt_test::ResetRunGlobals;
using qt_test::WaitUntil;

// The control `id` of the dialog's window.
inline QWidget* Control(CDialog& dialog, int id) {
    return qt_test::Control(dialog.m_hWnd, id);
}

// A ROM file in a fresh temporary directory, loaded into g_romImage with
// the four tables from the program directory. Unloads and removes it again.
class LoadedRom {
public:
    explicit LoadedRom(const std::vector<uint8_t>& bytes);
    ~LoadedRom();
    bool ok() const { return m_ok; }
    const std::string& path() const { return m_path; }

private:
    test_files::TempDir m_dir{"gui"};
    std::string m_path;
    bool m_ok = false;
};

// `size` bytes from a fixed seed.
std::vector<uint8_t> SeededBytes(size_t size, uint32_t seed = 12345);
