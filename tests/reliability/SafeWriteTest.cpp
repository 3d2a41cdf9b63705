// The safe file writer: a whole file replaced in one step where that is
// safe, written in place where only that works (as an ordinary user: the
// cases run in a child that has dropped to nobody), and never a stray file
// or a lost old file after a failure, a discard or a kill.
#include "FileBackup.h"
#include "SafeFileWriter.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace sandbox;

namespace {

Bytes BytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The names in `dir`, sorted: what a write left there.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

// Open, one Write per piece, Commit; the method it took, or None on failure.
CSafeFileWriter::Method WriteWhole(const std::string& path, const std::vector<Bytes>& pieces,
                                   std::string* error = nullptr) {
    CSafeFileWriter writer;
    uint64_t size = 0;
    for (const Bytes& piece : pieces)
        size += piece.size();
    bool ok = writer.Open(path.c_str(), size);
    for (const Bytes& piece : pieces)
        ok = ok && writer.Write(piece.data(), piece.size());
    CSafeFileWriter::Method method = writer.GetMethod();
    ok = ok && writer.Commit();
    if (error)
        *error = writer.Error();
    return ok ? method : CSafeFileWriter::Method::None;
}

using Method = CSafeFileWriter::Method;

// Points the user's cache folder (where an in-place write keeps its copy
// when the file's folder takes none) at `folder` while the object lives.
class CacheFolder {
public:
    explicit CacheFolder(const std::string& folder) {
        if (const char* old = std::getenv("XDG_CACHE_HOME"))
            m_old = old, m_had = true;
        ::mkdir(folder.c_str(), 0755);
        GiveToUser(folder);
        ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
    ~CacheFolder() {
        if (m_had)
            ::setenv("XDG_CACHE_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }

private:
    std::string m_old;
    bool m_had = false;
};

// A file with a second name in its own folder, owned by the user: one that
// is written in place.
std::string HardLinked(const TempDir& dir, const Bytes& bytes) {
    const std::string path = dir.File("rom.sfc");
    EXPECT_TRUE(WriteFile(path, bytes));
    EXPECT_EQ(::link(path.c_str(), dir.File("other.sfc").c_str()), 0);
    return path;
}

// What `getfacl` prints for `path` (its ACL, owner and group), or "" when
// the tool is missing.
std::string AclOf(const std::string& path) {
    std::string command = "getfacl -cp '" + path + "' 2>/dev/null";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            text += line;
        ::pclose(pipe);
    }
    return text;
}

} // namespace

TEST(SafeWrite, ReplacesOwnFileKeepingModeAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir.File("rom.sfc");
    ASSERT_TRUE(WriteFile(path, PatternBytes(100)));
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    const ino_t before = StatOf(path).st_ino;
    // Streamed in several pieces, shorter than the old file.
    EXPECT_EQ(WriteWhole(path, {BytesOf("sh"), BytesOf("o"), BytesOf("rt")}), Method::Replace);
    EXPECT_EQ(ReadFile(path), BytesOf("short"));
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0604u);
    EXPECT_NE(StatOf(path).st_ino, before) << "replaced, not rewritten";
    EXPECT_EQ(WriteWhole(path, {}), Method::Replace);
    EXPECT_EQ(ReadFile(path), Bytes{});
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"rom.sfc"});
}

TEST(SafeWrite, NewFileGetsTheUsualModeAndALinkIsFollowed) {
    TempDir dir;
    const mode_t old = ::umask(022);
    const std::string fresh = dir.File("notes.txt");
    EXPECT_EQ(WriteWhole(fresh, {BytesOf("A\n")}), Method::Replace);
    ::umask(old);
    EXPECT_EQ(ReadFile(fresh), BytesOf("A\n"));
    EXPECT_EQ(StatOf(fresh).st_mode & 07777, 0644u);

    ASSERT_TRUE(WriteFile(dir.File("target.bin"), PatternBytes(3)));
    ASSERT_EQ(::symlink("target.bin", dir.File("link.bin").c_str()), 0);
    EXPECT_EQ(WriteWhole(dir.File("link.bin"), {BytesOf("ab")}), Method::Replace);
    struct stat st;
    ASSERT_EQ(::lstat(dir.File("link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir.File("target.bin")), BytesOf("ab"));
    EXPECT_EQ(Entries(dir.Path()),
              (std::vector<std::string>{"link.bin", "notes.txt", "target.bin"}));
}

TEST(SafeWrite, RefusesWhatIsNoFileWithTheReason) {
    TempDir dir;
    ASSERT_EQ(::symlink("nowhere", dir.File("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.File("sub"), "not a regular file"},
        {dir.File("dangling"), "the symbolic link points to no file"},
        {dir.File("no/such/folder.txt"), "No such file or directory"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(WriteWhole(c.path, {BytesOf("x")}, &error), Method::None) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
    }
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"dangling", "sub"}));
}

TEST(SafeWrite, DiscardOrKillLeavesTheOldFileAndNoDebris) {
    TempDir dir;
    const std::string path = dir.File("rom.sfc");
    const Bytes original = PatternBytes(4096);
    ASSERT_TRUE(WriteFile(path, original));
    {
        CSafeFileWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.Write("new", 3));
        CSafeFileWriter fresh;
        ASSERT_TRUE(fresh.Open(dir.File("never.txt").c_str()));
        ASSERT_TRUE(fresh.Write("x", 1));
    } // destroyed without Commit
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"rom.sfc"});

    // A writer killed halfway, once with an unnamed temporary and once after
    // it has left a named one as a killed writer on another file system
    // would: the folder holds the old file, and the next write clears it.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CSafeFileWriter writer;
        if (writer.Open(path.c_str()) && writer.Write("partial", 7))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"rom.sfc"});

    const std::string stale = dir.File(".zova-tmp-" + std::to_string(child) + "-abcdefgh");
    ASSERT_TRUE(WriteFile(stale, PatternBytes(4096)));
    const std::string alive = dir.File(".zova-tmp-" + std::to_string(::getpid()) + "-abcdefgh");
    ASSERT_TRUE(WriteFile(alive, PatternBytes(10)));
    EXPECT_EQ(WriteWhole(path, {BytesOf("saved")}), Method::Replace);
    EXPECT_EQ(ReadFile(path), BytesOf("saved"));
    EXPECT_FALSE(Exists(stale)) << "the dead writer's temporary is removed";
    EXPECT_TRUE(Exists(alive)) << "a living writer's temporary is left alone";
}

// The cases where replacing the file would fail or change it, as the user
// nobody: each is written in place, keeps owner, group, mode and inode, and
// ends exactly as long as the new bytes.
TEST(SafeWrite, WritesInPlaceWhereReplacingIsNotSafe) {
    TempDir dir;
    ASSERT_TRUE(GiveToUser(dir.Path()));
    CacheFolder cache(dir.File("cache"));
    struct Case {
        const char* what;
        std::function<std::string()> make; // gives the path to write
    };
    int n = 0;
    auto folder = [&](mode_t mode, bool userOwns) {
        std::string sub = dir.File("f" + std::to_string(n++));
        EXPECT_EQ(::mkdir(sub.c_str(), 0755), 0);
        if (userOwns) {
            EXPECT_TRUE(GiveToUser(sub));
        }
        EXPECT_EQ(::chmod(sub.c_str(), mode), 0);
        return sub;
    };
    const Case cases[] = {
        {"the user's writable file in a folder the user cannot write",
         [&] {
             std::string sub = folder(0755, false);
             std::string path = sub + "/rom.sfc";
             WriteFile(path, PatternBytes(64));
             GiveToUser(path);
             if (!IsRoot())
                 ::chmod(sub.c_str(), 0555);
             return path;
         }},
        {"another user's writable file in a sticky folder",
         [&] {
             std::string sub = folder(01777, false);
             std::string path = sub + "/rom.sfc";
             WriteFile(path, PatternBytes(64));
             ::chmod(path.c_str(), 0666);
             if (IsRoot())
                 ::chown(path.c_str(), 0, 0);
             return path;
         }},
        {"the user's file with a second name",
         [&] {
             std::string sub = folder(0755, true);
             std::string path = sub + "/rom.sfc";
             WriteFile(path, PatternBytes(64));
             GiveToUser(path);
             ::link(path.c_str(), (sub + "/other-name.sfc").c_str());
             return path;
         }},
    };
    const char* const reasons[] = {"", "it belongs to another user", "it has 2 names (hard links)"};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = reasons[k++];
        const std::string path = c.make();
        const struct stat before = StatOf(path);
        const std::string sub = path.substr(0, path.rfind('/'));
        const std::vector<std::string> names = Entries(sub);
        for (const Bytes& fresh : {BytesOf("short"), PatternBytes(100)}) {
            int result = RunAsNobody([&] {
                CSafeFileWriter writer;
                if (!writer.Open(path.c_str(), fresh.size()) ||
                    writer.GetMethod() != Method::InPlace)
                    return 1;
                // Said why, and the copy of the old bytes is there, whole.
                if (!reason.empty() && writer.InPlaceReason() != reason)
                    return 2;
                if (writer.InPlaceReason().empty() ||
                    ReadFile(writer.BackupPath()) != ReadFile(path))
                    return 3;
                return writer.Write(fresh.data(), fresh.size()) && writer.Commit() ? 0 : 4;
            });
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ReadFile(path), fresh);
            const struct stat after = StatOf(path);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(Entries(sub), names);
            EXPECT_EQ(Entries(dir.File("cache") + "/zova").size(), 0u) << "the copy is gone";
        }
        if (before.st_nlink == 2) {
            EXPECT_EQ(ReadFile(sub + "/other-name.sfc"), PatternBytes(100));
        }
    }
}

TEST(SafeWrite, KeepsAnotherUsersOwnerAndSpecialBitsWhenRoot) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only the superuser can give a file to another user";
    }
    TempDir dir;
    const std::string path = dir.File("rom.sfc");
    ASSERT_TRUE(WriteFile(path, PatternBytes(8)));
    ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06750), 0);
    EXPECT_EQ(WriteWhole(path, {BytesOf("new")}), Method::InPlace);
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 06750u);
    EXPECT_EQ(ReadFile(path), BytesOf("new"));
}

TEST(SafeWrite, ReadOnlyFolderOrFileSaysWhy) {
    TempDir dir;
    ASSERT_TRUE(GiveToUser(dir.Path()));
    const std::string sub = dir.File("closed");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    ASSERT_TRUE(TakeWriteFromUser(sub));
    const std::string mine = dir.File("read-only.txt");
    ASSERT_TRUE(WriteFile(mine, BytesOf("keep")));
    ASSERT_TRUE(TakeWriteFromUser(mine));
    for (const std::string& path : {sub + "/new.txt", mine}) {
        int result = RunAsNobody([&] {
            std::string error;
            return WriteWhole(path, {BytesOf("x")}, &error) == Method::None &&
                           error == "Permission denied"
                       ? 0
                       : 1;
        });
        EXPECT_EQ(result, 0) << path;
    }
    EXPECT_EQ(Entries(sub), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(mine), BytesOf("keep"));
}

// A disk without room for a second copy: the file is written in place (its
// blocks are already there); a longer text that does not fit fails before
// a byte of the old file is touched, and a new file that does not fit
// leaves nothing.
TEST(SafeWrite, NearlyFullDisk) {
    TempDir dir;
    const std::string small = dir.File("small");
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    SmallFileSystem fs(small, 256);
    if (!fs.Ok())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << fs.Error() << ")";
    const std::string path = small + "/notes.txt";
    const Bytes old = PatternBytes(160 * 1024, 3);
    ASSERT_TRUE(WriteFile(path, old));
    const Bytes same = PatternBytes(160 * 1024, 4);
    EXPECT_EQ(WriteWhole(path, {same}), Method::InPlace);
    EXPECT_EQ(ReadFile(path), same);

    std::string error;
    EXPECT_EQ(WriteWhole(path, {PatternBytes(400 * 1024, 5)}, &error), Method::None);
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(ReadFile(path), same) << "the old file is whole";

    EXPECT_EQ(WriteWhole(small + "/big.txt", {PatternBytes(200 * 1024, 6)}, &error), Method::None);
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(Entries(small), std::vector<std::string>{"notes.txt"});
}

// An in-place write that fails or is dropped puts the old bytes back from
// its copy; one that is killed leaves the copy, which the next write finds
// and will not write over, and which restores the file.
TEST(SafeWrite, InPlaceCopyPutsTheOldBytesBackAndALeftOneIsOfferedBack) {
    TempDir dir;
    CacheFolder cache(dir.File("cache"));
    const Bytes old = PatternBytes(3000);
    const std::string path = HardLinked(dir, old);
    const std::string beside = dir.File(".rom.sfc.zova-backup");
    {
        CSafeFileWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_EQ(writer.GetMethod(), Method::InPlace);
        EXPECT_EQ(writer.BackupPath(), beside);
        EXPECT_TRUE(FindLeftoverBackup(path).busy) << "a write that is going holds its copy";
        ASSERT_TRUE(writer.Write("new bytes", 9));
        EXPECT_EQ(ReadFile(path).size(), old.size());
    } // dropped without Commit
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_FALSE(Exists(beside));

    // Killed halfway through a shrinking write.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CSafeFileWriter writer;
        if (writer.Open(path.c_str(), 5) && writer.Write("short", 5))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const LeftoverBackup left = FindLeftoverBackup(path);
    EXPECT_EQ(left.path, beside);
    EXPECT_FALSE(left.busy);
    EXPECT_EQ(ReadFile(beside), old);

    std::string error;
    EXPECT_EQ(WriteWhole(path, {BytesOf("x")}, &error), Method::None);
    EXPECT_EQ(error, LeftoverBackupAdvice(path, beside));
    EXPECT_NE(error.find("cp '" + beside + "' '" + path + "'"), std::string::npos) << error;

    ASSERT_TRUE(RestoreLeftoverBackup(path, beside, &error)) << error;
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(ReadFile(dir.File("other.sfc")), old);
    EXPECT_FALSE(Exists(beside));
    EXPECT_EQ(WriteWhole(path, {BytesOf("x")}), Method::InPlace);
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"cache", "other.sfc", "rom.sfc"}));
}

// Where the file's folder takes no copy, it goes to the user's cache
// folder under a name made from the file's path, and is found there.
TEST(SafeWrite, TheCopyGoesToTheCacheFolderWhereTheFoldersTakesNone) {
    TempDir dir;
    ASSERT_TRUE(GiveToUser(dir.Path()));
    CacheFolder cache(dir.File("cache"));
    const std::string sub = dir.File("closed");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string path = sub + "/rom.sfc";
    ASSERT_TRUE(WriteFile(path, PatternBytes(100)));
    ASSERT_TRUE(GiveToUser(path));
    ASSERT_TRUE(TakeWriteFromUser(sub));
    const std::string copy = dir.File("cache") + "/zova/" + file_backup::NameInCache(path);
    int result = RunAsNobody([&] {
        CSafeFileWriter writer;
        if (!writer.Open(path.c_str(), 3) || writer.BackupPath() != copy ||
            ReadFile(copy) != PatternBytes(100) || FindLeftoverBackup(path).path != copy)
            return 1;
        return writer.Write("new", 3) && writer.Commit() && !Exists(copy) ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), BytesOf("new"));
    EXPECT_EQ(file_backup::NameInCache(path).find("-rom.sfc.zova-backup"), 16u);
    EXPECT_NE(file_backup::NameInCache(path), file_backup::NameInCache(dir.File("rom.sfc")));
}

// A replacement takes the file's extended attributes and its ACL (and not
// the folder's default ACL in their place).
TEST(SafeWrite, ReplacingKeepsExtendedAttributesAndTheAcl) {
    TempDir dir;
    const std::string path = dir.File("rom.sfc");
    ASSERT_TRUE(WriteFile(path, PatternBytes(64)));
    if (::setxattr(path.c_str(), "user.origin", "dump", 4, 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    ASSERT_EQ(std::system(("setfacl -m u:65534:rw- '" + path + "'").c_str()), 0);
    ASSERT_EQ(std::system(("setfacl -d -m u:65534:r-- '" + dir.Path() + "'").c_str()), 0);
    const std::string plain = dir.File("plain.txt");
    ASSERT_TRUE(WriteFile(plain, PatternBytes(8)));
    ASSERT_EQ(std::system(("setfacl -b '" + plain + "'").c_str()), 0);
    for (const std::string& file : {path, plain}) {
        SCOPED_TRACE(file);
        const std::string acl = AclOf(file);
        ASSERT_FALSE(acl.empty());
        const ino_t before = StatOf(file).st_ino;
        EXPECT_EQ(WriteWhole(file, {BytesOf("new")}), Method::Replace);
        EXPECT_NE(StatOf(file).st_ino, before);
        EXPECT_EQ(AclOf(file), acl);
        EXPECT_EQ(ReadFile(file), BytesOf("new"));
    }
    char value[16] = {};
    EXPECT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "dump");
    EXPECT_NE(AclOf(path).find("user:nobody:rw-"), std::string::npos) << AclOf(path);
}
