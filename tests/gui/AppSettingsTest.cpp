// The program keeps nothing from one start to the next: the file dialog's
// remembered folder and view must not land in the user's configuration.
// The whole application start (AfxWinMain) runs here, so this program makes
// no application object of its own.
#include "Afx.h"
#include "CFileDialog.h"
#include "TestFiles.h"

#include <QFileDialog>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Opens one file dialog, lets it close, and looks at what Qt stored.
class OneDialogApp : public CWinApp {
public:
    OneDialogApp() : CWinApp("ZOVA") {}
    BOOL InitInstance() override {
        CFileDialog::SetTestHook([](const CFileDialog&, QFileDialog& dialog) { dialog.reject(); });
        CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "All Files (*.*)|*.*||");
        dialogResult = dialog.DoModal();
        CFileDialog::SetTestHook({});
        // The dialog stores its state while this process runs (so the test
        // would see it land in the user's folder if it went there).
        storedKeys = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).allKeys().size();
        return FALSE;
    }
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
    EXPECT_GT(app.storedKeys, 0) << "the file dialog stored nothing: this test shows nothing";
    EXPECT_EQ(FilesBelow(home), std::vector<std::string>{});
}

} // namespace
