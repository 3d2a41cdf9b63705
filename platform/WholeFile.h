// Whole files read and written in one call, with the system's reason for
// any failure: for commands that tell the user why a file could not be had.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest file ReadWholeFile reads: offsets are 32-bit.
constexpr uint64_t WHOLE_FILE_LIMIT = 0xFFFFFFFFu;
// Why a larger file is not read, with the limit.
std::string FileTooLargeReason();

// Reads the whole regular file at `path`, read-only and to its end, also
// when it reports the size 0 (as the files under /proc do). False with the
// reason ("No such file or directory", "it is a directory", too large) when
// it cannot.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason);

enum class WriteOutcome { Written, Exists, Failed };

// Writes `size` bytes as the file at `path`, so that no half-written file is
// ever left: a new file is made beside it under a temporary name and linked
// into place only when complete (with the mode that the umask gives); an
// existing file is left alone (Exists) unless `replace` is set, and then
// written through CSafeFileWriter (in one step where that is safe). Failed, with the reason, when
// it cannot be written; the old file, if any, is then untouched.
WriteOutcome WriteWholeFile(const std::string& path, const void* data, uint64_t size, bool replace,
                            std::string* reason);

// Whether two paths name the same file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);
