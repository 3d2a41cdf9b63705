// The platform core: files on POSIX descriptors, the program's directory
// and the millisecond clock.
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

// A refused open returns 0 and leaves the object closed and reusable, so one CFile can go through
// a missing path, a directory, a device and a null path before the open that succeeds.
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
    // The path is checked before WriteFile creates it; after that line the check could no longer
    // tell whether the refused open had made the file.
    struct stat st;
    EXPECT_NE(::stat(path.c_str(), &st), 0); // not created
    WriteFile(path, Counting(10));
    EXPECT_EQ(file.Open(path.c_str(), CFile::modeReadWrite), 1);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
}

// With modeCreate an existing file is emptied on opening. Without the truncation the result would
// be "xyz" followed by the old bytes from index 3 on.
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
    // Creating makes the file but not its parent folders, so a path through a missing folder
    // fails.
    EXPECT_EQ(file.Open(dir.File("no/dir/c.bin").c_str(), CFile::modeCreate | CFile::modeWrite), 0);
}

// The file position is carried through the whole test: the reads move it from 0 to 4 and then to
// 10, and every later step depends on where the one before it left off.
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
    // Written at position 10, the two bytes take indexes 10 and 11, so the length grows to 12.
    EXPECT_TRUE(file.Write("\xAA\xBB", 2));
    EXPECT_EQ(file.Seek(0, CFile::begin), 0);
    EXPECT_TRUE(file.Write("\xCC", 1));
    // Writing 0xCC moved the position to 1, so one step back lands on 0.
    EXPECT_EQ(file.Seek(-1, CFile::current), 0);
    // A target before the start and an unknown origin both give -1.
    EXPECT_EQ(file.Seek(-1, CFile::begin), -1);
    EXPECT_EQ(file.Seek(0, 7), -1);
    EXPECT_EQ(file.GetLength(), 12u);
    // Cutting to 11 bytes drops the 0xBB at index 11, so only 0xAA is expected after the original
    // ten.
    EXPECT_TRUE(file.SetLength(11));
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());
    Bytes expected = Counting(10);
    expected[0] = 0xCC;
    expected.push_back(0xAA);
    EXPECT_EQ(ReadFile(path), expected);
}

// On an object that was never opened each operation returns its failure or zero value, except
// Close, which succeeds because there is nothing to close.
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

// Run as a child from a copy of this program placed in a long directory: it
// writes what it found as its own directory to the file the parent names.
TEST(ProgramDirectory, ReportsDirectoryOfRunningProgram) {
    // The environment variable tells child from parent. The child must return here, or it would
    // make another copy and start it in turn.
    if (const char* out = std::getenv("ZOVA_PROGRAM_DIR_OUT")) {
        std::string dir = GetProgramDirectory().str();
        WriteFile(out, Bytes(dir.begin(), dir.end()));
        return;
    }
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(GetProgramDirectory().str(), self.parent_path().string());

    // A directory far longer than any fixed path buffer.
    TempDir dir;
    // Twelve levels of a slash and 40 letters add 492 characters to the temporary path, while each
    // single name stays well below the usual limit of 255 bytes.
    std::string longDir = dir.Path();
    for (int i = 0; i < 12; ++i)
        longDir += "/" + std::string(40, char('a' + i));
    std::filesystem::create_directories(longDir);
    std::string copy = longDir + "/zova_core_tests";
    std::filesystem::copy_file(self, copy);
    std::string out = dir.File("out.txt");
    // The variable is set for the child alone, the quotes keep each path one shell word, and the
    // filter limits the child to this test. A failure in the child makes its exit status non-zero,
    // which the check of system's result catches.
    std::string command = "ZOVA_PROGRAM_DIR_OUT='" + out + "' '" + copy +
                          "' --gtest_filter=ProgramDirectory.ReportsDirectoryOfRunningProgram"
                          " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Bytes reported = ReadFile(out);
    EXPECT_GT(longDir.size(), 500u);
    EXPECT_EQ(std::string(reported.begin(), reported.end()), longDir);
}

// For a wrap between the readings, take 0xFFFFFFF8 before and 0x0000000C after: their difference
// as uint32_t is still 20.
TEST(Clock, CountsMillisecondsOfSteadyClock) {
    uint32_t before = timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint32_t after = timeGetTime();
    // A sleep lasts at least its length; unsigned subtraction survives a wrap.
    EXPECT_GE(uint32_t(after - before), 20u);
    auto steady = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    // Only the low 32 bits of the steady clock are compared. It is read after the other clock, so
    // the difference is small and not negative; a clock with another starting point would almost
    // surely miss the one-second margin.
    EXPECT_LE(uint32_t(uint32_t(steady) - after), 1000u);
}
