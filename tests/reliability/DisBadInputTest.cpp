// The same bad inputs through the command-line front end, zova-dis: what
// the user sees is its exit status and what it says on standard error.
// A failure always says so and exits nonzero; nothing hangs or crashes.
#include "Sandbox.h"

#include "FormatTables.h"
#include "ProgramDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sandbox;

namespace {

const std::string& ProgramDir() {
    static const std::string dir = GetProgramDirectory().str();
    return dir;
}

struct Result {
    int status; // exit status; -1 when it did not exit normally (a crash)
    std::string out;
    std::string err;
};

// Runs `program` with `args`; standard output goes to `outPath` (a file in
// `scratch` when empty), standard input is /dev/null.
Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& scratch, bool asNobody = false, std::string outPath = {},
                  bool closeOutput = false) {
    const std::string errPath = scratch + "/stderr.txt";
    const bool ownOut = outPath.empty();
    if (ownOut)
        outPath = scratch + "/stdout.txt";
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (asNobody && !DropToUser())
            ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (closeOutput)
            ::close(1);
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(program.c_str(), raw.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ownOut) {
        Bytes out = ReadFile(outPath);
        r.out.assign(out.begin(), out.end());
    }
    Bytes err = ReadFile(errPath);
    r.err.assign(err.begin(), err.end());
    return r;
}

class DisBadInput : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = ProgramDir() + "/zova-dis";
        if (!Exists(m_program))
            GTEST_SKIP() << "zova-dis is not built beside the tests";
        ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0777), 0); // the child's output files
    }
    Result Dis(const std::vector<std::string>& args, bool asNobody = false,
               const std::string& outPath = {}) {
        return RunProgram(m_program, args, m_dir.Path(), asNobody, outPath);
    }
    TempDir m_dir;
    std::string m_program;
};

bool Says(const Result& r, const std::string& text) {
    return r.err.find(text) != std::string::npos;
}

} // namespace

// Each row: the ROM argument, how it is made, and the exit status and the
// words on standard error that the user sees.
TEST_F(DisBadInput, RomFiles) {
    const std::string d = m_dir.Path();
    struct Case {
        const char* name;
        std::function<std::string()> make;
        bool asNobody;
        int status;
        const char* says;   // on standard error ("" for nothing in particular)
        size_t outputLines; // with status 0
    };
    const Case cases[] = {
        {"a directory",
         [&] {
             ::mkdir((d + "/dir.smc").c_str(), 0755);
             return d + "/dir.smc";
         },
         false, 1, "cannot read ROM", 0},
        {"missing", [&] { return d + "/missing.smc"; }, false, 1, "No such file or directory", 0},
        {"a named pipe",
         [&] {
             ::mkfifo((d + "/pipe.smc").c_str(), 0666);
             return d + "/pipe.smc";
         },
         false, 1, "cannot read ROM", 0},
        {"unreadable (mode 000)",
         [&] {
             WriteFile(d + "/noread.smc", PatternBytes(64));
             ::chmod((d + "/noread.smc").c_str(), 0);
             return d + "/noread.smc";
         },
         true, 1, "Permission denied", 0},
        {"read-only (mode 444): only read, so it lists",
         [&] {
             WriteFile(d + "/readonly.smc", Bytes(64, 0xEA));
             ::chmod((d + "/readonly.smc").c_str(), 0444);
             return d + "/readonly.smc";
         },
         true, 0, "", 64},
        {"0 bytes",
         [&] {
             WriteFile(d + "/empty.smc", {});
             return d + "/empty.smc";
         },
         false, 1, "lies at or beyond the end of the ROM image", 0},
        {"1 byte (an instruction cut by the end)",
         [&] {
             WriteFile(d + "/one.smc", {0xA9});
             return d + "/one.smc";
         },
         false, 0, "", 1},
    };
    // Tables the user nobody may read but not write, as an installation leaves them.
    const std::string bin = d + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(bin + "/zova-dis", ReadFile(m_program)));
    ASSERT_EQ(::chmod((bin + "/zova-dis").c_str(), 0755), 0);
    for (const char* name : FORMAT_FILE_NAMES) {
        ASSERT_TRUE(WriteFile(bin + "/" + name, ReadFile(ProgramDir() + "/" + name)));
        ASSERT_TRUE(TakeWriteFromUser(bin + "/" + name));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rom = c.make();
        Result r = RunProgram(c.asNobody ? bin + "/zova-dis" : m_program,
                              {rom, "--notation", "hex"}, d, c.asNobody);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Says(r, c.says)) << r.err;
        if (c.status == 0) {
            size_t lines = 0;
            for (char ch : r.out)
                lines += ch == '\n';
            EXPECT_EQ(lines, c.outputLines) << r.out;
        } else {
            EXPECT_TRUE(r.out.empty());
        }
    }
}

// The listing cannot be written (standard output on a full disk): the user
// is told, and the exit status is not 0.
TEST_F(DisBadInput, FullOutput) {
    const std::string rom = m_dir / "game.smc";
    ASSERT_TRUE(WriteFile(rom, PatternBytes(256 * 1024)));
    const std::string small = m_dir / "small";
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    SmallFileSystem fs(small, 64);
    if (!fs.Ok())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << fs.Error() << ")";
    Result r = Dis({rom}, false, small + "/listing.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Says(r, "cannot write the listing")) << r.err;
}

// Standard output closed by the caller: told, exit status 1.
TEST_F(DisBadInput, OutputClosed) {
    const std::string rom = m_dir / "game.smc";
    ASSERT_TRUE(WriteFile(rom, PatternBytes(4096)));
    Result r = RunProgram(m_program, {rom}, m_dir.Path(), false, {}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Says(r, "cannot write the listing")) << r.err;
}

// Table files beside the program: each row copies zova-dis into a folder of
// its own with one table spoiled. The user sees "Can't find ASM format
// files" and exit status 1.
TEST_F(DisBadInput, TableFiles) {
    const std::string rom = m_dir / "game.smc";
    ASSERT_TRUE(WriteFile(rom, PatternBytes(1024)));
    struct Case {
        const char* name;
        int table;
        long size; // -1: missing
        int poke;  // admd byte set to 0xFF (a mode beyond the templates), or -1
    };
    const Case cases[] = {
        {"65816.admd missing", FORMAT_ADMD, -1, -1},
        {"65816.mne missing", FORMAT_MNE, -1, -1},
        {"65816.frmt empty", FORMAT_FRMT, 0, -1},
        {"65816.len truncated", FORMAT_LEN, 200, -1},
        {"65816.admd with a mode beyond the templates", FORMAT_ADMD, 256, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bin = m_dir / ("bin" + std::to_string(&c - cases));
        ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
        ASSERT_TRUE(WriteFile(bin + "/zova-dis", ReadFile(m_program)));
        ASSERT_EQ(::chmod((bin + "/zova-dis").c_str(), 0755), 0);
        for (int i = 0; i < 4; ++i) {
            Bytes bytes = ReadFile(ProgramDir() + "/" + FORMAT_FILE_NAMES[i]);
            if (i == c.table) {
                if (c.size < 0)
                    continue;
                bytes.resize(size_t(c.size));
                if (c.poke >= 0)
                    bytes[size_t(c.poke)] = 0xFF;
            }
            ASSERT_TRUE(WriteFile(bin + "/" + FORMAT_FILE_NAMES[i], bytes));
        }
        Result r = RunProgram(bin + "/zova-dis", {rom}, m_dir.Path());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Says(r, "Can't find ASM format files")) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Start and end texts: malformed numbers are refused with status 2 before
// anything is read; ranges the run refuses are named, status 1, a start
// behind the image among them.
TEST_F(DisBadInput, StartAndEndTexts) {
    const std::string rom = m_dir / "game.smc";
    ASSERT_TRUE(WriteFile(rom, Bytes(64, 0xEA)));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
        size_t lines;
    };
    const Case cases[] = {
        {{"--notation", "hex", "--start", "10", "--end", "4"}, 1, "range refused", 0},
        {{"--notation", "hex", "--end", "80000000"}, 1, "beyond 0x7FFFFFFF", 0},
        {{"--notation", "hirom", "--start", "000000", "--end", "C00000"},
         1,
         "is not a ROM address under the HiROM map",
         0},
        {{"--start", "G1"}, 2, "is not a decimal number", 0},
        {{"--notation", "hex", "--start", "12345678901"}, 2, "is not a hexadecimal number", 0},
        {{"--bytes", "-1"}, 2, "is not a decimal number", 0},
        {{"--start", ""}, 2, "", 0},
        {{"--notation", "hex", "--start", "40"}, 1, "lies at or beyond the end", 0},
        {{"--notation", "hex", "--start", "3E", "--end", "FFFF"}, 0, "", 2},
        {{"--bytes", "0"}, 0, "", 1},
        {{"--opcodes", "4294967295"}, 0, "", 64},
        {{"--notation", "lorom", "--start", "008000", "--end", "00800F"}, 0, "", 16},
        {{"--frobnicate"}, 2, "unknown option", 0},
        {{"--end", "1", "--bytes", "2"}, 2, "exclude each other", 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        std::vector<std::string> args{rom};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Dis(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Says(r, c.says)) << r.err;
        size_t lines = 0;
        for (char ch : r.out)
            lines += ch == '\n';
        EXPECT_EQ(lines, c.lines);
    }
    Result none = Dis({});
    EXPECT_EQ(none.status, 2);
}
