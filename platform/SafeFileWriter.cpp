// POSIX implementation of the safe file writer. Nothing here throws: every
// failure is kept as a reason and given back as a result.
#include "SafeFileWriter.h"

#include "FileBackup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char TEMP_PREFIX[] = ".zova-tmp-";
// The temporary names of new files in earlier versions, which linked the
// finished file to its name and could be killed before removing this one.
constexpr char OLD_NEW_PREFIX[] = ".zova-new-";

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
        struct stat st;
        if (std::strncmp(name, OLD_NEW_PREFIX, sizeof OLD_NEW_PREFIX - 1) == 0) {
            // Only a second name of a finished file: removing it loses nothing.
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                st.st_nlink > 1 && st.st_uid == ::geteuid())
                ::unlinkat(dirFd, name, 0);
            continue;
        }
        if (std::strncmp(name, TEMP_PREFIX, prefixLength) != 0)
            continue;
        char* end = nullptr;
        long pid = std::strtol(name + prefixLength, &end, 10);
        if (pid <= 0 || !end || *end != '-')
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // its writer may still be at work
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

// Gives `take` fresh temporary names until it takes one: true once it does,
// false (with `*name` empty and errno set) when it fails other than with
// EEXIST or 16 names were taken already.
bool UnderTemporaryName(std::string* name, const std::function<bool(const char*)>& take) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        *name = TempName();
        if (take(name->c_str()))
            return true;
        if (errno != EEXIST)
            break;
    }
    name->clear();
    return false;
}

// A new file in the folder `dirFd`, with no name yet where the file system
// allows (it vanishes by itself should the program die), else under a
// temporary name that a later writer removes. Gives the descriptor, or -1
// with errno set; `*tempName` is the name given, empty for an unnamed one.
int CreateTemporary(int dirFd, mode_t mode, std::string* tempName) {
    tempName->clear();
    int fd = OpenRetrying(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0)
        return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return -1;
    const bool made = UnderTemporaryName(tempName, [&](const char* name) {
        fd = OpenRetrying(dirFd, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0;
    });
    return made ? fd : -1;
}

// Gives the unnamed file `fd` the name `name` in `dirFd`; fails with EEXIST
// rather than replace a file of that name.
bool LinkUnnamed(int fd, int dirFd, const char* name) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, dirFd, name, AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    return ::linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0;
}

// Moves the named temporary `from` to the free name `to` in one step, never
// replacing a file that has that name meanwhile (EEXIST then).
bool RenameNoReplace(int dirFd, const char* from, const char* to) {
    if (::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without that flag: a second name, then the first goes.
    if (::linkat(dirFd, from, dirFd, to, 0) == 0) {
        ::unlinkat(dirFd, from, 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
        return false;
    // Nor hard links (FAT on a memory card): a rename once the name is free.
    struct stat st;
    if (::fstatat(dirFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(dirFd, from, dirFd, to) == 0;
}

// The names of a list from listxattr, one after another, each ended by 0.
std::vector<std::string> AttributeNames(const std::vector<char>& list) {
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size();) {
        std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

// Gives the file `to` exactly the extended attributes of the file at
// `from` (the ACL among them: system.posix_acl_access and _default), and
// drops any it has that `from` lacks (one inherited from a folder's
// default ACL). False with the attribute's name and errno when one cannot
// be copied or dropped.
bool CopyAttributes(const char* from, int to, std::string* failed) {
    auto list = [](ssize_t (*size)(const void*, char*, size_t), const void* of,
                   std::vector<char>* names) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            ssize_t need = size(of, nullptr, 0);
            if (need < 0)
                return errno == ENOTSUP;
            names->resize(size_t(need));
            ssize_t got = need == 0 ? 0 : size(of, names->data(), names->size());
            if (got >= 0) {
                names->resize(size_t(got));
                return true;
            }
            if (errno != ERANGE)
                return false;
        }
        return false;
    };
    std::vector<char> source;
    std::vector<char> present;
    auto ofPath = [](const void* of, char* out, size_t n) {
        return ::listxattr(static_cast<const char*>(of), out, n);
    };
    auto ofFd = [](const void* of, char* out, size_t n) {
        return ::flistxattr(*static_cast<const int*>(of), out, n);
    };
    if (!list(ofPath, from, &source)) {
        *failed = "(the list)";
        return false;
    }
    if (!list(ofFd, &to, &present)) {
        *failed = "(the list)";
        return false;
    }
    const std::vector<std::string> wanted = AttributeNames(source);
    for (const std::string& name : AttributeNames(present)) {
        bool keep = false;
        for (const std::string& w : wanted)
            keep = keep || w == name;
        if (!keep && ::fremovexattr(to, name.c_str()) != 0) {
            *failed = name;
            return false;
        }
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
        ssize_t size = ::getxattr(from, name.c_str(), nullptr, 0);
        if (size >= 0) {
            value.resize(size_t(size));
            size = size == 0 ? 0 : ::getxattr(from, name.c_str(), value.data(), value.size());
        }
        if (size < 0 || ::fsetxattr(to, name.c_str(), value.data(), size_t(size), 0) != 0) {
            *failed = name;
            return false;
        }
    }
    return true;
}

// Makes the folder `path` and those above it that are missing, for this
// user alone.
bool MakeFolders(const std::string& path) {
    for (std::string::size_type at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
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

std::string CSafeFileWriter::InPlaceNotice() const {
    if (m_inPlaceReason.empty())
        return {};
    return "written in place (" + m_inPlaceReason + "); until the new bytes are on disk, a copy " +
           "of the old ones is kept at '" + m_backupPath + "'";
}

void CSafeFileWriter::DropTemporary() {
    if (!m_unnamed && !m_tempName.empty() && m_dirFd >= 0)
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    CloseQuietly(m_fd);
    m_unnamed = false;
    m_tempName.clear();
}

void CSafeFileWriter::DropBackup() {
    if (!m_backupName.empty() && m_backupDirFd >= 0 &&
        ::unlinkat(m_backupDirFd, m_backupName.c_str(), 0) == 0)
        ::fsync(m_backupDirFd);
    CloseQuietly(m_backupFd); // lets go of its lock
    CloseQuietly(m_backupDirFd);
    m_backupName.clear();
    m_backupPath.clear();
}

void CSafeFileWriter::Discard() {
    if (m_method == Method::Replace) {
        DropTemporary();
    } else if (m_method == Method::InPlace) {
        // The old bytes go back; should that fail, their copy stays where
        // the next run finds it (without its name, DropBackup only lets go
        // of it).
        if (m_touched && !RestoreFromBackup())
            m_backupName.clear();
        DropBackup();
    }
    CloseQuietly(m_fd);
    CloseQuietly(m_dirFd);
    m_method = Method::None;
    m_unnamed = false;
    m_tempName.clear();
    m_touched = false;
    m_written = 0;
}

bool CSafeFileWriter::RestoreFromBackup() {
    return m_backupFd >= 0 && m_fd >= 0 && file_backup::PutBack(m_backupFd, m_fd);
}

bool CSafeFileWriter::Open(const char* path, uint64_t expectedSize, Existing existing) {
    Discard();
    m_target.clear();
    m_inPlaceReason.clear();
    m_error.clear();
    m_errno = 0;
    m_existing = existing;
    if (!path || !*path)
        return Fail(ENOENT);

    // The file to write: a symbolic link is followed to the file it names;
    // a missing file is made in its folder.
    struct stat st;
    bool exists = ::stat(path, &st) == 0;
    if (!exists && errno != ENOENT)
        return Fail(errno);
    m_exists = exists;
    std::string dir;
    std::string name;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "not a regular file");
        if (existing == Existing::Refuse)
            return Fail(EEXIST, "it exists");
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

    if (exists) {
        // A file the user may not write is not written, though replacing it
        // would be possible where the folder is writable: its mode says no.
        if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) {
            int error = errno;
            Discard();
            return Fail(error);
        }
        // The copy that a killed in-place write left holds the file's bytes
        // from before it; the file itself may be half written. It is not
        // written over (nor dropped) until the user has chosen.
        LeftoverBackup left = FindLeftoverBackup(m_target);
        if (!left.path.empty()) {
            std::string why = left.busy ? "another program is writing it in place now"
                                        : LeftoverBackupAdvice(m_target, left.path);
            Discard();
            return Fail(left.busy ? EBUSY : ECANCELED, why.c_str());
        }
    }
    if (!exists) {
        if (OpenReplacement(false, 0, 0))
            return true;
        Discard();
        return false;
    }

    // Replacing is safe only for the user's own file with one name, where
    // the folder takes a second copy (the copy itself tells whether the
    // folder is writable and the group, mode and attributes can be kept).
    if (st.st_uid != ::geteuid()) {
        m_inPlaceReason = "it belongs to another user";
    } else if (st.st_nlink != 1) {
        m_inPlaceReason = "it has " + std::to_string(st.st_nlink) + " names (hard links)";
    } else {
        struct statvfs fs;
        uint64_t need = expectedSize > uint64_t(st.st_size) ? expectedSize : uint64_t(st.st_size);
        if (::fstatvfs(m_dirFd, &fs) == 0 &&
            uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize) < need + ROOM_MARGIN)
            m_inPlaceReason = "the disk has no room for a second copy";
    }
    if (m_inPlaceReason.empty() &&
        OpenReplacement(true, unsigned(st.st_gid), unsigned(st.st_mode & 07777)))
        return true;
    if (m_inPlaceReason.empty())
        m_inPlaceReason = m_error;
    // Drop a half-made copy, keeping the folder, and write in place.
    DropTemporary();
    m_method = Method::None;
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
    m_fd = CreateTemporary(m_dirFd, exists ? 0600 : 0666, &m_tempName);
    if (m_fd < 0) {
        int error = errno;
        return Fail(
            error, exists ? ("a new copy cannot be made in its folder: " + ErrorText(error)).c_str()
                          : nullptr);
    }
    m_unnamed = m_tempName.empty();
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
    // The copy takes the file's group (the owner is the user already), its
    // extended attributes, then its mode (a change of group may clear set-id
    // bits). Should any not be possible, the copy would change the file: it
    // is not used.
    if (st.st_gid != ownerGid && ::fchown(m_fd, uid_t(-1), gid_t(ownerGid)) != 0)
        return Fail(errno, "its group cannot be given to a new copy");
    std::string attribute;
    if (!CopyAttributes(m_target.c_str(), m_fd, &attribute)) {
        std::string why = "its extended attribute " + attribute +
                          " cannot be given to a new copy: " + ErrorText(errno);
        return Fail(errno, why.c_str());
    }
    if (::fchmod(m_fd, mode_t(mode)) != 0 || ::fstat(m_fd, &st) != 0 ||
        (st.st_mode & 07777) != mode || st.st_gid != ownerGid)
        return Fail(EPERM, "its group or mode cannot be given to a new copy");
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
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return Fail(errno);
    return MakeBackup(uint64_t(st.st_size));
}

bool CSafeFileWriter::MakeBackup(uint64_t size) {
    int source = OpenRetrying(AT_FDCWD, m_target.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (source < 0) {
        int error = errno;
        std::string why = "no copy of its old bytes can be made (" + ErrorText(error) +
                          "), and it would have to be written in place";
        return Fail(error, why.c_str());
    }
    // Beside the file first, else in the user's cache folder.
    std::string name = m_target.substr(m_target.rfind('/') + 1);
    std::string besideName = file_backup::NameBeside(name);
    std::string besideWhy = "its name is too long";
    if (!besideName.empty()) {
        int dirFd = OpenRetrying(m_dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (dirFd >= 0 && MakeBackupIn(dirFd, besideName, source, size)) {
            m_backupPath = m_target.substr(0, m_target.rfind('/') + 1) + besideName;
            ::close(source);
            return true;
        }
        besideWhy = ErrorText(errno);
        if (dirFd >= 0 && m_backupDirFd != dirFd)
            ::close(dirFd);
    }
    std::string cache = file_backup::CacheFolder();
    std::string cacheWhy = "no cache folder is named ($HOME and $XDG_CACHE_HOME are unset)";
    if (!cache.empty()) {
        std::string cacheName = file_backup::NameInCache(m_target);
        int dirFd = MakeFolders(cache) ? OpenRetrying(AT_FDCWD, cache.c_str(),
                                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)
                                       : -1;
        if (dirFd >= 0)
            RemoveAbandonedTemporaries(cache, dirFd); // of copies made there by killed writers
        if (dirFd >= 0 && MakeBackupIn(dirFd, cacheName, source, size)) {
            m_backupPath = cache + "/" + cacheName;
            ::close(source);
            return true;
        }
        int error = errno;
        if (dirFd >= 0 && m_backupDirFd != dirFd)
            ::close(dirFd);
        cacheWhy = ErrorText(error);
    }
    int error = errno ? errno : EIO;
    ::close(source);
    std::string why = "it must be written in place, and no copy of its old bytes can be kept: "
                      "beside it, " +
                      besideWhy + "; in " + (cache.empty() ? "the cache" : cache) + ", " + cacheWhy;
    return Fail(error, why.c_str());
}

bool CSafeFileWriter::MakeBackupIn(int dirFd, const std::string& name, int source, uint64_t size) {
    // Whole or absent: made unnamed (or under a temporary name), filled,
    // synced and locked, and only then named.
    std::string tempName;
    int fd = CreateTemporary(dirFd, 0600, &tempName);
    if (fd < 0)
        return false;
    bool ok = file_backup::CopyBytes(source, fd, size) && ::fsync(fd) == 0 &&
              ::flock(fd, LOCK_EX) == 0 &&
              (tempName.empty() ? LinkUnnamed(fd, dirFd, name.c_str())
                                : RenameNoReplace(dirFd, tempName.c_str(), name.c_str()));
    if (!ok) {
        int error = errno;
        if (!tempName.empty())
            ::unlinkat(dirFd, tempName.c_str(), 0);
        ::close(fd);
        errno = error;
        return false;
    }
    ::fsync(dirFd);
    m_backupDirFd = dirFd;
    m_backupFd = fd;
    m_backupName = name;
    return true;
}

bool CSafeFileWriter::Write(const void* data, size_t count) {
    if (m_fd < 0)
        return Fail(EBADF, "the file is not open for writing");
    if (count == 0)
        return true;
    if (!data)
        return Fail(EINVAL);
    const bool inPlace = m_method == Method::InPlace;
    m_touched = m_touched || inPlace;
    if (!WriteAll(m_fd, static_cast<const unsigned char*>(data), count, inPlace, m_written))
        return Fail(errno);
    m_written += count;
    return true;
}

bool CSafeFileWriter::Commit() {
    if (m_fd < 0)
        return Fail(EBADF, "the file is not open for writing");
    std::string name = m_target.substr(m_target.rfind('/') + 1);
    if (m_method == Method::InPlace) {
        // The file is cut to the new length and synced while the copy of
        // the old bytes still exists: a kill until the copy goes leaves the
        // copy, never new bytes followed by an old tail alone.
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return Fail(errno);
        int rc = 0;
        if (uint64_t(st.st_size) > m_written) {
            m_touched = true;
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
        DropBackup();
        m_touched = false;
        Discard();
        return true;
    }

    if (::fsync(m_fd) != 0)
        return Fail(errno);
    if (!m_exists) {
        // A new file gets its name in one step that fails rather than
        // replace a file that appeared meanwhile.
        bool linked = m_unnamed ? LinkUnnamed(m_fd, m_dirFd, name.c_str())
                                : RenameNoReplace(m_dirFd, m_tempName.c_str(), name.c_str());
        if (linked) {
            if (!m_unnamed)
                m_tempName.clear();
            ::fsync(m_dirFd);
            Discard();
            return true;
        }
        if (errno != EEXIST || m_existing == Existing::Refuse)
            return Fail(errno, errno == EEXIST ? "it exists" : nullptr);
        // Made by another program meanwhile, and to be written over: it is
        // replaced as an existing file is.
    }
    if (m_unnamed) {
        // Give the finished file a temporary name, then rename it over the
        // target at once: a file that exists is replaced in one step.
        if (!UnderTemporaryName(&m_tempName,
                                [&](const char* temp) { return LinkUnnamed(m_fd, m_dirFd, temp); }))
            return Fail(errno);
        m_unnamed = false;
    }
    if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, name.c_str()) != 0)
        return Fail(errno);
    m_tempName.clear();
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    // Make the rename itself durable. The new contents are in place already,
    // so a folder that cannot be synced does not undo the write.
    ::fsync(m_dirFd);
    Discard();
    return true;
}
