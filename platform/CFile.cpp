// POSIX implementation of CFile and of the atomic replacement of a file's
// contents. Nothing here throws: every failure is given back as a result.
#include "CFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

bool WriteAll(int fd, const void* buffer, uint64_t count) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        // Stay well below the largest count one write call accepts.
        size_t chunk = count > (uint64_t(1) << 30) ? size_t(1) << 30 : size_t(count);
        ssize_t done = ::write(fd, bytes, chunk);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0) // no progress and no error: treat as a failure, never spin
            return false;
        bytes += done;
        count -= uint64_t(done);
    }
    return true;
}

namespace {

bool CloseDescriptor(int fd) {
    // On Linux the descriptor is released even when close reports EINTR, so it
    // is never retried; the error still counts as a failure.
    return ::close(fd) == 0;
}

} // namespace

CFile::~CFile() {
    if (m_fd >= 0)
        CloseDescriptor(m_fd);
}

int CFile::Open(const char* path, unsigned flags, void*) {
    if (m_fd >= 0)
        Close();
    if (!path || !*path)
        return 0;

    int oflags = O_CLOEXEC;
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & modeCreate)
        oflags |= O_CREAT | O_TRUNC;

    int fd;
    do {
        fd = ::open(path, oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 0;

    // Only regular files hold an image: directories, pipes and devices are
    // refused (a pipe could block a later read or write forever).
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        CloseDescriptor(fd);
        return 0;
    }
    m_fd = fd;
    return 1;
}

uint64_t CFile::GetLength() const {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size < 0)
        return 0;
    return uint64_t(st.st_size);
}

uint32_t CFile::Read(void* buffer, uint32_t count) {
    if (m_fd < 0 || !buffer)
        return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        uint32_t left = count - total;
        size_t chunk = left > (1u << 30) ? size_t(1) << 30 : size_t(left);
        ssize_t got = ::read(m_fd, bytes + total, chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (got == 0) // end of file
            break;
        total += uint32_t(got);
    }
    return total;
}

bool CFile::Write(const void* buffer, uint32_t count) {
    if (m_fd < 0)
        return false;
    if (count == 0)
        return true;
    if (!buffer)
        return false;
    return WriteAll(m_fd, buffer, count);
}

int64_t CFile::Seek(int64_t offset, unsigned from) {
    if (m_fd < 0)
        return -1;
    int whence;
    switch (from) {
    case begin:
        whence = SEEK_SET;
        break;
    case current:
        whence = SEEK_CUR;
        break;
    case end:
        whence = SEEK_END;
        break;
    default:
        return -1;
    }
    off_t at = ::lseek(m_fd, off_t(offset), whence);
    return at < 0 ? -1 : int64_t(at);
}

bool CFile::SetLength(uint64_t length) {
    if (m_fd < 0 || length > uint64_t(INT64_MAX))
        return false;
    int rc;
    do {
        rc = ::ftruncate(m_fd, off_t(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool CFile::Flush() {
    if (m_fd < 0)
        return false;
    return ::fsync(m_fd) == 0;
}

bool CFile::Close() {
    if (m_fd < 0)
        return true;
    int fd = m_fd;
    m_fd = -1;
    return CloseDescriptor(fd);
}

bool ReplaceFileContents(const char* path, const void* data, uint64_t size) {
    if (!path || !*path || (size > 0 && !data))
        return false;

    // Replace the file a symbolic link points to, not the link itself. The
    // file must exist: its permissions (and owner) are taken over.
    std::string target;
    struct stat original;
    char* resolved = ::realpath(path, nullptr);
    if (!resolved)
        return false;
    target = resolved;
    std::free(resolved);
    if (::stat(target.c_str(), &original) != 0 || !S_ISREG(original.st_mode))
        return false;

    std::string::size_type slash = target.rfind('/');
    if (slash == std::string::npos)
        return false;
    std::string dir = slash == 0 ? std::string("/") : target.substr(0, slash);

    // realpath gives an absolute path, so the target always has a slash.
    std::string temp = target.substr(0, slash + 1) + ".zova-save-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok = WriteAll(fd, data, size);
    if (ok && ::geteuid() == 0) {
        // Keep the owner when saving another user's file; best effort. It
        // comes before the mode, since a change of owner clears set-id bits.
        bool owned = ::fchown(fd, original.st_uid, original.st_gid) == 0;
        (void)owned;
    }
    if (ok)
        ok = ::fchmod(fd, original.st_mode & 07777) == 0;
    if (ok)
        ok = ::fsync(fd) == 0;
    if (!CloseDescriptor(fd))
        ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }

    // Make the rename itself durable. The new contents are in place already,
    // so a directory that cannot be synced does not undo the save.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        CloseDescriptor(dirFd);
    }
    return true;
}
