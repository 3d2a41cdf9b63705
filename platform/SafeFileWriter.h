// Writes a whole file so that a failure or a kill never loses the old
// contents nor leaves debris, and so that saving works wherever writing the
// file in place would.
//
// Open chooses one of two ways:
// - Replace: the bytes go into an unnamed temporary file in the target's
//   folder (a named one, ".zova-tmp-<pid>-XXXXXX", where the file system has
//   no unnamed ones; Open removes those that a killed program left), which
//   Commit flushes and renames over the target. The target holds either its
//   old bytes or all the new ones. Chosen for a new file, and for an existing
//   one when that is safe: the user owns it, it has one link, the folder is
//   writable and has room for a second copy, and the copy can take the
//   file's group and mode.
// - InPlace: otherwise (someone else's writable file, a writable file in a
//   read-only or sticky folder, a file with several names, a nearly full
//   disk) the bytes are written over the file itself, as an editor does, and
//   Commit cuts it to the length written and flushes it. Owner, group, mode
//   and the other names of a hard link stay as they are. When the length is
//   known beforehand its room is reserved first, so a full disk fails before
//   the first byte is written; the file is never shortened before Commit.
//
// Write may be called any number of times, so text can be streamed in as
// it is made. A writer destroyed (or discarded) without Commit leaves no
// file behind; in place, the bytes written so far stay written. Every
// failure gives false and keeps its reason (the system's error text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CSafeFileWriter {
public:
    enum class Method { None, Replace, InPlace };

    CSafeFileWriter() = default;
    CSafeFileWriter(const CSafeFileWriter&) = delete;
    CSafeFileWriter& operator=(const CSafeFileWriter&) = delete;
    ~CSafeFileWriter();

    // Prepares to write the file at `path` (created when missing; a symbolic
    // link is followed, so the file it names is written). `expectedSize` is
    // the number of bytes that will be written, or 0 when not known.
    bool Open(const char* path, uint64_t expectedSize = 0);
    bool Write(const void* data, size_t count);
    // Puts the bytes written in place of the file's contents, durably.
    bool Commit();
    // Drops what was written (see above); the writer can be opened again.
    void Discard();

    Method GetMethod() const { return m_method; }
    uint64_t BytesWritten() const { return m_written; }
    // The reason of the last failure ("Permission denied"), empty if none.
    const std::string& Error() const { return m_error; }
    int ErrorNumber() const { return m_errno; }

private:
    bool Fail(int error);
    bool Fail(int error, const char* reason);
    bool OpenReplacement(bool exists, unsigned ownerGid, unsigned mode);
    bool OpenInPlace(uint64_t expectedSize);

    Method m_method = Method::None;
    int m_fd = -1;
    int m_dirFd = -1;
    bool m_unnamed = false; // an O_TMPFILE, which has no name until Commit
    std::string m_target;   // the file that is written, links resolved
    std::string m_tempName; // the named temporary's name in the folder
    uint64_t m_written = 0;
    std::string m_error;
    int m_errno = 0;
};

// The system's text for an error number ("No space left on device").
std::string ErrorText(int error);
