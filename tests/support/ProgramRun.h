// Runs a built program as a user would, for the end-to-end tests of the
// command-line programs: its exit status and what it wrote.
#pragma once

#include "TestFiles.h"

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test_programs {

struct Result {
    int status = -1; // exit status, or -1 when the program did not exit
    std::string out;
    std::string err;
};

// Runs `program` with `args`, standard output and error into files.
// With `readOnlyOut`, standard output is a descriptor open for reading only,
// so that every write to it fails.
inline Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                         bool readOnlyOut = false) {
    static test_files::TempDir io("program-run");
    std::string out = io.File("out");
    std::string err = io.File("err");
    if (readOnlyOut)
        test_files::WriteFile(out, {});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                     readOnlyOut ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    Result r;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = test_files::ReadText(out);
    r.err = test_files::ReadText(err);
    return r;
}

} // namespace test_programs
