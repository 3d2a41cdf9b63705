/*
 * Reads and writes whole files by path and reports a failure as text, mostly made from errno.
 * Reading checks the path first, then gathers blocks until the end. Writing splits on whether the
 * path exists: an existing file goes through CSafeFileWriter, a missing one is built under a
 * temporary name in the same folder and then linked. Since errno carries the reason between steps,
 * it must be used or saved before another call can change it.
 */
#include "WholeFile.h"

#include "CFile.h"
#include "SafeFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return false;
}

bool FailErrno(std::string* reason) {
    return Fail(reason, std::strerror(errno));
}

mode_t CurrentUmask() {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return FailErrno(reason);
    if (S_ISDIR(st.st_mode))
        return Fail(reason, "it is a directory");
    if (!S_ISREG(st.st_mode))
        return Fail(reason, "it is not a regular file");
    if (::access(path.c_str(), R_OK) != 0)
        return FailErrno(reason);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FailErrno(reason);
    if (uint64_t(st.st_size) > WHOLE_FILE_LIMIT) {
        ::close(fd);
        return Fail(reason, FileTooLargeReason());
    }
    // The reported size is a hint only (files under /proc report 0): read
    // until the end.
    std::vector<uint8_t> data;
    data.reserve(size_t(st.st_size));
    uint8_t block[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The text is built before the close, which may change errno.
            std::string why =
                std::string("it could not be read to its end: ") + std::strerror(errno);
            ::close(fd);
            return Fail(reason, why);
        }
        if (got == 0)
            break;
        // The size seen by stat may be 0 or outdated, so the limit is checked again per block:
        // after 65535 full blocks there are 4294901760 bytes, and one more makes 4294967296, one
        // over.
        if (data.size() + size_t(got) > WHOLE_FILE_LIMIT) {
            ::close(fd);
            return Fail(reason, FileTooLargeReason());
        }
        data.insert(data.end(), block, block + got);
    }
    ::close(fd);
    *bytes = std::move(data);
    // Only this path changes the caller's vector; a failure leaves it as it was.
    return true;
}

std::string FileTooLargeReason() {
    return "it is too large: 4 GiB or more, and files of up to " +
           std::to_string(WHOLE_FILE_LIMIT) + " bytes are read";
}

WriteOutcome WriteWholeFile(const std::string& path, const void* data, uint64_t size, bool replace,
                            std::string* reason) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            Fail(reason, "it is a directory");
            return WriteOutcome::Failed;
        }
        if (!replace) {
            Fail(reason, "it exists");
            return WriteOutcome::Exists;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            FailErrno(reason);
            return WriteOutcome::Failed;
        }
        CSafeFileWriter writer;
        if (!writer.Open(path.c_str(), size) || !writer.Write(data, size_t(size)) ||
            !writer.Commit()) {
            Fail(reason, writer.Error());
            return WriteOutcome::Failed;
        }
        return WriteOutcome::Written;
    }
    // A symbolic link to no file also gives ENOENT; the link call below then fails with EEXIST and
    // the outcome is Exists, even with `replace` set.
    if (errno != ENOENT) {
        FailErrno(reason);
        return WriteOutcome::Failed;
    }
    // A new file: written whole under a temporary name in its folder, then
    // linked to its own name, which fails rather than replace a file that
    // appeared meanwhile.
    std::string::size_type slash = path.rfind('/');
    // The same folder keeps both names on one file system, which link and rename need: "a/b.txt"
    // gives "a/.zova-new-XXXXXX".
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       ".zova-new-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        FailErrno(reason);
        return WriteOutcome::Failed;
    }
    // mkostemp makes the file with mode 0600, so the usual mode is set here: a umask of 022 gives
    // 0644.
    bool ok =
        WriteAll(fd, data, size) && ::fchmod(fd, 0666 & ~CurrentUmask()) == 0 && ::fsync(fd) == 0;
    int error = errno;
    // An earlier error is kept in preference to one from close.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::link(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        // File systems without hard links (FAT on a memory card or stick)
        // take the new file by a rename once its name is still free.
        struct stat taken;
        const bool noLinks =
            error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
        if (noLinks) {
            // lstat makes a dangling symbolic link count as taken too, since rename would replace
            // it.
            if (::lstat(path.c_str(), &taken) == 0) {
                error = EEXIST;
            } else if (errno == ENOENT) {
                if (::rename(temp.c_str(), path.c_str()) == 0)
                    return WriteOutcome::Written;
                error = errno;
            }
        }
        ok = false;
    }
    ::unlink(temp.c_str());
    if (!ok) {
        // The unlink may have changed errno, which FailErrno reads.
        errno = error;
        FailErrno(reason);
        return error == EEXIST ? WriteOutcome::Exists : WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

// Links are followed, and a path that stat cannot reach matches nothing, not even itself.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
