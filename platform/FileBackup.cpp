// Where an in-place write keeps a copy of the old bytes, and the finding,
// restoring and removing of one that a killed write left.
#include "FileBackup.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char SUFFIX[] = ".zova-backup";
// Room for the name in one folder entry (NAME_MAX on the usual systems).
constexpr size_t NAME_LIMIT = 255;
// How much of the file's name the copy in the cache folder repeats.
constexpr size_t CACHE_NAME_PART = 100;

bool Fail(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return false;
}

std::string FolderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file `path` names, links followed; empty when it does not exist.
std::string Resolved(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string full = resolved;
    std::free(resolved);
    return full;
}

// A copy is one of this user's regular files; anything else by that name
// (another user's file planted in a shared folder) is not offered back.
bool IsOwnCopy(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Whether a writer that is still going holds the copy's lock.
bool Busy(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

} // namespace

namespace file_backup {

std::string NameBeside(const std::string& name) {
    std::string beside = "." + name + SUFFIX;
    return beside.size() > NAME_LIMIT ? std::string() : beside;
}

std::string CacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/zova";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/zova";
    return {};
}

std::string NameInCache(const std::string& target) {
    // FNV-1a over the full path tells apart files of the same name.
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : target)
        hash = (hash ^ c) * 0x100000001b3u;
    static const char digits[] = "0123456789abcdef";
    std::string name;
    for (int shift = 60; shift >= 0; shift -= 4)
        name += digits[(hash >> shift) & 0xF];
    return name + "-" + NameOf(target).substr(0, CACHE_NAME_PART) + SUFFIX;
}

bool CopyBytes(int from, int to, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        off_t in = off_t(done);
        off_t out = off_t(done);
        ssize_t got = ::copy_file_range(from, &in, to, &out, size_t(size - done), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                        errno == EOPNOTSUPP || errno == EBADF))
            break; // copied by reading and writing below
        if (got < 0)
            return false;
        if (got == 0) {
            errno = EIO; // the file is shorter than it was
            return false;
        }
        done += uint64_t(got);
    }
    static thread_local std::vector<unsigned char> block(size_t(1) << 16);
    while (done < size) {
        size_t want = size - done < block.size() ? size_t(size - done) : block.size();
        ssize_t got = ::pread(from, block.data(), want, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        for (ssize_t at = 0; at < got;) {
            ssize_t put = ::pwrite(to, block.data() + at, size_t(got - at), off_t(done) + at);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                if (put == 0)
                    errno = EIO; // no progress and no error: never spin
                return false;
            }
            at += put;
        }
        done += uint64_t(got);
    }
    return true;
}

bool PutBack(int backup, int file) {
    struct stat st;
    if (::fstat(backup, &st) != 0 || !CopyBytes(backup, file, uint64_t(st.st_size)))
        return false;
    int rc = 0;
    do {
        rc = ::ftruncate(file, st.st_size);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 && ::fsync(file) == 0;
}

} // namespace file_backup

LeftoverBackup FindLeftoverBackup(const std::string& path) {
    const std::string target = Resolved(path);
    if (target.empty())
        return {};
    std::string candidates[2];
    std::string beside = file_backup::NameBeside(NameOf(target));
    if (!beside.empty())
        candidates[0] = FolderOf(target) + "/" + beside;
    std::string cache = file_backup::CacheFolder();
    if (!cache.empty())
        candidates[1] = cache + "/" + file_backup::NameInCache(target);
    for (const std::string& candidate : candidates) {
        if (!candidate.empty() && IsOwnCopy(candidate))
            return LeftoverBackup{candidate, Busy(candidate)};
    }
    return {};
}

bool RestoreLeftoverBackup(const std::string& path, const std::string& backup,
                           std::string* reason) {
    int from = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from < 0)
        return Fail(reason, std::strerror(errno));
    int to = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (to < 0) {
        int error = errno;
        ::close(from);
        return Fail(reason, std::strerror(error));
    }
    bool ok = file_backup::PutBack(from, to);
    int error = errno;
    ::close(from);
    if (::close(to) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        return Fail(reason, std::strerror(error));
    return RemoveLeftoverBackup(backup, reason);
}

bool RemoveLeftoverBackup(const std::string& backup, std::string* reason) {
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
        return Fail(reason, std::strerror(errno));
    int dir = ::open(FolderOf(backup).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string LeftoverBackupAdvice(const std::string& path, const std::string& backup) {
    // Each name quoted for the shell: inside '...', a ' is written '\''.
    auto quoted = [](const std::string& name) {
        std::string text = "'";
        for (char c : name)
            text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return text + "'";
    };
    const std::string copy = quoted(backup);
    return "a copy of its bytes from before an interrupted write is kept at " + copy + ": `cp " +
           copy + " " + quoted(path) + " && rm " + copy + "` puts them back, `rm " + copy +
           "` keeps the file as it is";
}
