// "Save Patch...", "Apply Patch..." and "Fix Header Checksum" in the real
// main window: the dialogs they ask, the files they write, the image they
// change (and leave alone when they refuse), and the message line.
#include "GuiFixture.h"
#include "RomFixture.h"
#include "RomHeader.h"
#include "RomPatch.h"
#include "Run.h"

#include <gtest/gtest.h>

using namespace commands_test;

namespace {

// A ROM of 64 KiB behind a 512-byte copier header, with a valid LoROM
// header whose checksum pair is inconsistent.
Bytes CleanRom() {
    // The 64 KiB image gets its header and the broken checksum pair first, then moves as a whole
    // behind 512 zero bytes. A file offset is therefore the image offset plus 512: file byte 600
    // is image byte 88, and the file is 66048 bytes long.
    Bytes image = PatternBytes(0x10000, 31);
    PutHeader(image, LOROM_HEADER_AT, "WINDOW PATCH", 0x20, 0, 0x8000);
    BreakChecksumPair(image, LOROM_HEADER_AT);
    Bytes file(512 + image.size(), 0);
    std::copy(image.begin(), image.end(), file.begin() + 512);
    return file;
}

// A copy of the whole buffer, copier header included, so it compares directly with CleanRom() and
// with files read back. Being a copy, it keeps its bytes when the image is edited later.
Bytes ImageNow() {
    return Bytes(g_romImage.Data(), g_romImage.Data() + g_romImage.GetSize());
}

// Looks for a part only, so a test can check two facts of one message separately. It reads the
// line as it is now; what an earlier command wrote there is not seen.
bool Says(CMainDialog& window, const std::string& part) {
    return MessageLine(window).find(part) != std::string::npos;
}

// A failed ASSERT in here ends this helper only, not the test that called it.
void LoadRom(CMainDialog& window, const std::string& path) {
    // Changes the test made before (an applied patch, a fixed checksum) are
    // dropped: the Load's question is answered with Discard.
    qt_test::MessageBoxAnswers answers({"Discard"});
    AnswerFileDialogs(path);
    window.OnLoad();
    ASSERT_TRUE(g_romImage.IsLoaded());
}

// Each test gets its own folder and a newly written clean.smc, which matters because some tests
// save over that file. The loaded image is global and is not unloaded here, so it outlives the
// test.
class PatchFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteFile(clean, CleanRom())); }
    TempDir dir;
    // Must stay declared after dir: members are initialised in order of declaration, and this path
    // is built from dir.
    const std::string clean = dir / "clean.smc";
};

TEST_F(PatchFiles, SavePatchAsksForTheCleanRomThenWritesTheChosenFormat) {
    RunInMainWindow([&](CMainDialog& window) {
        LoadRom(window, clean);
        g_romImage.Seek(0x100);
        g_romImage.WriteByte(0x60);
        g_romImage.WriteByte(0x6B);
        // Taken after the edits and before the first patch is saved: it is both what each patch
        // must produce and what the image must still be after the loop.
        const Bytes edited = ImageNow();
        // An extension in the name decides the format, otherwise the filter does: "second" with
        // the IPS filter becomes second.ips, while third.ips is written as IPS although the dialog
        // opens on the BPS filter.
        const struct {
            const char* name;
            QString filter;
            const char* file; // as written
            PatchFormat format;
        } cases[] = {
            // Names that start no other file's: a completion would take it.
            {"first", {}, "first.bps", PatchFormat::Bps},
            {"second", "IPS Patch (*.ips)", "second.ips", PatchFormat::Ips},
            {"third.ips", {}, "third.ips", PatchFormat::Ips},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            AnswerFileDialogsInTurn({{clean, {}}, {dir / c.name, c.filter}});
            MenuByKeyboard(window, "P");
            // An ASSERT, because the two entries are indexed below. The count must be 2 in each
            // pass, so the record may hold only the dialogs of this pass.
            ASSERT_EQ(FileDialogsSeen().size(), 2u);
            // The first asks for the clean ROM and says so; the second
            // proposes the loaded ROM's name as a BPS file in its folder.
            const FileDialogSeen& rom = FileDialogsSeen()[0];
            EXPECT_TRUE(rom.open);
            EXPECT_TRUE(rom.caption.contains("Clean ROM")) << rom.caption.toStdString();
            EXPECT_EQ(rom.shownFilters, QStringList({"SNES ROM Files (*.smc;*.fig;*.swc;*.sfc)",
                                                     "All Files ( *.* )"}));
            const FileDialogSeen& patch = FileDialogsSeen()[1];
            EXPECT_FALSE(patch.open);
            EXPECT_EQ(patch.shownFilters, QStringList({"BPS Patch (*.bps)", "IPS Patch (*.ips)"}));
            EXPECT_EQ(patch.shownFilter, "BPS Patch (*.bps)");
            EXPECT_EQ(patch.initialName, "clean.bps");
            EXPECT_EQ(patch.folder.toStdString(), dir.Path());
            EXPECT_EQ(patch.caption, "Save Patch As");

            // The patch is checked by what it does, not by its exact bytes: the format is detected
            // from the content, so a right extension is not enough, and applying it to a fresh
            // CleanRom() must give the edited image.
            const Bytes written = ReadFile(dir / c.file);
            EXPECT_EQ(DetectPatchFormat(written.data(), written.size()), c.format);
            Bytes out;
            std::string error;
            ASSERT_TRUE(ApplyPatchToRom(written, CleanRom(), clean, &out, nullptr, &error))
                << error;
            EXPECT_TRUE(out == edited);
            EXPECT_TRUE(Says(window, "patch saved: " + std::string(c.file))) << MessageLine(window);
        }
        // The image itself is not touched by saving a patch.
        EXPECT_TRUE(ImageNow() == edited);
        EXPECT_TRUE(g_romImage.IsDirty());
        // Covers the message of the last pass only, since each save replaces the line.
        EXPECT_FALSE(Says(window, "changes nothing")) << MessageLine(window);

        // The clean ROM against itself: the patch is written, with a warning.
        LoadRom(window, clean);
        AnswerFileDialogsInTurn({{clean, {}}, {dir / "same.bps", {}}});
        MenuByKeyboard(window, "P");
        EXPECT_TRUE(Exists(dir / "same.bps"));
        EXPECT_TRUE(Says(window, "patch saved: same.bps")) << MessageLine(window);
        EXPECT_TRUE(Says(window, "identical, so the patch changes nothing")) << MessageLine(window);
    });
}

TEST_F(PatchFiles, ApplyPatchChangesTheImageAndSaveWritesIt) {
    Bytes modified = CleanRom();
    // XOR with 0xFF changes the byte whatever value the pattern put there.
    modified[600] ^= 0xFF;
    modified.resize(modified.size() + 0x8000, 0xEA); // grown by 32 KiB
    Bytes patch;
    std::string error;
    ASSERT_TRUE(CreatePatchFromRoms(PatchFormat::Bps, CleanRom(), clean, modified, clean, "",
                                    &patch, nullptr, &error));
    ASSERT_TRUE(WriteFile(dir / "grow.bps", patch));
    RunInMainWindow([&](CMainDialog& window) {
        LoadRom(window, clean);
        AnswerFileDialogs(dir / "grow.bps");
        MenuByKeyboard(window, "Y");
        EXPECT_EQ(LastFileDialog().shownFilters,
                  QStringList({"Patch Files (*.bps;*.ips)", "All Files ( *.* )"}));
        EXPECT_TRUE(ImageNow() == modified);
        EXPECT_TRUE(g_romImage.IsDirty());
        // The grown file has 66048 + 32768 = 98816 bytes, and the image still starts behind the
        // 512-byte copier header.
        EXPECT_EQ(g_romImage.GetBase(), 512);
        EXPECT_TRUE(Says(window, "Patch applied: grow.bps")) << MessageLine(window);
        // A successful apply may leave a run going; the save waits until it has ended.
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
        window.OnSave();
        EXPECT_TRUE(ReadFile(clean) == modified);
    });
}

TEST_F(PatchFiles, APatchThatDoesNotFitChangesNothingAndSaysWhy) {
    Bytes other = CleanRom();
    // One changed bit is enough to make this another ROM, as a BPS patch stores the CRC32 of its
    // source.
    other[700] ^= 1;
    Bytes target = other;
    target[800] ^= 1;
    Bytes foreign;
    std::string error;
    ASSERT_TRUE(CreatePatchFromRoms(PatchFormat::Bps, other, "other.smc", target, "target.smc", "",
                                    &foreign, nullptr, &error));
    ASSERT_TRUE(WriteFile(dir / "foreign.bps", foreign));
    Bytes damaged = foreign;
    // This patch is now wrong twice, made for another ROM and damaged itself; the reason expected
    // below is the damage.
    damaged[damaged.size() / 2] ^= 0x10;
    ASSERT_TRUE(WriteFile(dir / "damaged.bps", damaged));
    // One complete IPS record (offset 1, length 1, byte 7) with no end marker behind it.
    ASSERT_TRUE(WriteFile(dir / "noeof.ips", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 7}));
    ASSERT_TRUE(WriteFile(dir / "empty.ips", {}));
    ASSERT_TRUE(WriteFile(dir / "text.ips", {'t', 'e', 'x', 't'}));
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"foreign.bps", "another ROM"}, {"damaged.bps", "own checksum fails"},
        {"noeof.ips", "\"EOF\""},       {"empty.ips", "empty"},
        {"text.ips", "no patch"},
    };
    RunInMainWindow([&](CMainDialog& window) {
        // Loaded once for all cases, so a refusal that altered the image would also show in the
        // cases after it.
        LoadRom(window, clean);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            AnswerFileDialogs(dir / c.file);
            window.OnApplyPatch();
            EXPECT_TRUE(Says(window, std::string("Can't apply ") + c.file)) << MessageLine(window);
            EXPECT_TRUE(Says(window, c.reason)) << MessageLine(window);
            EXPECT_TRUE(ImageNow() == CleanRom());
            EXPECT_FALSE(g_romImage.IsDirty());
            EXPECT_FALSE(RunExists());
        }
    });
}

TEST_F(PatchFiles, FixHeaderChecksumWritesThePairOrSaysThereIsNoHeader) {
    RunInMainWindow([&](CMainDialog& window) {
        LoadRom(window, clean);
        MenuByKeyboard(window, "C");
        RomHeaderInfo info;
        // 512 is the size of the copier header that CleanRom() puts before the image.
        ASSERT_TRUE(ReadRomHeader(g_romImage.Data(), g_romImage.GetSize(), 512, &info));
        EXPECT_TRUE(info.checksumOk);
        EXPECT_TRUE(g_romImage.IsDirty());
        // The message names the pair that was replaced, so it has to be read before the new one is
        // written.
        EXPECT_TRUE(Says(window, "(were 1234, 0000)")) << MessageLine(window);
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));

        // Saved, the pair is right: a second fix changes nothing and leaves
        // the ROM unmodified.
        window.OnSave();
        ASSERT_FALSE(g_romImage.IsDirty());
        const Bytes saved = ImageNow();
        MenuByKeyboard(window, "C");
        EXPECT_FALSE(g_romImage.IsDirty());
        EXPECT_FALSE(window.m_hWnd->isWindowModified());
        EXPECT_TRUE(ImageNow() == saved);
        EXPECT_TRUE(Says(window, "(already so)")) << MessageLine(window);
        // Can be checked at once: the run of the first fix was waited for above, so a run found
        // here would come from the second.
        EXPECT_FALSE(RunExists());

        const std::string plain = dir / "plain.sfc";
        ASSERT_TRUE(WriteFile(plain, Bytes(0x8000, 0)));
        LoadRom(window, plain);
        MenuByKeyboard(window, "C");
        EXPECT_TRUE(Says(window, "No valid internal header")) << MessageLine(window);
        EXPECT_TRUE(ImageNow() == Bytes(0x8000, 0));
        EXPECT_FALSE(RunExists());
    });
}

// Needs no files, hence no fixture. The Unload matters because the PatchFiles tests leave their
// ROM in the global image.
TEST(PatchFilesWithoutRom, EachCommandSaysThatNoRomIsLoaded) {
    g_romImage.Unload(); // as at start-up
    RunInMainWindow([&](CMainDialog& window) {
        // No file dialog answer is prepared, as the refusal has to come before any dialog. The
        // three messages differ, so a line left by the previous command cannot pass for the next.
        window.OnSavePatch();
        EXPECT_EQ(MessageLine(window), "Can't save a patch: no ROM is loaded");
        window.OnApplyPatch();
        EXPECT_EQ(MessageLine(window), "Can't apply a patch: no ROM is loaded");
        window.OnFixChecksum();
        EXPECT_EQ(MessageLine(window), "Can't fix the checksum: no ROM is loaded");
    });
}

} // namespace
