// Writes a whole file so that a failure or a kill never loses the old
// contents, and so that saving works wherever writing the file in place
// would.
//
// Open chooses one of two ways:
// - Replace: the bytes go into an unnamed temporary file in the target's
//   folder (a named one, ".zova-tmp-<pid>-XXXXXX", where the file system has
//   no unnamed ones), which Commit flushes and puts in place. A new file is
//   linked to its name in one step, which never replaces a file that
//   appeared meanwhile; an existing one gets a temporary name and is renamed
//   over the target. The target holds either its old bytes or all the new
//   ones. Chosen for a new file, and for an existing one when that is safe:
//   the user owns it, it has one link, the folder is writable and has room
//   for a second copy, and the copy can take the file's group, mode and
//   extended attributes (its ACL among them).
// - InPlace: otherwise (someone else's writable file, a writable file in a
//   read-only or sticky folder, a file with several names, a nearly full
//   disk, attributes that cannot be copied) the bytes are written over the
//   file itself, as an editor does. Its room is reserved first (when the
//   length is known), so a full disk fails before the first byte is written;
//   then a whole copy of the old bytes is made and synced (see FileBackup.h:
//   beside the file, else in the user's cache folder), the new bytes are
//   written, Commit cuts the file to their length and syncs it, and only
//   then is the copy removed. Owner, group, mode and the other names of a
//   hard link stay as they are. When no copy can be made, nothing is
//   written. InPlaceReason() says why this way was taken.
//
// What a kill can leave: a new file, nothing at all with an unnamed
// temporary; with a named one, ".zova-tmp-<pid>-*", which the next writer in
// that folder removes once that process is gone. A replaced file: nothing,
// except between the naming of the finished copy and its rename (one system
// call apart), which leaves the complete new bytes as ".zova-tmp-<pid>-*",
// removed the same way. In place: the copy of the old bytes, which the next
// writer of that file finds and will not write over (the window offers it
// back on Load; the programs say where it is and how to restore it).
//
// Write may be called any number of times, so text can be streamed in as
// it is made. A writer destroyed (or discarded) without Commit leaves the
// old file: a new or replacing write leaves no file behind; in place, the
// old bytes are put back from the copy. Every failure gives false and keeps
// its reason (the system's error text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CSafeFileWriter {
public:
    enum class Method { None, Replace, InPlace };
    // What Open does with a file that already exists at the path.
    enum class Existing { Write, Refuse };

    CSafeFileWriter() = default;
    CSafeFileWriter(const CSafeFileWriter&) = delete;
    CSafeFileWriter& operator=(const CSafeFileWriter&) = delete;
    ~CSafeFileWriter();

    // Prepares to write the file at `path` (created when missing; a symbolic
    // link is followed, so the file it names is written). `expectedSize` is
    // the number of bytes that will be written, or 0 when not known. With
    // Existing::Refuse, an existing file is not written: Open (or, when the
    // file appears meanwhile, Commit) fails with EEXIST. A file for which an
    // interrupted in-place write left a copy of its old bytes is not written
    // either (ECANCELED, the reason saying where the copy is).
    bool Open(const char* path, uint64_t expectedSize = 0, Existing existing = Existing::Write);
    bool Write(const void* data, size_t count);
    // Puts the bytes written in place of the file's contents, durably.
    bool Commit();
    // Drops what was written (see above); the writer can be opened again.
    void Discard();

    Method GetMethod() const { return m_method; }
    // Why the file is written in place ("it has 2 names (hard links)"),
    // empty when it is not.
    const std::string& InPlaceReason() const { return m_inPlaceReason; }
    // Where the copy of the old bytes is kept while an in-place write runs.
    const std::string& BackupPath() const { return m_backupPath; }
    // The sentence a front end shows when Open chose to write in place: the
    // reason, and where the old bytes are kept until the write is done.
    std::string InPlaceNotice() const;
    uint64_t BytesWritten() const { return m_written; }
    // The reason of the last failure ("Permission denied"), empty if none.
    const std::string& Error() const { return m_error; }
    int ErrorNumber() const { return m_errno; }

private:
    bool Fail(int error);
    bool Fail(int error, const char* reason);
    bool OpenReplacement(bool exists, unsigned ownerGid, unsigned mode);
    bool OpenInPlace(uint64_t expectedSize);
    bool MakeBackup(uint64_t size);
    bool MakeBackupIn(int dirFd, const std::string& name, int source, uint64_t size);
    bool RestoreFromBackup();
    void DropBackup();
    void DropTemporary();

    Method m_method = Method::None;
    Existing m_existing = Existing::Write;
    bool m_exists = false; // the target existed at Open
    int m_fd = -1;
    int m_dirFd = -1;
    bool m_unnamed = false; // an O_TMPFILE, which has no name until Commit
    std::string m_target;   // the file that is written, links resolved
    std::string m_tempName; // the named temporary's name in the folder
    std::string m_inPlaceReason;
    // The copy of the old bytes of an in-place write: its folder, its name
    // there, its full path and a descriptor that holds its lock.
    int m_backupDirFd = -1;
    int m_backupFd = -1;
    std::string m_backupName;
    std::string m_backupPath;
    bool m_touched = false; // in place: bytes of the file were written over
    uint64_t m_written = 0;
    std::string m_error;
    int m_errno = 0;
};

// The system's text for an error number ("No space left on device").
std::string ErrorText(int error);
