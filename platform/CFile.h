// A file opened by path for one operation, on POSIX descriptors.
// Failures are reported by results: Open gives 0, Read gives the count actually
// read, Write and Seek give false / -1, so a full disk or a file that shrank
// never throws or crashes; the caller decides what to tell the user.
#pragma once

#include <cstdint>

// What tells whether a file changed on disk: its length and modification time.
struct FileStamp {
    uint64_t size = 0;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (a link followed); false when it is gone.
bool StampOfPath(const char* path, FileStamp* stamp);

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
    };
    enum SeekPosition : unsigned { begin = 0, current = 1, end = 2 };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile(); // closes a file that is still open

    // Opens `path`. modeReadWrite opens an existing regular file for reading and
    // writing; modeCreate|modeWrite creates it or truncates it to 0 bytes.
    // Gives 1 on success, 0 (file left closed) otherwise. The third argument
    // stands for the framework's error object and is not used.
    int Open(const char* path, unsigned flags, void* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    // Length in bytes, or 0 when it cannot be told.
    uint64_t GetLength() const;
    bool GetStamp(FileStamp* stamp) const;
    // Reads up to `count` bytes at the current position; gives how many were read.
    uint32_t Read(void* buffer, uint32_t count);
    // Writes all `count` bytes at the current position; false on any failure.
    bool Write(const void* buffer, uint32_t count);
    // Gives the new position, or -1 on failure.
    int64_t Seek(int64_t offset, unsigned from);
    // Cuts or extends the file to `length` bytes.
    bool SetLength(uint64_t length);
    // Forces the written bytes onto the disk.
    bool Flush();
    // Closes; false when the close itself reported an error (lost write-back).
    bool Close();
    // The system's error number of the last failed Open, Read, Write,
    // SetLength, Flush or Close (0 when none failed, or a read met the end).
    int LastError() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Writes all `count` bytes to the descriptor `fd`, retrying short writes and
// interruptions; false (errno set) on a failure or a write that makes no
// progress.
bool WriteAll(int fd, const void* buffer, uint64_t count);
