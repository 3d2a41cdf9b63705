// What the bad-input tests need to produce the files and file systems a
// user can meet: temporary folders, files of given bytes, an operation run
// by an unprivileged user (the tests run as root, for whom permission bits
// do not stop an open), a read-only mount and a small, nearly full file
// system.
#pragma once

#include "TestFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sandbox {

using test_files::Bytes;
using test_files::PatternBytes;
using test_files::ReadFile;
using test_files::WriteFile;

inline bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A fresh folder under /tmp, open to every user (so that an unprivileged
// child can reach the files in it), removed with everything in it at the end.
class TempDir : public test_files::TempDir {
public:
    TempDir() : test_files::TempDir("reliability", 0755) {}
};

constexpr uid_t NOBODY = 65534;

// The tests run as root in CI, for whom permission bits do not stop an
// open: the cases that need an ordinary user then run as nobody. Run by an
// ordinary user, they run as that user, whom the bits already stop.
inline bool IsRoot() {
    return ::geteuid() == 0;
}

// Makes `path` belong to the user who runs the unprivileged operations.
inline bool GiveToUser(const std::string& path) {
    return !IsRoot() || ::chown(path.c_str(), NOBODY, NOBODY) == 0;
}

// Makes the file or folder `path` one that user may read but not write.
inline bool TakeWriteFromUser(const std::string& path) {
    if (IsRoot())
        return ::chown(path.c_str(), 0, 0) == 0 && ::chmod(path.c_str(), 0755) == 0;
    return ::chmod(path.c_str(), 0555) == 0;
}

// In a child process: becomes that user (nobody when run as root).
inline bool DropToUser() {
    if (!IsRoot())
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0 &&
           ::geteuid() == NOBODY;
}

// Runs `operation` in a child process that has dropped to that user, and
// gives what it returned (0 to 255), or -1 when the child could not drop
// its rights or died.
inline int RunAsNobody(const std::function<int()>& operation) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (!DropToUser())
            ::_exit(254);
        int result = operation();
        std::fflush(nullptr);
        ::_exit(result & 0xFF);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 254)
        return -1;
    return WEXITSTATUS(status);
}

// From now on in this process and the programs it starts, an unnamed file
// (openat with O_TMPFILE) is refused with EOPNOTSUPP, as on a file system
// that has none: what the writers do there. False when the system does not
// take the filter.
inline bool RefuseUnnamedFiles() {
#if defined(__x86_64__)
    constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    constexpr uint32_t unnamed = uint32_t(O_TMPFILE & ~O_DIRECTORY);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])), // flags, low half
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, unnamed),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unnamed, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{(unsigned short)(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// `dir` mounted over itself read-only, as long as the object lives.
// Ok() is false when this machine does not allow mounting (no root, or a
// sandbox without the right), and the test then says so and skips.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const std::string& dir) : m_dir(dir) {
        if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            m_error = std::strerror(errno);
            return;
        }
        m_ok = true;
    }
    ~ReadOnlyMount() {
        if (m_mounted)
            ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_dir;
    std::string m_error;
    bool m_mounted = false;
    bool m_ok = false;
};

// A tmpfs of `kib` KiB mounted on `dir` as long as the object lives.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& dir, int kib) : m_dir(dir) {
        std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_ok = true;
    }
    ~SmallFileSystem() {
        if (m_ok)
            ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_dir;
    std::string m_error;
    bool m_ok = false;
};

} // namespace sandbox
