/*
 * Loads a regular file into a byte vector and stores a buffer as a file, turning failures into
 * text for the user. Reading tests the path, then collects blocks of 64 KiB and hands them to the
 * caller only once the end is reached, so a failed read leaves the caller's vector untouched.
 * Writing leaves the bytes to CSafeFileWriter and translates its state into a WriteOutcome. The
 * reason pointer may be null.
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

// Must run straight after the failed system call, before another call can change errno.
bool FailErrno(std::string* reason) {
    return Fail(reason, std::strerror(errno));
}

} // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return FailErrno(reason);
    if (S_ISDIR(st.st_mode))
        return Fail(reason, "it is a directory");
    // Tested before the open, because opening a FIFO for reading waits until a writer appears.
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
            // The text is built before close(), which may overwrite errno.
            std::string why =
                std::string("it could not be read to its end: ") + std::strerror(errno);
            ::close(fd);
            return Fail(reason, why);
        }
        if (got == 0)
            break;
        // Catches a file that holds more than stat reported. A total of exactly WHOLE_FILE_LIMIT
        // bytes still passes.
        if (data.size() + size_t(got) > WHOLE_FILE_LIMIT) {
            ::close(fd);
            return Fail(reason, FileTooLargeReason());
        }
        data.insert(data.end(), block, block + got);
    }
    ::close(fd);
    *bytes = std::move(data);
    return true;
}

std::string FileTooLargeReason() {
    return "it is too large: 4 GiB or more, and files of up to " +
           std::to_string(WHOLE_FILE_LIMIT) + " bytes are read";
}

WriteOutcome WriteWholeFile(const std::string& path, const void* data, uint64_t size, bool replace,
                            std::string* reason, const WriteNotice& notice) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        Fail(reason, "it is a directory");
        return WriteOutcome::Failed;
    }
    CSafeFileWriter writer;
    const auto existing =
        replace ? CSafeFileWriter::Existing::Write : CSafeFileWriter::Existing::Refuse;
    bool ok = writer.Open(path.c_str(), size, existing);
    // The method is known only after Open, and the notice has to come before Write.
    if (ok && notice && writer.GetMethod() == CSafeFileWriter::Method::InPlace)
        notice(writer.InPlaceNotice());
    ok = ok && writer.Write(data, size_t(size)) && writer.Commit();
    if (!ok) {
        Fail(reason, writer.Error());
        // With `replace` set, EEXIST counts as an ordinary failure.
        return writer.ErrorNumber() == EEXIST && !replace ? WriteOutcome::Exists
                                                          : WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

// Follows symbolic links. If either path cannot be examined the answer is false, even for two
// equal strings.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
