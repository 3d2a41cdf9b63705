// zova-patch as a user runs it: each command, the format chosen by option or
// extension, the copier header, exit statuses and messages, and that nothing
// is written (or replaced) when it should not be.
#include "../reliability/Sandbox.h"
#include "ProgramRun.h"
#include "RomFixture.h"
#include "RomHeader.h"
#include "RomPatch.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using test_files::ReadFile;
using test_files::TempDir;
using test_files::WriteFile;
using test_programs::Result;

// Runs the zova-patch program with these arguments; callers check its exit status and what it
// wrote to standard output and standard error.
Result Patch(const std::vector<std::string>& args) {
    return test_programs::RunProgram(ZOVA_PATCH, args);
}

// Searches standard error only; what a command reports on standard output is checked through
// r.out. An empty text matches any output, so a row that carries "" must not rely on this check.
bool Says(const Result& r, const std::string& text) {
    return r.err.find(text) != std::string::npos;
}

// A LoROM image of `size` bytes with a valid header whose checksum pair is
// inconsistent, behind `copier` bytes.
Bytes Rom(uint32_t size, uint32_t copier) {
    Bytes image = test_files::PatternBytes(size, 21);
    // The header goes in while the image still starts at offset 0. Once the copier bytes are put
    // in front, the same header lies `copier` bytes further into the file.
    PutHeader(image, LOROM_HEADER_AT, "PATCH TOOL TEST", 0x20, 0, 0x8000);
    BreakChecksumPair(image, LOROM_HEADER_AT);
    Bytes file(copier, 0x77);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// Every test gets its own directory holding clean.smc and modified.smc, so it may overwrite or
// replace them without affecting another test. The copies in memory stay as SetUp made them and
// are what the files are compared with afterwards.
class ZovaPatch : public ::testing::Test {
protected:
    void SetUp() override {
        // 0x20000 bytes of image behind 512 bytes of copier header make a file of 131584 bytes.
        clean = Rom(0x20000, 512);
        modified = clean;
        // Starting at 600 keeps the changes behind the 512 copier bytes, so both files carry the
        // same copier header. The steps hit 600, 1597, 2594 and so on, 132 bytes in all, and XOR
        // with a nonzero value changes each of them.
        for (size_t i = 600; i < modified.size(); i += 997)
            modified[i] ^= 0x5A;
        // The modified ROM is also longer, so a patch must grow its target: 131584 + 32768 =
        // 164352 bytes. Adding exactly 32 KiB leaves the size modulo 32 KiB at 512, as it is for
        // the clean file.
        modified.resize(modified.size() + 0x8000, 0xEA);
        ASSERT_TRUE(WriteFile(dir / "clean.smc", clean));
        ASSERT_TRUE(WriteFile(dir / "modified.smc", modified));
    }
    TempDir dir{"zova-patch"};
    Bytes clean;
    Bytes modified;
};

TEST_F(ZovaPatch, CreateThenApplyGivesTheModifiedRomInEitherFormat) {
    // An option wins over the extension (--ips with p.bps gives IPS), the extension counts in
    // either case (p.IPS), and a name that tells nothing, such as p.patch, gives BPS.
    const struct {
        std::vector<std::string> options;
        const char* name;
        PatchFormat format;
    } cases[] = {
        {{}, "p.bps", PatchFormat::Bps},        {{}, "p.IPS", PatchFormat::Ips},
        {{"--ips"}, "p.bps", PatchFormat::Ips}, {{"--bps"}, "p.patch", PatchFormat::Bps},
        {{}, "p.patch", PatchFormat::Bps},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string patch = dir / c.name;
        // Both output names come up again in later rows, and apply refuses an output that exists
        // unless forced. That is why each round ends by unlinking the patch and the ROM.
        std::string out = dir / "out.smc";
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {dir / "clean.smc", dir / "modified.smc", patch});
        Result made = Patch(args);
        ASSERT_EQ(made.status, 0) << made.err;
        Bytes bytes = ReadFile(patch);
        // The format is read from the bytes written, not from the name, since in the third row the
        // two disagree.
        EXPECT_EQ(DetectPatchFormat(bytes.data(), bytes.size()), c.format);
        // The apply command gets no format option, so it has to recognise the patch by itself,
        // even an IPS patch named p.bps.
        Result applied = Patch({"apply", patch, dir / "clean.smc", out});
        ASSERT_EQ(applied.status, 0) << applied.err;
        EXPECT_TRUE(ReadFile(out) == modified);
        ::unlink(patch.c_str());
        ::unlink(out.c_str());
    }
}

TEST_F(ZovaPatch, InfoTellsWhatTheBpsHoldsWithoutTheCopierHeader) {
    ASSERT_EQ(Patch({"create", "--metadata", "<hack/>", dir / "clean.smc", dir / "modified.smc",
                     dir / "p.bps"})
                  .status,
              0);
    Result info = Patch({"info", dir / "p.bps"});
    ASSERT_EQ(info.status, 0) << info.err;
    // The sizes are those of the images without their 512 copier bytes: 131584 - 512 = 131072 for
    // the source and 164352 - 512 = 163840 for the target.
    const std::string expected = "format: BPS\nsource-size: " + std::to_string(clean.size() - 512) +
                                 "\ntarget-size: " + std::to_string(modified.size() - 512) + "\n";
    // A search with rfind from position 0 can only match at the start, so these three lines must
    // open the output.
    EXPECT_EQ(info.out.rfind(expected, 0), 0u) << info.out;
    EXPECT_NE(info.out.find("(holds)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("metadata: <hack/>\n"), std::string::npos) << info.out;
}

TEST_F(ZovaPatch, ExistingFilesAreReplacedOnlyWhenAsked) {
    // Three bytes that no ROM here could equal, so the check after the refusal shows that the old
    // content survived.
    const Bytes old = {1, 2, 3};
    ASSERT_TRUE(WriteFile(dir / "out.smc", old));
    ASSERT_EQ(Patch({"create", dir / "clean.smc", dir / "modified.smc", dir / "p.bps"}).status, 0);
    Result refused = Patch({"apply", dir / "p.bps", dir / "clean.smc", dir / "out.smc"});
    // An output that merely exists is a file error, status 1. Naming the ROM as its own output,
    // further down, is a usage error, status 2.
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Says(refused, "exists (--force replaces it)")) << refused.err;
    EXPECT_EQ(ReadFile(dir / "out.smc"), old);
    Result forced = Patch({"apply", "--force", dir / "p.bps", dir / "clean.smc", dir / "out.smc"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(ReadFile(dir / "out.smc") == modified);
    // In place: over the ROM itself, and only with --in-place.
    Result same = Patch({"apply", dir / "p.bps", dir / "clean.smc", dir / "clean.smc"});
    EXPECT_EQ(same.status, 2);
    EXPECT_TRUE(Says(same, "--in-place")) << same.err;
    Result inPlace = Patch({"apply", "--in-place", dir / "p.bps", dir / "clean.smc"});
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    // From here on clean.smc holds the modified ROM, 32 KiB longer than the source the patch was
    // made from, which is what the second run trips over.
    EXPECT_TRUE(ReadFile(dir / "clean.smc") == modified);
    // Applied again, the patch no longer fits: refused, the ROM untouched.
    Result again = Patch({"apply", "--in-place", dir / "p.bps", dir / "clean.smc"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(Says(again, "ROM of")) << again.err;
    EXPECT_TRUE(ReadFile(dir / "clean.smc") == modified);
}

TEST_F(ZovaPatch, BadInputAndBadUsageSayWhyAndWriteNothing) {
    ASSERT_TRUE(WriteFile(dir / "empty.ips", {}));
    ASSERT_TRUE(WriteFile(dir / "text.ips", {'h', 'e', 'l', 'l', 'o'}));
    // One whole IPS record after the "PATCH" mark: offset 0 0 1, length 0 1, then the single data
    // byte 9. The file ends there, so the closing "EOF" is all that is absent.
    ASSERT_TRUE(WriteFile(dir / "noeof.ips", {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 9}));
    Bytes other = Rom(0x20000, 0); // the clean ROM without its header: the patch fits ...
    ASSERT_TRUE(WriteFile(dir / "headerless.smc", other));
    // One flipped bit leaves the size as it was, so the refusal has to come from the content and
    // not from the length.
    other[0x100] ^= 1; // ... but not once a byte differs
    ASSERT_TRUE(WriteFile(dir / "other.smc", other));
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(Patch({"create", dir / "clean.smc", dir / "modified.smc", dir / "p.bps"}).status, 0);
    const std::string out = dir / "never.smc";
    // Status 2 rows are mistakes in the command line, status 1 rows are files or patches that
    // cannot be used. Names such as "a" and "b" are never created here; getting 2 for them instead
    // of "No such file" shows that usage is judged before any file is opened.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"apply", dir / "p.bps", dir / "headerless.smc", out}, 0, ""},
        {{}, 2, "no command"},
        {{"frobnicate", "a"}, 2, "unknown command"},
        {{"apply", "--frob", "a", "b", "c"}, 2, "unknown option '--frob'"},
        {{"apply", dir / "p.bps", dir / "clean.smc"}, 2, "takes 3 files"},
        {{"create", "--ips", "--bps", "a", "b", "c"}, 2, "exclude each other"},
        {{"apply", "--ips", "a", "b", "c"}, 2, "belong to create"},
        {{"create", "--ips", "--metadata", "x", "a", "b", "c.ips"}, 2, "no metadata"},
        {{"apply", dir / "missing.bps", dir / "clean.smc", out}, 1, "No such file"},
        {{"apply", dir / "folder", dir / "clean.smc", out}, 1, "is a directory"},
        {{"apply", dir / "empty.ips", dir / "clean.smc", out}, 1, "empty"},
        {{"apply", dir / "text.ips", dir / "clean.smc", out}, 1, "no patch"},
        {{"apply", dir / "noeof.ips", dir / "clean.smc", out}, 1, "\"EOF\""},
        {{"apply", dir / "p.bps", dir / "other.smc", out}, 1, "another ROM"},
        {{"info", dir / "text.ips"}, 1, "no patch"},
        {{"fix-checksum", dir / "text.ips", out}, 1, "no valid internal header"},
        {{"apply", dir / "p.bps", dir / "clean.smc", dir / "folder"}, 1, "is a directory"},
        {{"apply", dir / "p.bps", dir / "clean.smc", dir / "no/such/folder.smc"},
         1,
         "No such file"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        Result r = Patch(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            // A ROM given without a copier header comes out without one, so the result is the
            // modified file less its first 512 bytes.
            Bytes expected(modified.begin() + 512, modified.end());
            EXPECT_TRUE(ReadFile(out) == expected);
            ::unlink(out.c_str());
            // The output was just removed, so the later rows can expect it to be absent; the
            // checks below are for failures only.
            continue;
        }
        EXPECT_TRUE(Says(r, c.message)) << r.err;
        // Errors begin with the program's name, so the match must be at position 0.
        EXPECT_TRUE(r.err.rfind("zova-patch: ", 0) == 0) << r.err;
        EXPECT_FALSE(sandbox::Exists(out));
    }
    // Help that was asked for goes to standard output with status 0, whereas a call without a
    // command is a usage error.
    Result help = Patch({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("copier header"), std::string::npos);
    EXPECT_NE(help.out.find("named *.sfc or *.smc"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status: 0 done, 1 a file or patch error, 2 a usage error"),
              std::string::npos);
}

TEST_F(ZovaPatch, AnOutputThatIsAnInputIsRefusedEvenWithForce) {
    ASSERT_EQ(Patch({"create", dir / "clean.smc", dir / "modified.smc", dir / "p.bps"}).status, 0);
    const Bytes patch = ReadFile(dir / "p.bps");
    // A hard link is a second name for the same file, so comparing the paths as text would not
    // find that hard.smc is clean.smc.
    ASSERT_EQ(::link((dir / "clean.smc").c_str(), (dir / "hard.smc").c_str()), 0);
    // A relative link target is resolved from the directory of the link, so both links lead to the
    // files beside them.
    ASSERT_EQ(::symlink("modified.smc", (dir / "soft.smc").c_str()), 0);
    ASSERT_EQ(::symlink("p.bps", (dir / "soft.bps").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"create", "--force", dir / "clean.smc", dir / "modified.smc", dir / "clean.smc"},
         "it is the clean ROM itself"},
        {{"create", "--force", dir / "clean.smc", dir / "modified.smc", dir / "hard.smc"},
         "it is the clean ROM itself"},
        {{"create", "--force", dir / "clean.smc", dir / "modified.smc", dir / "soft.smc"},
         "it is the modified ROM itself"},
        {{"apply", "--force", dir / "p.bps", dir / "clean.smc", dir / "p.bps"},
         "it is the patch itself"},
        {{"apply", "--force", dir / "p.bps", dir / "clean.smc", dir / "soft.bps"},
         "it is the patch itself"},
        {{"apply", "--in-place", dir / "p.bps", dir / "soft.bps"}, "it is the patch itself"},
    };
    for (const auto& c : cases) {
        // The last argument is the file that would be written in every row; with --in-place that
        // is the ROM argument, here a link to the patch.
        SCOPED_TRACE(c.args.back());
        Result r = Patch(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Says(r, c.says)) << r.err;
        // All three inputs are compared after each row, so damage is reported under the row that
        // caused it.
        EXPECT_TRUE(ReadFile(dir / "clean.smc") == clean);
        EXPECT_TRUE(ReadFile(dir / "modified.smc") == modified);
        EXPECT_TRUE(ReadFile(dir / "p.bps") == patch);
    }
}

TEST_F(ZovaPatch, ADanglingSymbolicLinkIsNeitherWrittenThroughNorReplaced) {
    ASSERT_EQ(Patch({"create", dir / "clean.smc", dir / "modified.smc", dir / "p.bps"}).status, 0);
    ASSERT_EQ(::symlink("gone/out.smc", (dir / "out.smc").c_str()), 0);
    // The outcome must be the same with and without --force, and the message must not offer an
    // option that would not help.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        std::vector<std::string> args = {"apply", dir / "p.bps", dir / "clean.smc",
                                         dir / "out.smc"};
        if (force)
            args.insert(args.begin() + 1, "--force");
        Result r = Patch(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Says(r, "is a symbolic link to 'gone/out.smc', which does not exist")) << r.err;
        EXPECT_FALSE(Says(r, "--force replaces it")) << r.err;
        // Writing through the link would need the directory "gone", so it must not have been
        // created either.
        EXPECT_FALSE(sandbox::Exists(dir / "gone"));
        struct stat st;
        // lstat looks at the link itself; stat would follow it and fail because its target does
        // not exist.
        ASSERT_EQ(::lstat((dir / "out.smc").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

TEST_F(ZovaPatch, AStandardOutputThatFailsFailsTheCommand) {
    // As zova-dis: exit 1 and a message, also when the file itself is written.
    const std::string program = ZOVA_PATCH;
    const struct {
        std::string command;
        const char* says;
    } cases[] = {
        {program + " --help", "cannot write the help text"},
        {program + " info '" + (dir / "p.bps") + "'", "cannot write the patch information"},
        {program + " fix-checksum '" + (dir / "clean.smc") + "' '" + (dir / "fixed.smc") + "'",
         "cannot write the report"},
    };
    // The info row needs a readable patch, otherwise it would fail for the absent file and not for
    // its output.
    ASSERT_EQ(Patch({"create", dir / "clean.smc", dir / "modified.smc", dir / "p.bps"}).status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string err = dir / "err.txt";
        // Writes to /dev/full fail as on a full disk. The shell does the redirection, and standard
        // error goes to a file of its own so that the message can still be read.
        const int status = std::system((c.command + " > /dev/full 2> '" + err + "'").c_str());
        // std::system returns a wait status, so the exit code may be taken from it only after a
        // normal exit.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const Bytes message = ReadFile(err);
        EXPECT_NE(std::string(message.begin(), message.end()).find(c.says), std::string::npos);
    }
    // The ROM is written although the report about it fails; status 1 here does not mean that
    // there is no output file.
    EXPECT_TRUE(sandbox::Exists(dir / "fixed.smc"));
}

TEST_F(ZovaPatch, FixChecksumSkipsTheHeaderThatZovaDisSkips) {
    // A 1024-byte copier header: the size modulo 32 KiB, as --info has it.
    ASSERT_TRUE(WriteFile(dir / "big.smc", Rom(0x20000, 1024)));
    Result r = Patch({"fix-checksum", dir / "big.smc", dir / "fixed.smc"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes fixed = ReadFile(dir / "fixed.smc");
    RomHeaderInfo info;
    // The 1024 passed here places the internal header behind the copier bytes, and checksumOk then
    // tells whether the stored pair is right.
    ASSERT_TRUE(ReadRomHeader(fixed.data(), uint32_t(fixed.size()), 1024, &info));
    EXPECT_TRUE(info.checksumOk);
}

TEST_F(ZovaPatch, FixChecksumWritesTheHeadersChecksumAndComplement) {
    Result r = Patch({"fix-checksum", dir / "clean.smc", dir / "fixed.smc"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes fixed = ReadFile(dir / "fixed.smc");
    // This has to hold before the loop below, which indexes both buffers by the size of one.
    ASSERT_EQ(fixed.size(), clean.size());
    RomHeaderInfo info;
    ASSERT_TRUE(ReadRomHeader(fixed.data(), uint32_t(fixed.size()), 512, &info));
    EXPECT_TRUE(info.checksumOk);
    EXPECT_NE(r.out.find("(were 1234, 0000)"), std::string::npos) << r.out;
    // Only the four bytes of the pair changed.
    size_t differing = 0;
    for (size_t i = 0; i < fixed.size(); ++i)
        differing += fixed[i] != clean[i] ? 1 : 0;
    // At most four, not exactly four, since a new checksum byte may happen to equal the old one.
    EXPECT_LE(differing, 4u);
    EXPECT_TRUE(ReadFile(dir / "clean.smc") == clean);
    // A second run finds the pair already right, which counts as success and is reported as such.
    Result again = Patch({"fix-checksum", "--in-place", dir / "fixed.smc"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("(already so)"), std::string::npos) << again.out;
}

TEST(WholeFile, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    sandbox::TempDir dir;
    const std::string locked = dir / "locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    ASSERT_TRUE(sandbox::TakeWriteFromUser(locked));
    // The verdict travels back as the return value: 0 if the write failed with the expected
    // reason, 1 if not. The value -1 stands apart and means that the function could not be run as
    // another user.
    int result = sandbox::RunAsNobody([&] {
        std::string reason;
        WriteOutcome o = WriteWholeFile(locked + "/new.bps", "BPS1", 4, false, &reason);
        return o == WriteOutcome::Failed && reason == "Permission denied" ? 0 : 1;
    });
    ASSERT_NE(result, -1) << "could not run as an unprivileged user";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(sandbox::Exists(locked + "/new.bps"));
    // An empty directory also rules out a leftover under some other name, which the check for
    // new.bps alone would miss.
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

} // namespace
