// The program keeps nothing from one start to the next: the file dialog
// stores no remembered folder or view, and nothing lands in the user's
// configuration.
// The whole application start (AfxWinMain) runs here, so this program makes
// no application object of its own.
#include "Afx.h"
#include "CFileDialog.h"
#include "TestFiles.h"

#include "CFileChooser.h"
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Opens one file dialog, lets it close, and looks at what the toolkit's
// settings hold.
class OneDialogApp : public CWinApp {
public:
    OneDialogApp() : CWinApp("ZOVA") {}
    BOOL InitInstance() override {
        CFileDialog::SetTestHook([this](const CFileDialog&, CFileChooser& dialog) {
            dialogShown = dialog.isVisible();
            dialog.reject();
        });
        CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "All Files (*.*)|*.*||");
        dialogResult = dialog.DoModal();
        CFileDialog::SetTestHook({});
        // Whatever the dialog stored while this process runs would show here
        // (and in the user's folder, if it went there).
        storedKeys = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).allKeys().size();
        return FALSE;
    }
    bool dialogShown = false;
    INT_PTR dialogResult = 0;
    qsizetype storedKeys = 0;
};

std::vector<std::string> FilesBelow(const fs::path& dir) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_directory())
            files.push_back(entry.path().string());
    return files;
}

TEST(ApplicationSettings, FileDialogStateStaysOutOfTheUsersConfiguration) {
    test_files::TempDir folder("home");
    ASSERT_FALSE(folder.Path().empty());
    const fs::path home = folder.Path();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    OneDialogApp app;
    char name[] = "zova";
    char* argv[] = {name, nullptr};
    int argc = 1;
    AfxWinMain(argc, argv);

    EXPECT_EQ(app.dialogResult, IDCANCEL);
    EXPECT_TRUE(app.dialogShown) << "no file dialog showed: this test shows nothing";
    EXPECT_EQ(app.storedKeys, 0);
    EXPECT_EQ(FilesBelow(home), std::vector<std::string>{});
}

} // namespace
