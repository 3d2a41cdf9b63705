// `zova ROM` through the whole application start (AfxWinMain), with a ROM
// whose name is not valid UTF-8: the window starts with exactly that file
// loaded. This program makes no application object of its own.
#include "Afx.h"
#include "DisasmApp.h"
#include "FormatTables.h"
#include "TestFiles.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

// The program's own start; once the window shows, notes what is loaded and
// closes the window.
class StartApp : public CDisasmApp {
public:
    BOOL InitInstance() override {
        auto* poll = new QTimer(qApp);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            QWidget* window = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && CWnd::FromHandlePermanent(w))
                    window = w;
            if (!window || ++polls > 500)
                return;
            loaded = g_romImage.IsLoaded() != 0;
            path = g_romImage.GetPath().str();
            poll->stop();
            window->close();
        });
        poll->start();
        return CDisasmApp::InitInstance();
    }
    int polls = 0;
    bool loaded = false;
    std::string path;
};

TEST(RomArgument, ANameThatIsNotUtf8LoadsAsItsBytes) {
    test_files::TempDir dir;
    const std::string rom = dir / "rom\xE9\xFF.sfc";
    ASSERT_TRUE(test_files::WriteFile(rom, test_files::Bytes(0x8000, 0xEA)));
    StartApp app;
    char name[] = "zova";
    std::string argument = rom;
    char* argv[] = {name, argument.data(), nullptr};
    int argc = 2;
    EXPECT_EQ(AfxWinMain(argc, argv), 0);
    EXPECT_TRUE(app.loaded);
    EXPECT_EQ(app.path, rom);
    g_romImage.Unload();
}

} // namespace
