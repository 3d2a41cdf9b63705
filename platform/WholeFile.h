// Whole files read and written in one call, with the system's reason for
// any failure: for commands that tell the user why a file could not be had.
#pragma once

#include <cstdint>
#include <functional>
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

// Told, before the first byte is written, that an existing file is written
// in place, why, and where its old bytes are kept meanwhile (the writer's
// InPlaceNotice).
using WriteNotice = std::function<void(const std::string& text)>;

// Writes `size` bytes as the file at `path` through CSafeFileWriter, so
// that no half-written file is ever left: a new file is linked to its name
// only when complete (with the mode that the umask gives) and never
// replaces one that appeared meanwhile; an existing file is left alone
// (Exists) unless `replace` is set, and then replaced in one step where
// that is safe, else written in place with a copy of its old bytes kept
// until the new ones are on disk. Failed, with the reason, when it cannot
// be written; the old file, if any, is then as it was.
WriteOutcome WriteWholeFile(const std::string& path, const void* data, uint64_t size, bool replace,
                            std::string* reason, const WriteNotice& notice = {});

// Whether two paths name the same file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);
