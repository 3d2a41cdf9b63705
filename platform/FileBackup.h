// The copy of a file's old bytes that an in-place write keeps while it
// writes over the file, and what a later run does with one that a killed
// write left behind.
//
// The copy lies beside the file as ".NAME.zova-backup" where the folder
// takes it, else in the user's cache folder ($XDG_CACHE_HOME/zova, or
// ~/.cache/zova) as "<hash of the file's full path>-NAME.zova-backup". It
// belongs to the user, may be read by the user alone, and is either whole
// or absent: it is made unnamed (or under a temporary name) and named only
// once all of it is on disk. The writer holds a lock on it while it works,
// so a later run can tell a copy whose write is still going from one that
// a killed write left.
#pragma once

#include <cstdint>
#include <string>

struct LeftoverBackup {
    std::string path;  // the copy; empty when there is none
    bool busy = false; // a write that is still going holds it
};

// The copy of `path`'s old bytes left by an in-place write that did not
// finish (or that is still going, then `busy`), looked for in both places.
// It is named after the name the write used (a link followed): another
// hard link of the same file does not find it.
LeftoverBackup FindLeftoverBackup(const std::string& path);

// Puts the copy's bytes back into the file at `path` (written in place,
// then synced), then removes the copy. Run again after a kill, it does the
// same: the copy goes only once the file holds its bytes. False with the
// reason when it cannot.
bool RestoreLeftoverBackup(const std::string& path, const std::string& backup, std::string* reason);

// Removes the copy, keeping the file as it is.
bool RemoveLeftoverBackup(const std::string& backup, std::string* reason);

// What a command-line program tells the user about a copy it found beside
// `path`: where it is and how to restore it or keep the file as it is.
std::string LeftoverBackupAdvice(const std::string& path, const std::string& backup);

namespace file_backup {

// The copy's name beside the file named `name` (empty when the name would
// be too long for the folder).
std::string NameBeside(const std::string& name);
// The user's folder for copies, without the trailing slash; empty when the
// environment names none.
std::string CacheFolder();
// The copy's name in that folder for the file at the full path `target`.
std::string NameInCache(const std::string& target);

// Copies `size` bytes of the file `from` from its start to the file `to`,
// which is written from its start too. False with errno set (EIO when
// `from` is shorter).
bool CopyBytes(int from, int to, uint64_t size);
// Puts the bytes of the copy `backup` back over the file `file`: copied
// from the start, the file cut to their length, then synced.
bool PutBack(int backup, int file);

} // namespace file_backup
