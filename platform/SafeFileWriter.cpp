// POSIX implementation of the safe file writer. Nothing here throws: every
// failure is kept as a reason and given back as a result.
#include "SafeFileWriter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr char TEMP_PREFIX[] = ".zova-tmp-";

// Room beyond the copy itself that a replacement wants to leave on the disk.
constexpr uint64_t ROOM_MARGIN = 64 * 1024;

int OpenRetrying(int dirFd, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(dirFd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void CloseQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The creation mask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t CurrentUmask() {
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// A name for a temporary in the folder: the prefix, this process's id (so a
// later run can tell that its writer is gone) and random letters.
std::string TempName() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = TEMP_PREFIX + std::to_string(::getpid()) + "-";
    for (int i = 0; i < 8; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

// Removes the named temporaries that a writer killed before its Commit left
// in the folder: files of this user named by the prefix whose process is gone.
void RemoveAbandonedTemporaries(const std::string& dir, int dirFd) {
    DIR* listing = ::opendir(dir.c_str());
    if (!listing)
        return;
    const size_t prefixLength = sizeof TEMP_PREFIX - 1;
    while (dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, TEMP_PREFIX, prefixLength) != 0)
            continue;
        char* end = nullptr;
        long pid = std::strtol(name + prefixLength, &end, 10);
        if (pid <= 0 || !end || *end != '-')
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // its writer may still be at work
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dirFd, name, 0);
    }
    ::closedir(listing);
}

bool WriteAll(int fd, const unsigned char* bytes, size_t count, bool positioned, uint64_t offset) {
    while (count > 0) {
        size_t chunk = count > (size_t(1) << 30) ? size_t(1) << 30 : count;
        ssize_t done =
            positioned ? ::pwrite(fd, bytes, chunk, off_t(offset)) : ::write(fd, bytes, chunk);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0) {
            errno = EIO; // no progress and no error: never spin
            return false;
        }
        bytes += done;
        count -= size_t(done);
        offset += uint64_t(done);
    }
    return true;
}

} // namespace

std::string ErrorText(int error) {
    return std::strerror(error);
}

CSafeFileWriter::~CSafeFileWriter() {
    Discard();
}

bool CSafeFileWriter::Fail(int error) {
    return Fail(error, nullptr);
}

bool CSafeFileWriter::Fail(int error, const char* reason) {
    m_errno = error;
    m_error = reason ? reason : ErrorText(error);
    return false;
}

void CSafeFileWriter::Discard() {
    if (m_method == Method::Replace && !m_unnamed && !m_tempName.empty() && m_dirFd >= 0)
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    CloseQuietly(m_fd);
    CloseQuietly(m_dirFd);
    m_method = Method::None;
    m_unnamed = false;
    m_tempName.clear();
    m_written = 0;
}

bool CSafeFileWriter::Open(const char* path, uint64_t expectedSize) {
    Discard();
    m_target.clear();
    m_error.clear();
    m_errno = 0;
    if (!path || !*path)
        return Fail(ENOENT);

    // The file to write: a symbolic link is followed to the file it names;
    // a missing file is made in its folder.
    struct stat st;
    bool exists = ::stat(path, &st) == 0;
    if (!exists && errno != ENOENT)
        return Fail(errno);
    std::string dir;
    std::string name;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "not a regular file");
        char* resolved = ::realpath(path, nullptr);
        if (!resolved)
            return Fail(errno);
        m_target = resolved;
        std::free(resolved);
    } else {
        struct stat link;
        if (::lstat(path, &link) == 0)
            return Fail(ENOENT, "the symbolic link points to no file");
        std::string given = path;
        std::string::size_type slash = given.rfind('/');
        std::string folder = slash == std::string::npos ? "." : given.substr(0, slash + 1);
        char* resolved = ::realpath(folder.c_str(), nullptr);
        if (!resolved)
            return Fail(errno);
        m_target = std::string(resolved) + "/" + given.substr(slash + 1);
        std::free(resolved);
        if (given.substr(slash + 1).empty())
            return Fail(EISDIR);
    }
    std::string::size_type slash = m_target.rfind('/');
    dir = slash == 0 ? std::string("/") : m_target.substr(0, slash);
    name = m_target.substr(slash + 1);

    m_dirFd = OpenRetrying(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (m_dirFd < 0)
        m_dirFd = OpenRetrying(AT_FDCWD, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (m_dirFd < 0)
        return Fail(errno);
    RemoveAbandonedTemporaries(dir, m_dirFd);

    // A file the user may not write is not written, though replacing it
    // would be possible where the folder is writable: its mode says no.
    if (exists && ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) {
        int error = errno;
        Discard();
        return Fail(error);
    }
    if (!exists) {
        if (OpenReplacement(false, 0, 0))
            return true;
        Discard();
        return false;
    }

    // Replacing is safe only for the user's own file with one name, where
    // the folder takes a second copy (the copy itself tells whether the
    // folder is writable and the group and mode can be kept).
    bool replace = st.st_uid == ::geteuid() && st.st_nlink == 1;
    if (replace) {
        struct statvfs fs;
        uint64_t need = expectedSize > uint64_t(st.st_size) ? expectedSize : uint64_t(st.st_size);
        if (::fstatvfs(m_dirFd, &fs) == 0 &&
            uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize) < need + ROOM_MARGIN)
            replace = false;
    }
    if (replace && OpenReplacement(true, unsigned(st.st_gid), unsigned(st.st_mode & 07777)))
        return true;
    // Drop a half-made copy, keeping the folder, and write in place.
    if (m_method == Method::Replace && !m_unnamed && !m_tempName.empty())
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    CloseQuietly(m_fd);
    m_method = Method::None;
    m_unnamed = false;
    m_tempName.clear();
    m_error.clear();
    m_errno = 0;
    if (OpenInPlace(expectedSize))
        return true;
    int error = m_errno;
    std::string reason = m_error;
    Discard();
    m_errno = error;
    m_error = reason;
    return false;
}

bool CSafeFileWriter::OpenReplacement(bool exists, unsigned ownerGid, unsigned mode) {
    m_method = Method::Replace;
    // An unnamed file first: it vanishes by itself if the program dies.
    m_fd = OpenRetrying(m_dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, exists ? 0600 : 0666);
    if (m_fd >= 0) {
        m_unnamed = true;
    } else {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return Fail(errno);
        // No unnamed files here: a named one, which the next writer in this
        // folder removes should this one be killed before it is done.
        for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
            m_tempName = TempName();
            m_fd = OpenRetrying(m_dirFd, m_tempName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0) {
            m_tempName.clear();
            return Fail(errno);
        }
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return Fail(errno);
    if (!exists) {
        // A new file gets the usual mode of a new file (the O_TMPFILE got it
        // at its creation; a named one was made with the same request).
        mode_t wanted = 0666 & ~CurrentUmask();
        if ((st.st_mode & 07777) != wanted && ::fchmod(m_fd, wanted) != 0)
            return Fail(errno);
        return true;
    }
    // The copy takes the file's group (the owner is the user already), then
    // its mode (a change of group may clear set-id bits). Should either not
    // be possible, the copy would change the file: it is not used.
    if (st.st_gid != ownerGid && ::fchown(m_fd, uid_t(-1), gid_t(ownerGid)) != 0)
        return Fail(errno);
    if (::fchmod(m_fd, mode_t(mode)) != 0)
        return Fail(errno);
    if (::fstat(m_fd, &st) != 0 || (st.st_mode & 07777) != mode || st.st_gid != ownerGid)
        return Fail(EPERM);
    return true;
}

bool CSafeFileWriter::OpenInPlace(uint64_t expectedSize) {
    m_method = Method::InPlace;
    m_fd = OpenRetrying(AT_FDCWD, m_target.c_str(), O_WRONLY | O_CLOEXEC, 0);
    if (m_fd < 0)
        return Fail(errno);
    // Reserve the room first, without changing the file's length, so that a
    // full disk fails here and not halfway through the old bytes.
    if (expectedSize > 0 && ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(expectedSize)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return Fail(errno);
    return true;
}

bool CSafeFileWriter::Write(const void* data, size_t count) {
    if (m_fd < 0)
        return Fail(EBADF, "the file is not open for writing");
    if (count == 0)
        return true;
    if (!data)
        return Fail(EINVAL);
    if (!WriteAll(m_fd, static_cast<const unsigned char*>(data), count, m_method == Method::InPlace,
                  m_written))
        return Fail(errno);
    m_written += count;
    return true;
}

bool CSafeFileWriter::Commit() {
    if (m_fd < 0)
        return Fail(EBADF, "the file is not open for writing");
    std::string name = m_target.substr(m_target.rfind('/') + 1);
    if (m_method == Method::InPlace) {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return Fail(errno);
        int rc = 0;
        if (uint64_t(st.st_size) > m_written) {
            do {
                rc = ::ftruncate(m_fd, off_t(m_written));
            } while (rc != 0 && errno == EINTR);
        }
        if (rc != 0 || ::fsync(m_fd) != 0)
            return Fail(errno);
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return Fail(errno);
        Discard();
        return true;
    }

    if (::fsync(m_fd) != 0)
        return Fail(errno);
    if (m_unnamed) {
        // Give the finished file a temporary name, then rename it over the
        // target: a file that exists is replaced in one step.
        char procPath[64];
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", m_fd);
        int rc = -1;
        for (int attempt = 0; attempt < 16 && rc != 0; ++attempt) {
            m_tempName = TempName();
            rc = ::linkat(AT_FDCWD, procPath, m_dirFd, m_tempName.c_str(), AT_SYMLINK_FOLLOW);
            if (rc != 0 && errno == ENOENT)
                rc = ::linkat(m_fd, "", m_dirFd, m_tempName.c_str(), AT_EMPTY_PATH);
            if (rc != 0 && errno != EEXIST)
                break;
        }
        if (rc != 0) {
            int error = errno;
            m_tempName.clear();
            return Fail(error);
        }
        m_unnamed = false;
    }
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, name.c_str()) != 0)
        return Fail(errno);
    m_tempName.clear();
    // Make the rename itself durable. The new contents are in place already,
    // so a folder that cannot be synced does not undo the write.
    ::fsync(m_dirFd);
    Discard();
    return true;
}
