// The platform core: files on POSIX descriptors, the atomic replacement of a
// file's contents, the program's directory and the millisecond clock.
#include "CFile.h"
#include "Clock.h"
#include "ProgramDir.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(File, ReadWriteOpensOnlyExistingRegularFiles) {
    TempDir dir;
    std::string path = dir.File("a.bin");
    CFile file;
    EXPECT_EQ(file.Open(path.c_str(), CFile::modeReadWrite), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Open(dir.Path().c_str(), CFile::modeReadWrite), 0);
    EXPECT_EQ(file.Open("/dev/null", CFile::modeReadWrite), 0);
    EXPECT_EQ(file.Open(nullptr, CFile::modeReadWrite), 0);
    EXPECT_FALSE(file.IsOpen());
    struct stat st;
    EXPECT_NE(::stat(path.c_str(), &st), 0); // not created
    WriteFile(path, Counting(10));
    EXPECT_EQ(file.Open(path.c_str(), CFile::modeReadWrite), 1);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
}

TEST(File, CreateTruncatesOrCreates) {
    TempDir dir;
    std::string path = dir.File("a.bin");
    WriteFile(path, Counting(10));
    CFile file;
    ASSERT_EQ(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite), 1);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_TRUE(file.Write("xyz", 3));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(path), BytesOf("xyz"));
    std::string fresh = dir.File("b.bin");
    ASSERT_EQ(file.Open(fresh.c_str(), CFile::modeCreate | CFile::modeWrite), 1);
    file.Close();
    EXPECT_EQ(ReadFile(fresh), Bytes{});
    EXPECT_EQ(file.Open(dir.File("no/dir/c.bin").c_str(), CFile::modeCreate | CFile::modeWrite), 0);
}

TEST(File, ReadSeekWriteAndLength) {
    TempDir dir;
    std::string path = dir.File("a.bin");
    WriteFile(path, Counting(10));
    CFile file;
    ASSERT_EQ(file.Open(path.c_str(), CFile::modeReadWrite), 1);
    uint8_t buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(buffer[3], 3);
    EXPECT_EQ(file.Read(buffer, 16), 6u); // only what is left
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(file.Read(buffer, 16), 0u);
    EXPECT_EQ(file.Seek(0, CFile::end), 10);
    EXPECT_TRUE(file.Write("\xAA\xBB", 2));
    EXPECT_EQ(file.Seek(0, CFile::begin), 0);
    EXPECT_TRUE(file.Write("\xCC", 1));
    EXPECT_EQ(file.Seek(-1, CFile::current), 0);
    EXPECT_EQ(file.Seek(-1, CFile::begin), -1);
    EXPECT_EQ(file.Seek(0, 7), -1);
    EXPECT_EQ(file.GetLength(), 12u);
    EXPECT_TRUE(file.SetLength(11));
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());
    Bytes expected = Counting(10);
    expected[0] = 0xCC;
    expected.push_back(0xAA);
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(File, ClosedFileFailsQuietly) {
    CFile file;
    uint8_t buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_FALSE(file.Write(buffer, 4));
    EXPECT_EQ(file.Seek(0, CFile::begin), -1);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_FALSE(file.SetLength(0));
    EXPECT_FALSE(file.Flush());
    EXPECT_TRUE(file.Close());
}

TEST(File, WriteGoesToReadOnlyOpenFails) {
    TempDir dir;
    std::string path = dir.File("a.bin");
    WriteFile(path, Counting(4));
    CFile file;
    ASSERT_EQ(file.Open(path.c_str(), CFile::modeRead), 1);
    EXPECT_FALSE(file.Write("x", 1));
    file.Close();
    EXPECT_EQ(ReadFile(path), Counting(4));
}

namespace {
// Names in `dir` other than the given ones: left-over temporary files.
std::vector<std::string> OtherEntries(const std::string& dir, std::vector<std::string> known) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}
} // namespace

TEST(ReplaceFile, ReplacesWholeContentsAndKeepsMode) {
    TempDir dir;
    std::string path = dir.File("rom.sfc");
    WriteFile(path, Counting(100));
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    Bytes fresh = BytesOf("short");
    ASSERT_TRUE(ReplaceFileContents(path.c_str(), fresh.data(), fresh.size()));
    EXPECT_EQ(ReadFile(path), fresh);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ASSERT_TRUE(ReplaceFileContents(path.c_str(), nullptr, 0));
    EXPECT_EQ(ReadFile(path), Bytes{});
    EXPECT_TRUE(OtherEntries(dir.Path(), {"rom.sfc"}).empty());
}

TEST(ReplaceFile, KeepsOwnerAndSpecialBitsWhenRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user";
    TempDir dir;
    std::string path = dir.File("rom.sfc");
    WriteFile(path, Counting(8));
    ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06750), 0); // a change of owner would clear these bits
    ASSERT_TRUE(ReplaceFileContents(path.c_str(), "new", 3));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 06750u);
    EXPECT_EQ(ReadFile(path), BytesOf("new"));
}

TEST(ReplaceFile, RelativePathAndSymlink) {
    TempDir dir;
    std::string target = dir.File("target.bin");
    WriteFile(target, Counting(3));
    ASSERT_EQ(::symlink("target.bin", dir.File("link.bin").c_str()), 0);
    std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    bool replaced = ReplaceFileContents("link.bin", "ab", 2);
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    ASSERT_TRUE(replaced);
    struct stat st;
    ASSERT_EQ(::lstat(dir.File("link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(target), BytesOf("ab"));
    EXPECT_TRUE(OtherEntries(dir.Path(), {"target.bin", "link.bin"}).empty());
}

TEST(ReplaceFile, RefusesWhatIsNoRegularFile) {
    TempDir dir;
    ASSERT_EQ(::symlink("nowhere", dir.File("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    const std::string paths[] = {dir.File("missing"), dir.File("dangling"), dir.File("sub"), ""};
    for (const std::string& path : paths)
        EXPECT_FALSE(ReplaceFileContents(path.c_str(), "x", 1)) << path;
    EXPECT_FALSE(ReplaceFileContents(nullptr, "x", 1));
    struct stat st;
    EXPECT_NE(::stat(dir.File("missing").c_str(), &st), 0);
    EXPECT_TRUE(OtherEntries(dir.Path(), {"dangling", "sub"}).empty());
    // Bytes promised but not given.
    WriteFile(dir.File("f"), Counting(2));
    EXPECT_FALSE(ReplaceFileContents(dir.File("f").c_str(), nullptr, 2));
    EXPECT_EQ(ReadFile(dir.File("f")), Counting(2));
}

// Run as a child from a copy of this program placed in a long directory: it
// writes what it found as its own directory to the file the parent names.
TEST(ProgramDirectory, ReportsDirectoryOfRunningProgram) {
    if (const char* out = std::getenv("ZOVA_PROGRAM_DIR_OUT")) {
        std::string dir = GetProgramDirectory().str();
        WriteFile(out, Bytes(dir.begin(), dir.end()));
        return;
    }
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(GetProgramDirectory().str(), self.parent_path().string());

    // A directory far longer than any fixed path buffer.
    TempDir dir;
    std::string longDir = dir.Path();
    for (int i = 0; i < 12; ++i)
        longDir += "/" + std::string(40, char('a' + i));
    std::filesystem::create_directories(longDir);
    std::string copy = longDir + "/zova_core_tests";
    std::filesystem::copy_file(self, copy);
    std::string out = dir.File("out.txt");
    std::string command = "ZOVA_PROGRAM_DIR_OUT='" + out + "' '" + copy +
                          "' --gtest_filter=ProgramDirectory.ReportsDirectoryOfRunningProgram"
                          " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Bytes reported = ReadFile(out);
    EXPECT_GT(longDir.size(), 500u);
    EXPECT_EQ(std::string(reported.begin(), reported.end()), longDir);
}

TEST(Clock, CountsMillisecondsOfSteadyClock) {
    uint32_t before = timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint32_t after = timeGetTime();
    // A sleep lasts at least its length; unsigned subtraction survives a wrap.
    EXPECT_GE(uint32_t(after - before), 20u);
    auto steady = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    EXPECT_LE(uint32_t(uint32_t(steady) - after), 1000u);
}
