// Every write of the programs killed at each of its system calls: a run
// under strace records the calls, then for each call from the first that
// names the file to the program's end, a fresh copy of the same files is
// written again with strace sending SIGKILL as that one call is entered
// (strace counts the calls of each name apart, so each call is named by its
// name and its rank among those). After each kill the folder must hold the
// old file or the new one, with owner, group, mode, link count and extended
// attributes (the ACL among them) as they were, and nothing else; or, in
// the two documented cases, a leftover that a later run deals with: the
// copy of the old bytes that an in-place write keeps (found, and restoring
// the old file), or the complete new file under ".zova-tmp-<pid>-*" when
// the kill falls between its naming and its rename (removed by the next
// write in that folder). Some cases run where unnamed files are refused (a
// seccomp filter), as on a file system without them: there a kill may leave
// a named temporary, whole or not, removed the same way.
#include "FileBackup.h"
#include "ProgramRun.h"
#include "RomFixture.h"
#include "SafeFileWriter.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sys/xattr.h>

using namespace sandbox;

namespace {

const std::string STRACE = "/usr/bin/strace";

// Runs `argv` with its standard streams at /dev/null; the wait status.
// With `noUnnamed`, it runs where unnamed files are refused.
int Spawn(const std::vector<std::string>& argv, bool noUnnamed = false) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        if (noUnnamed && !RefuseUnnamedFiles())
            ::_exit(125);
        // In a sanitizer build: the leak check cannot run under strace
        // (ptrace), the address checks can.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        ::execv(args[0], args.data());
        ::_exit(126);
    }
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// One system call of the recorded run: its name and its rank among the
// calls of that name.
struct Call {
    std::string name;
    int rank = 0;
};

// The calls of the trace `text` from the first that names `target` on.
// False when the calls come from more than one thread (a kill by rank would
// then not name one call).
bool CallsFrom(const std::string& text, const std::string& target, std::vector<Call>* calls) {
    static const std::regex line(R"(^(\d+) +([a-z_0-9]+)\()");
    std::map<std::string, int> ranks;
    bool started = false;
    std::string thread;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string row = text.substr(at, end - at);
        at = end + 1;
        std::smatch m;
        if (!std::regex_search(row, m, line))
            continue;
        const std::string name = m[2];
        const int rank = ++ranks[name];
        // The program's start names the file among its arguments: the
        // write begins with the first call after it that names the file.
        started =
            started || (name != "execve" && row.find('"' + target + '"') != std::string::npos);
        if (!started)
            continue;
        if (thread.empty())
            thread = m[1];
        if (thread != m[1])
            return false;
        calls->push_back(Call{name, rank});
    }
    return true;
}

// What the target's folder and the cache folder hold, as far as a write
// may change it.
struct State {
    std::map<std::string, Bytes> files; // the folder's entries and their bytes
    std::vector<std::string> cache;     // the names in the cache folder
    bool hasTarget = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    std::map<std::string, std::string> attributes; // extended, the ACL among them

    bool operator==(const State&) const = default;
};

std::map<std::string, std::string> AttributesOf(const std::string& path) {
    std::map<std::string, std::string> attributes;
    char names[4096];
    ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size;) {
        std::string name(names + at);
        at += ssize_t(name.size()) + 1;
        char value[4096];
        ssize_t got = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
        attributes[name] = got < 0 ? "?" : std::string(value, size_t(got));
    }
    return attributes;
}

State Capture(const std::string& folder, const std::string& target, const std::string& cache) {
    State s;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        s.files[entry.path().filename().string()] =
            entry.is_regular_file() ? ReadFile(entry.path().string()) : Bytes{};
    if (std::filesystem::exists(cache))
        for (const auto& entry : std::filesystem::directory_iterator(cache))
            s.cache.push_back(entry.path().filename().string());
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        s.hasTarget = true;
        s.uid = st.st_uid;
        s.gid = st.st_gid;
        s.mode = st.st_mode;
        s.links = st.st_nlink;
        s.attributes = AttributesOf(target);
    }
    return s;
}

// An ACL entry that lets nobody read and write `path`, as setfacl -m
// u:nobody:rw- gives it (the xattr form: version 2, then tag, permissions
// and id of each entry, in tag order).
bool GiveNobodyAnAclEntry(const std::string& path) {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    struct {
        uint32_t version = 2;
        Entry entries[5] = {
            {0x01, 6, ~0u}, {0x02, 6, NOBODY}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    } acl;
    static_assert(sizeof acl == 4 + 5 * 8);
    return ::setxattr(path.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0 &&
           ::setxattr(path.c_str(), "user.origin", "dump", 4, 0) == 0;
}

// A LoROM image with a valid header, whose checksum pair is wrong.
Bytes Rom(uint32_t size, uint32_t seed) {
    Bytes image = PatternBytes(size, seed);
    PutHeader(image, LOROM_HEADER_AT, "KILL TEST", 0x20, 0, 0x8000);
    BreakChecksumPair(image, LOROM_HEADER_AT);
    return image;
}

// An IPS patch that writes "zova" at offset 0x100 and, when `cut` is not 0,
// cuts the file to `cut` bytes.
Bytes Ips(uint32_t cut) {
    Bytes p = {'P',  'A', 'T', 'C', 'H', 0x00, 0x01, 0x00, 0x00,
               0x04, 'z', 'o', 'v', 'a', 'E',  'O',  'F'};
    if (cut)
        p.insert(p.end(), {uint8_t(cut >> 16), uint8_t(cut >> 8), uint8_t(cut)});
    return p;
}

struct Scenario {
    const char* name;
    const char* program; // the built program, named as in bin/
    // The arguments; "@x" is the file x in the scenario's folder.
    std::vector<std::string> args;
    std::string target; // in the folder
    // Makes the files in the (empty) folder.
    std::function<void(const std::string& folder)> make;
    bool asNobody = false; // run as an ordinary user (nobody, when the tests run as root)
    bool tmpfs = false;    // in /dev/shm rather than on the disk under /tmp
    // Where the file system has no unnamed files: the writers' named
    // temporaries, which a kill leaves until the next write in the folder.
    bool noUnnamed = false;
};

void PrintTo(const Scenario& s, std::ostream* out) {
    *out << s.name;
}

const Bytes ROM = Rom(0x10000, 7);

void MakeRomAndPatch(const std::string& folder, uint32_t cut) {
    WriteFile(folder + "/rom.sfc", ROM);
    WriteFile(folder + "/fix.ips", Ips(cut));
}

// The ROM and the bytes a patch gave it in the window, `size` long.
void MakeRomToSave(const std::string& folder, uint32_t size) {
    WriteFile(folder + "/rom.sfc", ROM);
    WriteFile(folder + "/patched", Rom(size, 8));
}

// What makes the file one that is written in place, or one whose ACL a
// replacement must keep.
enum Extra { HARD_LINK = 1, ACL = 2, FOLDER_CLOSED_TO_USER = 4 };

void Give(const std::string& folder, const std::string& name, int extras) {
    const std::string path = folder + "/" + name;
    if (extras & HARD_LINK)
        ::link(path.c_str(), (folder + "/second-name.sfc").c_str());
    if (extras & ACL)
        GiveNobodyAnAclEntry(path);
    if (extras & FOLDER_CLOSED_TO_USER) {
        GiveToUser(path);
        TakeWriteFromUser(folder);
    }
}

// Where a scenario's folder lies.
enum Where { ON_DISK, ON_TMPFS, WITHOUT_UNNAMED_FILES };

// zova-patch apply making the new file out.sfc.
Scenario ApplyNew(const char* name, Where where) {
    return {.name = name,
            .program = "zova-patch",
            .args = {"apply", "@fix.ips", "@rom.sfc", "@out.sfc"},
            .target = "out.sfc",
            .make = [](const std::string& f) { MakeRomAndPatch(f, 0); },
            .tmpfs = where == ON_TMPFS,
            .noUnnamed = where == WITHOUT_UNNAMED_FILES};
}

// zova-patch apply --in-place over rom.sfc, given `extras`, with a patch that
// cuts it to `cut` bytes (0: none).
Scenario ApplyInPlace(const char* name, uint32_t cut, int extras) {
    return {.name = name,
            .program = "zova-patch",
            .args = {"apply", "--in-place", "@fix.ips", "@rom.sfc"},
            .target = "rom.sfc",
            .make =
                [=](const std::string& f) {
                    MakeRomAndPatch(f, cut);
                    Give(f, "rom.sfc", extras);
                },
            .asNobody = (extras & FOLDER_CLOSED_TO_USER) != 0};
}

// The window's Save of rom.sfc, given `extras`, with patched bytes `size`
// long.
Scenario WindowSave(const char* name, uint32_t size, int extras, Where where = ON_DISK) {
    return {.name = name,
            .program = "zova_save_driver",
            .args = {"save", "@rom.sfc", "@patched"},
            .target = "rom.sfc",
            .make =
                [=](const std::string& f) {
                    MakeRomToSave(f, size);
                    Give(f, "rom.sfc", extras);
                },
            .asNobody = (extras & FOLDER_CLOSED_TO_USER) != 0,
            .tmpfs = where == ON_TMPFS,
            .noUnnamed = where == WITHOUT_UNNAMED_FILES};
}

const std::vector<std::string> SAVE_TEXT = {"new", "@listing.txt", "00:8000 SEI", "00:8001 CLC"};

const Scenario SCENARIOS[] = {
    ApplyNew("ApplyNew", ON_DISK),
    ApplyNew("ApplyNewOnTmpfs", ON_TMPFS),
    ApplyNew("ApplyNewWithoutUnnamedFiles", WITHOUT_UNNAMED_FILES),
    {.name = "ApplyForceOverAFileWithAnAcl",
     .program = "zova-patch",
     .args = {"apply", "--force", "@fix.ips", "@rom.sfc", "@out.sfc"},
     .target = "out.sfc",
     .make =
         [](const std::string& f) {
             MakeRomAndPatch(f, 0);
             WriteFile(f + "/out.sfc", PatternBytes(3000, 9));
             Give(f, "out.sfc", ACL);
         }},
    ApplyInPlace("ApplyInPlace", 0, 0),
    ApplyInPlace("ApplyInPlaceShrinkingAHardLinkedRom", 0x8000, HARD_LINK),
    ApplyInPlace("ApplyInPlaceInAFolderTheUserCannotWrite", 0x8000, FOLDER_CLOSED_TO_USER),
    {.name = "Create",
     .program = "zova-patch",
     .args = {"create", "@rom.sfc", "@patched", "@made.bps"},
     .target = "made.bps",
     .make = [](const std::string& f) { MakeRomToSave(f, 0x10000); }},
    {.name = "FixChecksumInPlace",
     .program = "zova-patch",
     .args = {"fix-checksum", "--in-place", "@rom.sfc"},
     .target = "rom.sfc",
     .make = [](const std::string& f) { WriteFile(f + "/rom.sfc", ROM); }},
    {.name = "DisWriteSym",
     .program = "zova-dis",
     .args = {"@rom.sfc", "--trace", "--quiet", "--write-sym", "@rom.sym"},
     .target = "rom.sym",
     .make = [](const std::string& f) { WriteFile(f + "/rom.sfc", ROM); }},
    WindowSave("WindowSave", 0x10000, 0),
    WindowSave("WindowSaveWithoutUnnamedFiles", 0x10000, 0, WITHOUT_UNNAMED_FILES),
    WindowSave("WindowSaveOfAFileWithAnAclOnTmpfs", 0x8000, ACL, ON_TMPFS),
    WindowSave("WindowSaveShrinkingAHardLinkedRom", 0x8000, HARD_LINK),
    WindowSave("WindowSaveShrinkingAHardLinkedRomWithoutUnnamedFiles", 0x8000, HARD_LINK,
               WITHOUT_UNNAMED_FILES),
    WindowSave("WindowSaveInAFolderTheUserCannotWrite", 0x8000, FOLDER_CLOSED_TO_USER),
    {.name = "WindowSaveTextNew",
     .program = "zova_save_driver",
     .args = SAVE_TEXT,
     .target = "listing.txt",
     .make = [](const std::string&) {}},
    {.name = "WindowSaveTextNewOverAnOldText",
     .program = "zova_save_driver",
     .args = SAVE_TEXT,
     .target = "listing.txt",
     .make = [](const std::string& f) { WriteFile(f + "/listing.txt", PatternBytes(5000, 3)); }},
};

int RunAsNobodyIf(bool asNobody, const std::function<int()>& operation) {
    return asNobody ? RunAsNobody(operation) : operation();
}

class KillWrite : public testing::TestWithParam<Scenario> {};

std::string ProgramPath(const char* program) {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/" + program;
}

TEST_P(KillWrite, AtEverySystemCallLeavesTheOldOrTheNewFile) {
    const Scenario& s = GetParam();
    if (::access(STRACE.c_str(), X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    const std::string program = ProgramPath(s.program);
    if (::access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << s.program << " is not built beside the tests";

    std::string base = s.tmpfs ? "/dev/shm/zova-kill-XXXXXX" : "/tmp/zova-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    ::chmod(base.c_str(), 0755);
    struct Remove {
        std::string path;
        ~Remove() {
            std::error_code e;
            ::chmod((path + "/w").c_str(), 0755);
            std::filesystem::remove_all(path, e);
        }
    } remove{base};
    const std::string folder = base + "/w";
    const std::string cacheHome = base + "/cache";
    const std::string cache = cacheHome + "/zova";
    const std::string target = folder + "/" + s.target;
    ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);

    auto fresh = [&] {
        std::error_code e;
        ::chmod(folder.c_str(), 0755);
        std::filesystem::remove_all(folder, e);
        std::filesystem::remove_all(cacheHome, e);
        ::mkdir(folder.c_str(), 0755);
        ::mkdir(cacheHome.c_str(), 0755);
        if (s.asNobody)
            GiveToUser(cacheHome);
        s.make(folder);
    };
    std::vector<std::string> command = {STRACE, "-f", "-qq"};
    if (s.asNobody && IsRoot())
        command.insert(command.end(), {"-u", "nobody"});
    const size_t optionsAt = command.size();
    command.push_back(program);
    for (const std::string& a : s.args)
        command.push_back(a[0] == '@' ? folder + "/" + a.substr(1) : a);

    // The recorded run, and the new file it makes.
    fresh();
    const State before = Capture(folder, target, cache);
    const std::string trace = base + "/trace";
    std::vector<std::string> record = command;
    record.insert(record.begin() + long(optionsAt), {"-s", "4096", "-o", trace});
    int status = Spawn(record, s.noUnnamed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write itself failed";
    const State after = Capture(folder, target, cache);
    ASSERT_TRUE(after.hasTarget);
    if (before.hasTarget) {
        State kept = after;
        kept.files = before.files;
        EXPECT_EQ(kept, before) << "owner, group, mode, links and attributes stay";
    }
    EXPECT_TRUE(after.cache.empty());
    const Bytes oldBytes = before.hasTarget ? before.files.at(s.target) : Bytes{};
    const Bytes newBytes = after.files.at(s.target);
    ASSERT_NE(oldBytes, newBytes);

    std::vector<Call> calls;
    ASSERT_TRUE(CallsFrom(test_files::ReadText(trace), target, &calls))
        << "the write runs on more than one thread";
    ASSERT_GT(calls.size(), 5u);

    int oldFile = 0, newFile = 0, leftCopy = 0, leftTemporary = 0;
    for (const Call& call : calls) {
        SCOPED_TRACE("killed at " + call.name + " #" + std::to_string(call.rank));
        fresh();
        std::vector<std::string> kill = command;
        kill.insert(kill.begin() + long(optionsAt),
                    {"-o", "/dev/null", "-e",
                     "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.rank)});
        status = Spawn(kill, s.noUnnamed);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the run did not make the recorded calls";
        const State now = Capture(folder, target, cache);
        if (now == before) {
            ++oldFile;
            continue;
        }
        if (now == after) {
            ++newFile;
            continue;
        }
        // A copy of the old bytes that an in-place write kept: the file is
        // as it was but for its bytes, the copy is found (by the user who
        // wrote) and restores the old file.
        State meta = now;
        meta.files = before.files;
        meta.cache = before.cache;
        const bool copyBeside = now.files.count("." + s.target + ".zova-backup") == 1;
        if (meta == before && (copyBeside || now.cache.size() == 1)) {
            ++leftCopy;
            int restored = RunAsNobodyIf(s.asNobody, [&] {
                LeftoverBackup left = FindLeftoverBackup(target);
                if (left.path.empty() || left.busy || ReadFile(left.path) != oldBytes)
                    return 1;
                std::string reason;
                return RestoreLeftoverBackup(target, left.path, &reason) ? 0 : 2;
            });
            EXPECT_EQ(restored, 0);
            EXPECT_EQ(Capture(folder, target, cache), before) << "restored";
            continue;
        }
        // The complete new file under its temporary name, the old one in
        // place (or, without unnamed files, the named temporary of a write
        // or of a copy of the old bytes, whole or not): the next write in
        // that folder removes it.
        std::vector<std::string> extra;
        for (const auto& [name, bytes] : now.files)
            if (!before.files.count(name))
                extra.push_back(name);
        State without = now;
        if (extra.size() == 1)
            without.files.erase(extra[0]);
        if (extra.size() == 1 && extra[0].rfind(".zova-tmp-", 0) == 0 &&
            (s.noUnnamed || now.files.at(extra[0]) == newBytes) && without == before) {
            ++leftTemporary;
            CSafeFileWriter next;
            EXPECT_TRUE(next.Open((folder + "/another.txt").c_str()));
            next.Discard();
            EXPECT_EQ(Capture(folder, target, cache), before) << "the next write removes it";
            continue;
        }
        ADD_FAILURE() << "neither the old nor the new file: " << now.files.size()
                      << " entries (was " << before.files.size() << "), the file "
                      << (now.files.count(s.target) ? now.files.at(s.target).size() : 0)
                      << " bytes (old " << oldBytes.size() << ", new " << newBytes.size() << ")";
    }
    EXPECT_GT(oldFile, 0);
    EXPECT_GT(newFile, 0);
    if (!s.noUnnamed) {
        EXPECT_LE(leftTemporary, 1) << "only the one call between naming and renaming";
    }
    std::printf("%s: %zu calls killed: old file %d, new file %d, copy of the old bytes left %d, "
                "a .zova-tmp- temporary left (removed by the next write there) %d\n",
                s.name, calls.size(), oldFile, newFile, leftCopy, leftTemporary);
}

INSTANTIATE_TEST_SUITE_P(Programs, KillWrite, testing::ValuesIn(SCENARIOS),
                         [](const testing::TestParamInfo<Scenario>& param) {
                             return std::string(param.param.name);
                         });

// The programs say on standard error that a write goes in place, why, and
// where the old bytes are kept meanwhile; a copy that a killed write left
// stops the next write of that file, with where it is and how to restore it.
TEST(InPlaceWrite, TheProgramsSayWhyAndWhereACopyLeftIs) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string target;
    } cases[] = {
        {"zova-patch", {"apply", "--in-place", "@fix.ips", "@rom.sfc"}, "rom.sfc"},
        {"zova-patch", {"fix-checksum", "--in-place", "@rom.sfc"}, "rom.sfc"},
        {"zova-dis",
         {"@rom.sfc", "--trace", "--quiet", "--force", "--write-sym", "@rom.sym"},
         "rom.sym"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (" " + c.args[0]));
        const std::string program = ProgramPath(c.program);
        if (::access(program.c_str(), X_OK) != 0)
            GTEST_SKIP() << c.program << " is not built beside the tests";
        TempDir dir;
        MakeRomAndPatch(dir.Path(), 0);
        const std::string target = dir.File(c.target);
        if (!Exists(target)) {
            ASSERT_TRUE(WriteFile(target, PatternBytes(100)));
        }
        ASSERT_EQ(::link(target.c_str(), dir.File("second-name").c_str()), 0);
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a[0] == '@' ? dir.File(a.substr(1)) : a);
        const std::string copy = dir.File("." + c.target + ".zova-backup");

        test_programs::Result r = test_programs::RunProgram(program, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(
            r.err.find("'" + target +
                       "' is written in place (it has 2 names (hard links)); "
                       "until the new bytes are on disk, a copy of the old ones is kept at '" +
                       copy + "'"),
            std::string::npos)
            << r.err;
        EXPECT_FALSE(Exists(copy));

        const Bytes now = ReadFile(target);
        ASSERT_TRUE(WriteFile(copy, PatternBytes(100, 4)));
        r = test_programs::RunProgram(program, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(LeftoverBackupAdvice(target, copy)), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(target), now);
        EXPECT_EQ(ReadFile(copy), PatternBytes(100, 4));
    }
}

} // namespace
