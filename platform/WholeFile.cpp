#include "WholeFile.h"

#include "CFile.h"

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
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead))
        return Fail(reason, "it cannot be opened for reading");
    uint64_t length = file.GetLength();
    if (length > 0xFFFFFFFFu)
        return Fail(reason, "it is 4 GiB or larger");
    std::vector<uint8_t> data(static_cast<size_t>(length));
    if (length > 0 && file.Read(data.data(), uint32_t(length)) != length)
        return Fail(reason, "it could not be read to its end");
    file.Close();
    *bytes = std::move(data);
    return true;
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
        errno = 0;
        if (!ReplaceFileContents(path.c_str(), data, size)) {
            Fail(reason, errno != 0 ? std::strerror(errno) : "it could not be replaced");
            return WriteOutcome::Failed;
        }
        return WriteOutcome::Written;
    }
    if (errno != ENOENT) {
        FailErrno(reason);
        return WriteOutcome::Failed;
    }
    // A new file: written whole under a temporary name in its folder, then
    // linked to its own name, which fails rather than replace a file that
    // appeared meanwhile.
    std::string::size_type slash = path.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       ".zova-new-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        FailErrno(reason);
        return WriteOutcome::Failed;
    }
    bool ok =
        WriteAll(fd, data, size) && ::fchmod(fd, 0666 & ~CurrentUmask()) == 0 && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::link(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    ::unlink(temp.c_str());
    if (!ok) {
        errno = error;
        FailErrno(reason);
        return error == EEXIST ? WriteOutcome::Exists : WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
