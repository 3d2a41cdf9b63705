// POSIX implementation of CFile. Nothing here throws: every failure is given back as a result.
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
        if (done == 0) { // no progress and no error: treat as a failure, never spin
            errno = EIO;
            return false;
        }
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

FileStamp StampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.size = st.st_size < 0 ? 0 : uint64_t(st.st_size);
    stamp.seconds = int64_t(st.st_mtim.tv_sec);
    stamp.nanoseconds = int64_t(st.st_mtim.tv_nsec);
    return stamp;
}

} // namespace

bool StampOfPath(const char* path, FileStamp* stamp) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return false;
    *stamp = StampOf(st);
    return true;
}

CFile::~CFile() {
    if (m_fd >= 0)
        CloseDescriptor(m_fd);
}

int CFile::Open(const char* path, unsigned flags, void*) {
    if (m_fd >= 0)
        Close();
    m_error = 0;
    if (!path || !*path) {
        m_error = ENOENT;
        return 0;
    }

    int oflags = O_CLOEXEC;
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & modeCreate)
        oflags |= O_CREAT | O_TRUNC;

    // Without blocking: opening a pipe for reading would otherwise wait for
    // a writer forever. Only regular files are kept, and for them the flag
    // changes nothing.
    oflags |= O_NONBLOCK;
    int fd;
    do {
        fd = ::open(path, oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = errno;
        return 0;
    }

    // Only regular files hold an image: directories, pipes and devices are
    // refused (a pipe could block a later read or write forever).
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        CloseDescriptor(fd);
        return 0;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    return 1;
}

uint64_t CFile::GetLength() const {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size < 0)
        return 0;
    return uint64_t(st.st_size);
}

bool CFile::GetStamp(FileStamp* stamp) const {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    *stamp = StampOf(st);
    return true;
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
            m_error = errno;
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
    if (!WriteAll(m_fd, buffer, count)) {
        m_error = errno;
        return false;
    }
    return true;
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
    if (rc != 0)
        m_error = errno;
    return rc == 0;
}

bool CFile::Flush() {
    if (m_fd < 0)
        return false;
    if (::fsync(m_fd) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}

bool CFile::Close() {
    if (m_fd < 0)
        return true;
    int fd = m_fd;
    m_fd = -1;
    if (!CloseDescriptor(fd)) {
        m_error = errno;
        return false;
    }
    return true;
}
