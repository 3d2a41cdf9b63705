// A file held whole in memory: a buffer with a base that hides a leading
// header, a cursor for byte-by-byte reading and writing, and a dirty flag.
// No operation reads or writes outside the buffer: reads past its end give 0
// (or stop the text), writes past its end change nothing and do not mark the
// image dirty. Positions are checked in 64 bits, so a cursor or index beyond
// 4 GiB never wraps back into the buffer.
#pragma once

#include "CFile.h"
#include "CString.h"

#include <cstdint>
#include <functional>
#include <string>

class CFileImage {
public:
    CFileImage() = default;
    CFileImage(const CFileImage&) = delete;
    CFileImage& operator=(const CFileImage&) = delete;
    virtual ~CFileImage();

    // Reads the whole file, opened for reading only; 0 (no buffer, not
    // loaded, size kept, GetError() saying why) when it cannot be opened, is
    // 4 GiB or longer, cannot be held in memory, or gives fewer bytes than
    // its length. A file that reports the length 0 is read to its end (the
    // files under /proc do so).
    int Load();
    void Unload();
    // Makes a zero-filled buffer of size + 1 for a text that Save then
    // writes. The file itself is not touched before that Save, so a failed
    // write never leaves it emptied.
    int CreateForWrite(uint32_t size);
    void SetPath(const CString& path) { m_path = path; }
    const CString& GetPath() const { return m_path; }
    int BrowseForRom(); // the open-file dialog; provided by the window side
    void AppendData(const uint8_t* data, uint32_t count);
    // AppendData with its result: 1 when all bytes were added, 0 when the file
    // could not be opened or written (a failed write is cut back off the file).
    int AppendDataChecked(const uint8_t* data, uint32_t count);
    // The same for bytes that are made as they are written: `produce` hands
    // them, piece by piece, to the `write` it is given, which gives false
    // once a write failed; `produce` gives false to give up. Unless every
    // piece was written, whatever was added is cut back off the file.
    using AppendWrite = std::function<bool(const void* data, uint32_t count)>;
    int AppendStream(const std::function<bool(const AppendWrite& write)>& produce);
    // Gives 1 when the file now holds the buffer (or there was nothing to
    // write), 0 when a write was due and failed; the image then stays dirty
    // and GetError() says why. The write goes through CSafeFileWriter: the
    // whole file replaced in one step where that is safe, else written in
    // place; it leaves the file exactly GetSize() bytes long, with its owner,
    // group and mode. A dirty image without a buffer has nothing left to
    // write: its flag is cleared.
    int Save();
    // Writes the whole buffer, changed or not, to the file at `path` as Save
    // writes (created, or replaced), and makes that the image's path: later
    // Saves go there. 0 when the image holds nothing or the write failed
    // (GetError() says why; the path and the dirty flag then stay).
    int SaveAs(const CString& path);
    // Takes `size` new bytes in place of the loaded image's buffer (a patch
    // applied as a whole): the image counts as changed, its path, base and
    // cursor stay. Gives 0 and changes nothing when the image is not loaded
    // or the bytes cannot be held.
    int ReplaceBytes(const uint8_t* data, uint32_t size);
    // 1 when the file at the path is gone, or its length or modification
    // time differ from those the last Load read or the last Save wrote.
    int ChangedOnDisk() const;
    // Why the last Load, Save or AppendDataChecked failed ("Permission
    // denied"); empty after one that succeeded.
    const std::string& GetError() const { return m_error; }
    // Why the last successful Save wrote over the file itself instead of
    // replacing it ("it has 2 names (hard links)"); empty when it did not.
    const std::string& GetSaveNote() const { return m_saveNote; }
    // Copies the text up to its first zero byte, cut to GetSize() characters,
    // and a terminating zero; does nothing without a buffer.
    void SetText(const CString& text);

    uint8_t ByteAt(int32_t index) const;
    uint8_t ReadByte();
    void WriteByte(uint8_t value);
    uint32_t GetSize() const { return m_size; }
    void Seek(uint64_t offset) { m_cursor = offset + uint64_t(int64_t(m_base)); }
    uint64_t Tell() const { return m_cursor - uint64_t(int64_t(m_base)); }
    int IsLoaded() const { return m_isLoaded; }
    int32_t SetBase(int32_t base);
    int32_t GetBase() const { return m_base; }
    int IsDirty() const { return m_isDirty; }
    CString TextAt(int32_t count, uint64_t index) const;

    // Direct read access for hot loops that have checked their bounds;
    // nullptr when the image holds no buffer.
    const uint8_t* Data() const { return m_buffer; }
    bool HasBuffer() const { return m_buffer != nullptr; }
    // Bytes the buffer holds: GetSize() after Load, GetSize() + 1 after
    // CreateForWrite, 0 without a buffer.
    uint64_t BufferSize() const { return m_bufferSize; }

private:
    void ReleaseBuffer();
    // The buffer to `path` through CSafeFileWriter; on success the image is
    // clean and its stamp that of the file written.
    int WriteWholeTo(const CString& path);
    bool ReadToEnd(uint8_t** buffer, uint64_t* length);

    CFile m_file;
    CString m_path;
    uint32_t m_size = 0;
    uint8_t* m_buffer = nullptr;
    int m_isLoaded = 0;
    int32_t m_base = 0;
    int m_isDirty = 0;
    uint64_t m_cursor = 0;
    uint64_t m_bufferSize = 0; // bytes actually held (m_size, or m_size + 1 after CreateForWrite)
    FileStamp m_stamp;         // the file as the last Load read it or Save wrote it
    bool m_hasStamp = false;
    std::string m_error;
    std::string m_saveNote;
};
