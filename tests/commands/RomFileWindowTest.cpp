// "Save As..." and "ROM Information..." in the real main window, and what
// a Load says about the ROM's internal header on the message line.
#include "GuiFixture.h"
#include "LineViewWidget.h"
#include "RomFixture.h"
#include "RomHeader.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace commands_test;

namespace {

// 64 KiB with a LoROM FastROM header titled "FACTS", reset at $8123,
// its checksum pair right, behind `copier` bytes of copier header.
Bytes HeaderedRom(uint32_t copier) {
    Bytes image = PatternBytes(0x10000, 5);
    PutHeader(image, LOROM_HEADER_AT, "FACTS", 0x30, 0, 0x8123);
    const uint16_t sum =
        ComputeHeaderChecksum(image.data(), uint32_t(image.size()), LOROM_HEADER_AT);
    PutHeader(image, LOROM_HEADER_AT, "FACTS", 0x30, sum, 0x8123);
    Bytes file(copier, 0);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

void Load(CMainDialog& window, const std::string& path) {
    qt_test::MessageBoxAnswers answers({"Discard"});
    const CString name(path.c_str());
    window.LoadRom(&name);
}

// The message line after each Load: the header's facts in one line, or
// what the file is instead (it loads all the same).
TEST(RomFacts, LoadSaysWhatTheHeaderSays) {
    TempDir dir;
    Bytes broken = HeaderedRom(0);
    BreakChecksumPair(broken, LOROM_HEADER_AT);
    const struct {
        const char* name;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"good.smc", HeaderedRom(512),
         "Loaded good.smc: FACTS, LoROM FastROM, checksum ok, 512-byte copier header, reset $8123"},
        {"patched.sfc", broken,
         "Loaded patched.sfc: FACTS, LoROM FastROM, checksum wrong, no copier header, reset $8123"},
        {"notes.sfc", Bytes(40000, 'a'), "Loaded notes.sfc: a text file, not a ROM (no header)"},
        {"empty.sfc", Bytes(), "Loaded empty.sfc: an empty file, no ROM header"},
        {"zeros.sfc", Bytes(0x8000, 0),
         "Loaded zeros.sfc: no valid ROM header (32768 bytes, no copier header)"},
    };
    RunInMainWindow([&](CMainDialog& window) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(WriteFile(dir / c.name, c.bytes));
            Load(window, dir / c.name);
            EXPECT_TRUE(g_romImage.IsLoaded());
            EXPECT_EQ(MessageLine(window), c.says);
        }
    });
    g_romImage.Unload();
}

// File > ROM Information (Ctrl+I) shows every fact of the header of the
// image as it is now, in lines to read and copy; without a ROM it says so.
TEST(RomFacts, RomInformationShowsEveryFact) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "good.smc", HeaderedRom(512)));
    RunInMainWindow([&](CMainDialog& window) {
        window.OnRomInfo();
        EXPECT_EQ(MessageLine(window), "Can't show ROM information: no ROM is loaded");

        Load(window, dir / "good.smc");
        std::vector<std::string> lines;
        auto shown = WhenDialogShows("ROM Information", [&](QWidget* dialog) {
            auto* view = dynamic_cast<LineViewWidget*>(Control(dialog, IDC_RAW_TEXT));
            ASSERT_NE(view, nullptr);
            for (int i = 0; i < view->LineCount(); ++i)
                lines.push_back(view->ShownLine(i));
            PressKey(dialog, Qt::Key_Escape);
        });
        PressKey(window.m_hWnd, Qt::Key_I, Qt::ControlModifier);
        ASSERT_TRUE(*shown);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "good.smc");
        for (const char* fact :
             {"title: FACTS", "copier-header: 512", "map: LoROM", "speed: FastROM",
              "checksum-ok: yes", "vector-emulation-reset: 8123"})
            EXPECT_NE(std::find(lines.begin(), lines.end(), fact), lines.end()) << fact;
    });
    g_romImage.Unload();
}

class SaveAs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteFile(clean, HeaderedRom(0))); }
    void TearDown() override { g_romImage.Unload(); }
    TempDir dir;
    const std::string clean = dir / "clean.sfc";
};

// Save As writes the patched image under the new name, proposed beside the
// ROM, and leaves the clean ROM as it was; the window then works on the
// new file: its title, and the next Save goes there.
TEST_F(SaveAs, WritesTheImageUnderTheNewNameAndWorksOnIt) {
    const std::string hack = dir / "hack.sfc";
    RunInMainWindow([&](CMainDialog& window) {
        Load(window, clean);
        g_romImage.Seek(0x100);
        g_romImage.WriteByte(0x60);
        const Bytes once(g_romImage.Data(), g_romImage.Data() + g_romImage.GetSize());
        AnswerFileDialogs(hack);
        PressKey(window.m_hWnd, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        const FileDialogSeen& seen = LastFileDialog();
        ASSERT_TRUE(seen.shown);
        EXPECT_FALSE(seen.open);
        EXPECT_EQ(seen.initialName, "clean.sfc");
        EXPECT_EQ(seen.folder.toStdString(), dir.Path());
        EXPECT_TRUE(seen.flags & OFN_OVERWRITEPROMPT);
        EXPECT_EQ(ReadFile(hack), once);
        EXPECT_EQ(ReadFile(clean), HeaderedRom(0));
        EXPECT_EQ(g_romImage.GetPath().str(), hack);
        EXPECT_FALSE(g_romImage.IsDirty());
        EXPECT_EQ(window.m_hWnd->windowTitle(), "hack.sfc[*] - ZOVA");
        EXPECT_FALSE(window.m_hWnd->isWindowModified());
        EXPECT_EQ(MessageLine(window), "Saved as hack.sfc");

        g_romImage.Seek(0x101);
        g_romImage.WriteByte(0x6B);
        window.OnSave();
        Bytes twice = once;
        twice[0x101] = 0x6B;
        EXPECT_EQ(ReadFile(hack), twice);
        EXPECT_EQ(ReadFile(clean), HeaderedRom(0));

        // Over a file with a second name: written in place, and said so.
        const std::string other = dir / "other.sfc";
        ASSERT_TRUE(WriteFile(other, Bytes(16, 1)));
        ASSERT_EQ(::link(other.c_str(), (dir / "other-link.sfc").c_str()), 0);
        qt_test::MessageBoxAnswers answers({"Yes"}); // "replace it?"
        AnswerFileDialogs(other);
        window.OnSaveAs();
        EXPECT_EQ(ReadFile(dir / "other-link.sfc"), twice);
        EXPECT_EQ(MessageLine(window).rfind("Saved other.sfc in place (", 0), 0u)
            << MessageLine(window);
    });
}

// The file loaded, by its own name or through a second one, is not taken:
// that is Save's work. A write that fails keeps the image's changes and
// its name, and says why.
TEST_F(SaveAs, RefusesTheLoadedFileAndTellsAFailure) {
    const std::string link = dir / "link.sfc";
    ASSERT_EQ(::link(clean.c_str(), link.c_str()), 0);
    RunInMainWindow([&](CMainDialog& window) {
        window.OnSaveAs();
        EXPECT_EQ(MessageLine(window), "Can't save as: no ROM is loaded");

        Load(window, clean);
        g_romImage.Seek(0x100);
        g_romImage.WriteByte(0x60);
        for (const std::string& name : {clean, link}) {
            SCOPED_TRACE(name);
            qt_test::MessageBoxAnswers answers({"Yes"}); // "replace it?"
            AnswerFileDialogs(name);
            window.OnSaveAs();
            EXPECT_EQ(MessageLine(window), "Can't save as " +
                                               std::filesystem::path(name).filename().string() +
                                               ": that is the ROM loaded; Save writes over it");
            EXPECT_EQ(ReadFile(clean), HeaderedRom(0));
            EXPECT_TRUE(g_romImage.IsDirty());
            EXPECT_EQ(g_romImage.GetPath().str(), clean);
        }

        // A name the writer refuses (it names a device): nothing changes
        // but the message line.
        const std::string device = dir / "device.sfc";
        ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
        qt_test::MessageBoxAnswers answers({"Yes"}); // "replace it?"
        AnswerFileDialogs(device);
        window.OnSaveAs();
        EXPECT_EQ(MessageLine(window), "Can't save as device.sfc: not a regular file");
        EXPECT_TRUE(g_romImage.IsDirty());
        EXPECT_EQ(g_romImage.GetPath().str(), clean);
        EXPECT_TRUE(window.m_hWnd->isWindowModified());
    });
}

} // namespace
