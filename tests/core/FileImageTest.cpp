// CFileImage: loading, the cursor and the base, bounded access, and the
// writing operations with their failure results.
#include "CFileImage.h"
#include "TempDir.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An image loaded from a new file with the given bytes.
struct LoadedImage {
    TempDir dir;
    std::string path;
    CFileImage image;

    explicit LoadedImage(const Bytes& bytes, const std::string& name = "rom.sfc")
        : path(dir.File(name)) {
        WriteFile(path, bytes);
        image.SetPath(path.c_str());
        EXPECT_EQ(image.Load(), 1);
    }
};

void ExpectNoBuffer(const CFileImage& image) {
    EXPECT_FALSE(image.HasBuffer());
    EXPECT_EQ(image.BufferSize(), 0u);
    EXPECT_EQ(image.IsLoaded(), 0);
}

} // namespace

TEST(FileImage, NewImageHoldsNothing) {
    CFileImage image;
    ExpectNoBuffer(image);
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(image.GetBase(), 0);
    EXPECT_EQ(image.Tell(), 0u);
    EXPECT_EQ(image.IsDirty(), 0);
    EXPECT_TRUE(image.GetPath().IsEmpty());
    // Every access on an image without a buffer is harmless.
    EXPECT_EQ(image.ByteAt(0), 0);
    EXPECT_EQ(image.ReadByte(), 0);
    image.WriteByte(7);
    EXPECT_EQ(image.IsDirty(), 0);
    EXPECT_EQ(image.Tell(), 2u);
    EXPECT_TRUE(image.TextAt(3, 0).IsEmpty());
    image.SetText("abc");
    EXPECT_EQ(image.IsDirty(), 0);
}

TEST(FileImage, LoadReadsWholeFile) {
    Bytes bytes = Counting(70000);
    LoadedImage t(bytes);
    EXPECT_EQ(t.image.GetSize(), 70000u);
    ASSERT_TRUE(t.image.HasBuffer());
    EXPECT_EQ(Bytes(t.image.Data(), t.image.Data() + t.image.GetSize()), bytes);
    EXPECT_EQ(t.image.IsDirty(), 0);
}

TEST(FileImage, BaseHidesHeader) {
    LoadedImage t(Counting(1024));
    t.image.SetBase(512);
    t.image.Seek(0);
    EXPECT_EQ(t.image.Tell(), 0u);
    EXPECT_EQ(t.image.ReadByte(), uint8_t(512));
    EXPECT_EQ(t.image.Tell(), 1u);
    EXPECT_EQ(t.image.ByteAt(5), uint8_t(517));
    EXPECT_EQ(t.image.Tell(), 1u);
    EXPECT_EQ(t.image.TextAt(2, 1), CString("\x01\x02", 2)); // file bytes 513, 514
    EXPECT_EQ(t.image.ByteAt(-511), 1);                      // inside the header
    EXPECT_EQ(t.image.ByteAt(-513), 0);                      // before the buffer
    EXPECT_EQ(t.image.ByteAt(511), uint8_t(1023));
    EXPECT_EQ(t.image.ByteAt(512), 0); // past the end
}

TEST(FileImage, SetBaseKeepsCursorAndShiftsTell) {
    LoadedImage t(Counting(1024));
    t.image.Seek(600);
    EXPECT_EQ(t.image.SetBase(512), 0);
    EXPECT_EQ(t.image.Tell(), 88u);
    EXPECT_EQ(t.image.SetBase(0), 512);
    EXPECT_EQ(t.image.Tell(), 600u);
}

TEST(FileImage, TextAtStopsAtZeroEndAndCount) {
    struct Case {
        const char* contents;
        int length;
        int32_t count;
        uint64_t index;
        const char* expected;
    };
    const Case cases[] = {
        {"ABCDEFGHI", 9, 3, 3, "DEF"},
        {"ABCDEFGHI", 9, 3, 7, "HI"},
        {"ABCDEFGHI", 9, 0, 0, ""},
        {"ABCDEFGHI", 9, -1, 0, ""},
        {"ABCDEFGHI", 9, 3, 9, ""},
        {"ABCDEFGHI", 9, 3, 1u << 31, ""},
        {"AB\0CDEF", 7, 3, 0, "AB"},
        {"AB\0CDEF", 7, 3, 2, ""},
        {"ABCDEFGHI", 9, 100, 0, "ABCDEFGHI"},
        {"ABCDEFGHI", 9, 3, ~uint64_t(0), ""},
    };
    for (const Case& c : cases) {
        LoadedImage t(Bytes(c.contents, c.contents + c.length));
        EXPECT_EQ(t.image.TextAt(c.count, c.index), CString(c.expected))
            << c.contents << " count " << c.count << " index " << c.index;
    }
}

TEST(FileImage, TextAtKeepsHighBytes) {
    LoadedImage t(Bytes{'L', 'D', 'A', 0xA0, 0xFF, 0});
    CString text = t.image.TextAt(16, 0);
    ASSERT_EQ(text.GetLength(), 5);
    EXPECT_EQ(uint8_t(text[3]), 0xA0);
    EXPECT_EQ(uint8_t(text[4]), 0xFF);
}

TEST(FileImage, AccessOutsideBufferIsHarmless) {
    LoadedImage t(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Positions that would reach the buffer again if they were cut to 32 bits.
    t.image.Seek((uint64_t(1) << 32) + 3);
    EXPECT_EQ(t.image.ReadByte(), 0);
    EXPECT_EQ(t.image.Tell(), (uint64_t(1) << 32) + 4);
    t.image.Seek((uint64_t(1) << 32) + 3);
    t.image.WriteByte(0xEE);
    EXPECT_EQ(t.image.IsDirty(), 0);
    EXPECT_EQ(t.image.TextAt(4, (uint64_t(1) << 32) + 3), CString());
    // Just past the end.
    t.image.Seek(10);
    EXPECT_EQ(t.image.ReadByte(), 0);
    t.image.Seek(10);
    t.image.WriteByte(0xEE);
    EXPECT_EQ(t.image.Tell(), 11u);
    EXPECT_EQ(t.image.IsDirty(), 0);
    // Negative index, and base plus index beyond the 32-bit range.
    EXPECT_EQ(t.image.ByteAt(-1), 0);
    EXPECT_EQ(t.image.ByteAt(INT32_MIN), 0);
    t.image.SetBase(INT32_MAX);
    EXPECT_EQ(t.image.ByteAt(INT32_MAX), 0);
    EXPECT_EQ(t.image.ByteAt(-INT32_MAX + 1), 2);
    // A negative base puts offset 0 before the buffer.
    t.image.SetBase(-2);
    t.image.Seek(0);
    EXPECT_EQ(t.image.ReadByte(), 0);
    EXPECT_EQ(t.image.ReadByte(), 0);
    EXPECT_EQ(t.image.ReadByte(), 1);
    EXPECT_EQ(t.image.TextAt(2, 2), CString("\x01\x02"));
    EXPECT_EQ(Bytes(t.image.Data(), t.image.Data() + 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(FileImage, WriteByteStoresAtCursorAndMarksDirty) {
    LoadedImage t(Bytes{1, 2, 3, 4});
    t.image.Seek(1);
    t.image.WriteByte(2); // the value already there
    EXPECT_EQ(t.image.IsDirty(), 1);
    t.image.WriteByte(0x99);
    EXPECT_EQ(t.image.Tell(), 3u);
    EXPECT_EQ(t.image.ByteAt(2), 0x99);
    EXPECT_EQ(ReadFile(t.path), (Bytes{1, 2, 3, 4})); // only in memory
}

TEST(FileImage, EmptyFileLoads) {
    LoadedImage t(Bytes{});
    EXPECT_EQ(t.image.IsLoaded(), 1);
    EXPECT_EQ(t.image.GetSize(), 0u);
    EXPECT_TRUE(t.image.HasBuffer());
    EXPECT_EQ(t.image.ReadByte(), 0);
    EXPECT_TRUE(t.image.TextAt(5, 0).IsEmpty());
}

TEST(FileImage, FailedLoadKeepsStateButDropsBuffer) {
    TempDir dir;
    std::string path = dir.File("rom.sfc");
    WriteFile(path, Counting(100));
    const std::string failingPaths[] = {dir.File("missing.sfc"), dir.Path(), ""};
    for (const std::string& failing : failingPaths) {
        CFileImage image;
        image.SetPath(path.c_str());
        ASSERT_EQ(image.Load(), 1);
        image.SetBase(4);
        image.Seek(10);
        image.WriteByte(0);
        image.SetPath(failing.c_str());
        EXPECT_EQ(image.Load(), 0) << failing;
        ExpectNoBuffer(image);
        EXPECT_EQ(image.GetSize(), 100u);
        EXPECT_EQ(image.GetBase(), 4);
        EXPECT_EQ(image.Tell(), 11u);
        EXPECT_EQ(image.IsDirty(), 1);
        EXPECT_EQ(image.ByteAt(0), 0); // no buffer behind the kept size
    }
}

// Load only reads: a file the user may not write loads (the unprivileged
// cases run as nobody in the reliability tests), one that cannot be read
// does not, and says why.
TEST(FileImage, ReadOnlyFileLoadsUnreadableSaysWhy) {
    TempDir dir;
    std::string path = dir.File("rom.sfc");
    WriteFile(path, Counting(16));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    CFileImage image;
    image.SetPath(path.c_str());
    EXPECT_EQ(image.Load(), 1);
    EXPECT_EQ(image.GetSize(), 16u);
    EXPECT_EQ(image.GetError(), "");
    image.SetPath(dir.File("missing.sfc").c_str());
    EXPECT_EQ(image.Load(), 0);
    EXPECT_EQ(image.GetError(), "No such file or directory");
    image.SetPath(dir.Path().c_str());
    EXPECT_EQ(image.Load(), 0);
    EXPECT_EQ(image.GetError(), "Is a directory");
}

// Files under /proc report the length 0 but have contents: read to the end.
TEST(FileImage, FileThatReportsNoLengthIsReadToItsEnd) {
    CFileImage image;
    image.SetPath("/proc/self/status");
    ASSERT_EQ(image.Load(), 1);
    EXPECT_GT(image.GetSize(), 0u);
    EXPECT_EQ(image.TextAt(5, 0), CString("Name:"));
}

TEST(FileImage, FileOf4GiBDoesNotLoad) {
    TempDir dir;
    std::string path = dir.File("huge.sfc");
    WriteFile(path, Bytes{});
    if (::truncate(path.c_str(), (off_t(1) << 32) + 1) != 0)
        GTEST_SKIP() << "no sparse file of 4 GiB here";
    CFileImage image;
    image.SetPath(path.c_str());
    EXPECT_EQ(image.Load(), 0);
    EXPECT_EQ(image.GetError(), FileTooLargeReason());
    ExpectNoBuffer(image);
    EXPECT_EQ(image.GetSize(), 0u);
}

// A reload holds the file's own bytes again: nothing is left to save (the
// window asks before a Load drops unsaved changes).
TEST(FileImage, ReloadDropsChangesAndIsClean) {
    LoadedImage t(Bytes{1, 2, 3, 4});
    t.image.Seek(0);
    t.image.WriteByte(0x55);
    ASSERT_EQ(t.image.Load(), 1);
    EXPECT_EQ(t.image.ByteAt(0), 1);
    EXPECT_EQ(t.image.IsDirty(), 0);
    EXPECT_EQ(t.image.Tell(), 1u);
    WriteFile(t.path, Bytes{9, 9}); // changed behind the image's back
    EXPECT_EQ(t.image.Save(), 1);
    EXPECT_EQ(ReadFile(t.path), (Bytes{9, 9})) << "nothing was due to be written";
}

TEST(FileImage, SaveWithoutChangesWritesNothing) {
    LoadedImage t(Bytes{1, 2, 3, 4});
    WriteFile(t.path, Bytes{9, 9}); // changed behind the image's back
    EXPECT_EQ(t.image.Save(), 1);
    EXPECT_EQ(ReadFile(t.path), (Bytes{9, 9}));
}

TEST(FileImage, SaveWritesWholeBufferHeaderIncluded) {
    Bytes bytes = Counting(0x8200);
    LoadedImage t(bytes);
    t.image.SetBase(0x200);
    t.image.Seek(0);
    t.image.WriteByte(0xAB);
    EXPECT_EQ(t.image.Save(), 1);
    EXPECT_EQ(t.image.IsDirty(), 0);
    bytes[0x200] = 0xAB;
    EXPECT_EQ(ReadFile(t.path), bytes);
    // A second Save writes nothing.
    WriteFile(t.path, Bytes{7});
    EXPECT_EQ(t.image.Save(), 1);
    EXPECT_EQ(ReadFile(t.path), Bytes{7});
}

TEST(FileImage, SaveLeavesFileExactlyAsImage) {
    // The file grew after the load: a save must not leave its old tail behind.
    LoadedImage t(Bytes{1, 2, 3, 4});
    WriteFile(t.path, Bytes{5, 5, 5, 5, 5, 5, 5, 5});
    t.image.Seek(3);
    t.image.WriteByte(0x44);
    EXPECT_EQ(t.image.Save(), 1);
    EXPECT_EQ(ReadFile(t.path), (Bytes{1, 2, 3, 0x44}));
}

TEST(FileImage, SaveKeepsPermissions) {
    LoadedImage t(Bytes{1, 2});
    ASSERT_EQ(::chmod(t.path.c_str(), 0640), 0);
    t.image.Seek(0);
    t.image.WriteByte(3);
    ASSERT_EQ(t.image.Save(), 1);
    struct stat st;
    ASSERT_EQ(::stat(t.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FileImage, FailedSaveReportsAndKeepsChanges) {
    LoadedImage t(Bytes{1, 2, 3});
    t.image.Seek(1);
    t.image.WriteByte(0x22);
    ASSERT_EQ(::unlink(t.path.c_str()), 0);
    ASSERT_EQ(::mkdir(t.path.c_str(), 0755), 0);
    EXPECT_EQ(t.image.Save(), 0);
    EXPECT_EQ(t.image.GetError(), "not a regular file");
    EXPECT_EQ(t.image.IsDirty(), 1);
    EXPECT_EQ(t.image.ByteAt(1), 0x22);
    // Once the folder is gone, the kept changes can still be saved; the
    // file is made anew (the window asks before it saves over a file that
    // changed or went away since it was loaded).
    ASSERT_EQ(::rmdir(t.path.c_str()), 0);
    EXPECT_EQ(t.image.ChangedOnDisk(), 1);
    EXPECT_EQ(t.image.Save(), 1);
    EXPECT_EQ(t.image.GetError(), "");
    EXPECT_EQ(t.image.IsDirty(), 0);
    EXPECT_EQ(ReadFile(t.path), (Bytes{1, 0x22, 3}));
    EXPECT_EQ(t.image.ChangedOnDisk(), 0);
}

// What another program did to the file since it was loaded: a changed
// length or modification time is seen; the image's own Save is not.
TEST(FileImage, ChangedOnDiskSeesOtherWriters) {
    LoadedImage t(Counting(10));
    EXPECT_EQ(t.image.ChangedOnDisk(), 0);
    Bytes longer = Counting(10);
    longer.push_back(0x55);
    WriteFile(t.path, longer);
    EXPECT_EQ(t.image.ChangedOnDisk(), 1);
    ASSERT_EQ(t.image.Load(), 1);
    EXPECT_EQ(t.image.ChangedOnDisk(), 0);
    // Same length, another modification time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, t.path.c_str(), times, 0), 0);
    EXPECT_EQ(t.image.ChangedOnDisk(), 1);
    ASSERT_EQ(t.image.Load(), 1);
    t.image.Seek(0);
    t.image.WriteByte(7);
    ASSERT_EQ(t.image.Save(), 1);
    EXPECT_EQ(t.image.ChangedOnDisk(), 0);
}

TEST(FileImage, SaveOfUnloadedImageWritesNothingAndClearsFlag) {
    LoadedImage t(Bytes{1, 2, 3});
    t.image.Seek(0);
    t.image.WriteByte(9);
    t.image.Unload();
    EXPECT_EQ(t.image.IsDirty(), 1);
    EXPECT_EQ(t.image.Save(), 1);
    EXPECT_EQ(t.image.IsDirty(), 0);
    EXPECT_EQ(ReadFile(t.path), (Bytes{1, 2, 3}));
}

TEST(FileImage, SaveThroughSymlinkReplacesTarget) {
    LoadedImage t(Bytes{1, 2, 3});
    std::string link = t.dir.File("link.sfc");
    ASSERT_EQ(::symlink(t.path.c_str(), link.c_str()), 0);
    CFileImage image;
    image.SetPath(link.c_str());
    ASSERT_EQ(image.Load(), 1);
    image.Seek(2);
    image.WriteByte(0x33);
    ASSERT_EQ(image.Save(), 1);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(t.path), (Bytes{1, 2, 0x33}));
}

TEST(FileImage, CreateForWriteLeavesTheFileUntilSave) {
    TempDir dir;
    std::string path = dir.File("listing.txt");
    WriteFile(path, BytesOf("old contents"));
    CFileImage image;
    image.SetPath(path.c_str());
    image.SetBase(3);
    image.Seek(5);
    ASSERT_EQ(image.CreateForWrite(5), 1);
    EXPECT_EQ(ReadFile(path), BytesOf("old contents"));
    EXPECT_EQ(image.IsLoaded(), 1);
    EXPECT_EQ(image.GetSize(), 5u);
    EXPECT_EQ(image.BufferSize(), 6u);
    EXPECT_EQ(image.GetBase(), 3);
    EXPECT_EQ(image.Tell(), 5u);
    EXPECT_EQ(image.IsDirty(), 0);
    image.SetText("hello");
    EXPECT_EQ(image.IsDirty(), 1);
    ASSERT_EQ(image.Save(), 1);
    EXPECT_EQ(ReadFile(path), BytesOf("hello"));
}

TEST(FileImage, SetTextIsCutToCreatedSize) {
    struct Case {
        uint32_t size;
        const char* text;
        Bytes file;
    };
    const Case cases[] = {
        {3, "abcdef", BytesOf("abc")},
        {0, "abc", Bytes{}},
        {5, "ab", Bytes{'a', 'b', 0, 0, 0}}, // the rest of the buffer is zero
        {4, "", Bytes{0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.File("out.txt");
        CFileImage image;
        image.SetPath(path.c_str());
        ASSERT_EQ(image.CreateForWrite(c.size), 1);
        image.SetText(c.text);
        EXPECT_EQ(image.TextAt(100, 0), CString(c.text).Left(int(c.size)));
        EXPECT_EQ(image.ByteAt(int32_t(c.size)), 0); // the terminator stays inside
        ASSERT_EQ(image.Save(), 1);
        EXPECT_EQ(ReadFile(path), c.file) << c.text << " in " << c.size;
    }
}

TEST(FileImage, SetTextStopsAtZeroByte) {
    TempDir dir;
    CFileImage image;
    image.SetPath(dir.File("out.txt").c_str());
    ASSERT_EQ(image.CreateForWrite(4), 1);
    image.SetText("wxyz");
    image.SetText(CString("a\0bc", 4));
    EXPECT_EQ(image.ByteAt(0), 'a');
    EXPECT_EQ(image.ByteAt(1), 0);
    EXPECT_EQ(image.ByteAt(2), 'y'); // not copied: behind the zero
}

TEST(FileImage, CreatedFileThatCannotBeWrittenSaysWhyAtSave) {
    TempDir dir;
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{dir.File("no/such/dir.txt"), "No such file or directory"},
                 {dir.Path(), "not a regular file"},
                 {"", "No such file or directory"}};
    for (const auto& c : cases) {
        CFileImage image;
        image.SetPath(c.path.c_str());
        ASSERT_EQ(image.CreateForWrite(8), 1);
        image.SetText("text");
        EXPECT_EQ(image.Save(), 0) << c.path;
        EXPECT_EQ(image.GetError(), c.reason) << c.path;
        EXPECT_EQ(image.IsDirty(), 1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(FileImage, AppendDataAddsAtEndOnly) {
    LoadedImage t(Counting(10));
    t.image.SetBase(2);
    t.image.Seek(3);
    const uint8_t extra[] = {0xA, 0xB, 0xC, 0xD, 0xE};
    EXPECT_EQ(t.image.AppendDataChecked(extra, 5), 1);
    Bytes expected = Counting(10);
    expected.insert(expected.end(), extra, extra + 5);
    EXPECT_EQ(ReadFile(t.path), expected);
    EXPECT_EQ(t.image.GetSize(), 10u);
    EXPECT_EQ(Bytes(t.image.Data(), t.image.Data() + 10), Counting(10));
    EXPECT_EQ(t.image.GetBase(), 2);
    EXPECT_EQ(t.image.Tell(), 3u);
    EXPECT_EQ(t.image.IsDirty(), 0);
    t.image.AppendData(extra, 2); // the unreported form does the same
    EXPECT_EQ(ReadFile(t.path).size(), 17u);
}

TEST(FileImage, AppendDataToMissingFileDoesNothing) {
    TempDir dir;
    std::string path = dir.File("missing.txt");
    CFileImage image;
    image.SetPath(path.c_str());
    const uint8_t extra[] = {1, 2};
    EXPECT_EQ(image.AppendDataChecked(extra, 2), 0);
    image.AppendData(extra, 2);
    struct stat st;
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    ExpectNoBuffer(image);
}

namespace {

// Lowers a resource limit for one scope (the soft limit only, so it can be
// raised again) and puts it back.
class LimitScope {
public:
    LimitScope(int resource, rlim_t limit) : m_resource(resource) {
        m_ok = ::getrlimit(resource, &m_previous) == 0;
        if (m_ok) {
            struct rlimit lowered = m_previous;
            lowered.rlim_cur = limit;
            m_ok = ::setrlimit(resource, &lowered) == 0;
        }
    }
    ~LimitScope() {
        if (m_ok)
            ::setrlimit(m_resource, &m_previous);
    }
    bool Ok() const { return m_ok; }

private:
    int m_resource;
    struct rlimit m_previous;
    bool m_ok = false;
};

} // namespace

// A write that runs out of room (the file-size limit stands in for a full
// disk) leaves the file as it was and the image dirty.
TEST(FileImage, WriteFailureLeavesFileIntactAndImageDirty) {
    Bytes original = Counting(4000);
    LoadedImage t(original);
    t.image.Seek(0);
    t.image.WriteByte(0xFF);
    ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
    {
        LimitScope limit(RLIMIT_FSIZE, 1000);
        ASSERT_TRUE(limit.Ok());
        EXPECT_EQ(t.image.Save(), 0);
        const uint8_t extra[2000] = {};
        EXPECT_EQ(t.image.AppendDataChecked(extra, sizeof extra), 0);
    }
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(t.image.IsDirty(), 1);
    EXPECT_EQ(ReadFile(t.path), original); // not replaced, not extended
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir.Path()),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
    EXPECT_EQ(t.image.Save(), 1);
    original[0] = 0xFF;
    EXPECT_EQ(ReadFile(t.path), original);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZOVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOVA_ADDRESS_SANITIZER 1
#endif
#endif

TEST(FileImage, FailedAllocationFailsLoad) {
#ifdef ZOVA_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    TempDir dir;
    std::string path = dir.File("big.sfc");
    WriteFile(path, Bytes{});
    const off_t size = off_t(512) << 20;
    if (::truncate(path.c_str(), size) != 0)
        GTEST_SKIP() << "no sparse file here";
    CFileImage image;
    image.SetPath(path.c_str());
    {
        // Leave far less address space than the file needs.
        long pageSize = ::sysconf(_SC_PAGESIZE);
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        ASSERT_GT(pages, 0u);
        LimitScope limit(RLIMIT_AS, rlim_t(pages) * rlim_t(pageSize) + (rlim_t(64) << 20));
        ASSERT_TRUE(limit.Ok());
        EXPECT_EQ(image.Load(), 0);
    }
    ExpectNoBuffer(image);
#endif
}
