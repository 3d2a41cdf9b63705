// CFileImage: a file held whole in memory.
//
// Every access is checked against the bytes the buffer really holds, in 64-bit
// arithmetic, so no position, however it was computed, reaches outside it:
// reads there give 0 (or end a text), writes there change nothing.
#include "CFileImage.h"

#include "SafeFileWriter.h"
#include "WholeFile.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

CFileImage::~CFileImage() {
    ReleaseBuffer();
}

void CFileImage::ReleaseBuffer() {
    delete[] m_buffer;
    m_buffer = nullptr;
    m_bufferSize = 0;
}

int CFileImage::Load() {
    ReleaseBuffer();
    m_error.clear();
    if (!m_file.Open(m_path.c_str(), CFile::modeRead)) {
        m_error = ErrorText(m_file.LastError());
        m_isLoaded = 0;
        return 0;
    }
    FileStamp stamp;
    bool stamped = m_file.GetStamp(&stamp);
    uint64_t length = m_file.GetLength();
    // The image counts in 32 bits: a file of 4 GiB or more does not load.
    // A failed allocation or a short read (the file shrank, or a read error)
    // fails the load cleanly: no buffer, not loaded, size as before.
    uint8_t* buffer = nullptr;
    bool ok = true;
    if (length > UINT32_MAX) {
        ok = false;
        m_error = FileTooLargeReason();
    } else if (length == 0) {
        ok = ReadToEnd(&buffer, &length);
    } else {
        buffer = new (std::nothrow) uint8_t[size_t(length)];
        if (!buffer)
            m_error = "not enough memory to hold it";
        ok = buffer != nullptr;
        if (ok && m_file.Read(buffer, uint32_t(length)) != uint32_t(length)) {
            ok = false;
            m_error = m_file.LastError() ? ErrorText(m_file.LastError())
                                         : std::string("it shrank while it was read");
        }
    }
    m_file.Close();
    if (!ok) {
        delete[] buffer;
        m_isLoaded = 0;
        return 0;
    }
    m_buffer = buffer;
    m_bufferSize = length;
    m_size = uint32_t(length);
    m_isLoaded = 1;
    // The buffer holds the file's own bytes now: nothing is left to save.
    m_isDirty = 0;
    m_stamp = stamp;
    m_hasStamp = stamped;
    return 1;
}

int CFileImage::ReplaceBytes(const uint8_t* data, uint32_t size) {
    if (!m_isLoaded || m_buffer == nullptr)
        return 0;
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(size)];
    if (buffer == nullptr)
        return 0;
    if (size > 0)
        std::memcpy(buffer, data, size);
    ReleaseBuffer();
    m_buffer = buffer;
    m_bufferSize = size;
    m_size = size;
    m_isDirty = 1;
    return 1;
}

bool CFileImage::ReadToEnd(uint8_t** buffer, uint64_t* length) {
    // A length of 0 may be a file that tells no length: read in blocks
    // until the end, up to the 4 GiB the image can count.
    std::vector<uint8_t> bytes;
    const uint32_t block = 64 * 1024;
    while (true) {
        size_t have = bytes.size();
        if (have + block > UINT32_MAX + uint64_t(1)) {
            m_error = FileTooLargeReason();
            return false;
        }
        bytes.resize(have + block);
        uint32_t got = m_file.Read(bytes.data() + have, block);
        bytes.resize(have + got);
        if (m_file.LastError()) {
            m_error = ErrorText(m_file.LastError());
            return false;
        }
        if (got < block)
            break;
    }
    if (bytes.size() > UINT32_MAX) {
        m_error = FileTooLargeReason();
        return false;
    }
    *buffer = new (std::nothrow) uint8_t[bytes.size() ? bytes.size() : 1];
    if (!*buffer) {
        m_error = "not enough memory to hold it";
        return false;
    }
    if (!bytes.empty())
        std::memcpy(*buffer, bytes.data(), bytes.size());
    *length = bytes.size();
    return true;
}

void CFileImage::Unload() {
    ReleaseBuffer();
    m_isLoaded = 0;
}

int CFileImage::CreateForWrite(uint32_t size) {
    ReleaseBuffer();
    // Room for a text of `size` characters and its terminating zero. The
    // buffer starts zero-filled, so a shorter text never leaves stray bytes
    // for Save to write.
    uint64_t bytes = uint64_t(size) + 1;
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(bytes)]();
    if (!buffer) {
        m_error = "not enough memory";
        m_isLoaded = 0;
        return 0;
    }
    m_buffer = buffer;
    m_bufferSize = bytes;
    m_size = size;
    m_isLoaded = 1;
    m_hasStamp = false;
    return 1;
}

void CFileImage::AppendData(const uint8_t* data, uint32_t count) {
    AppendDataChecked(data, count);
}

int CFileImage::AppendDataChecked(const uint8_t* data, uint32_t count) {
    m_error.clear();
    if (count > 0 && !data)
        return 0;
    return AppendStream([&](const AppendWrite& write) { return write(data, count); });
}

int CFileImage::AppendStream(const std::function<bool(const AppendWrite& write)>& produce) {
    m_error.clear();
    if (!m_file.Open(m_path.c_str(), CFile::modeReadWrite)) {
        m_error = ErrorText(m_file.LastError());
        return 0;
    }
    int64_t end = m_file.Seek(0, CFile::end);
    bool ok =
        end >= 0 &&
        produce([this](const void* data, uint32_t count) { return m_file.Write(data, count); }) &&
        m_file.Flush();
    if (!ok) {
        m_error = ErrorText(m_file.LastError() ? m_file.LastError() : EIO);
        if (end >= 0)
            m_file.SetLength(uint64_t(end)); // take a partial write back off the file
    }
    if (!m_file.Close() && ok) {
        ok = false;
        m_error = ErrorText(m_file.LastError());
    }
    return ok ? 1 : 0;
}

int CFileImage::Save() {
    // Nothing to write: not dirty, or dirty without a buffer (the changes went
    // with a failed reload or an Unload, so nothing of them is left to save).
    if (!m_isDirty || !m_isLoaded || !m_buffer) {
        m_isDirty = 0;
        return 1;
    }
    return WriteWholeTo(m_path);
}

int CFileImage::SaveAs(const CString& path) {
    if (!m_isLoaded || !m_buffer) {
        m_error = "no file is loaded";
        return 0;
    }
    if (!WriteWholeTo(path))
        return 0;
    m_path = path;
    return 1;
}

int CFileImage::WriteWholeTo(const CString& path) {
    m_saveNote.clear();
    CSafeFileWriter writer;
    if (!writer.Open(path.c_str(), m_size) || !writer.Write(m_buffer, m_size) || !writer.Commit()) {
        m_error = writer.Error();
        return 0;
    }
    m_saveNote = writer.InPlaceReason();
    m_error.clear();
    m_isDirty = 0;
    m_hasStamp = StampOfPath(path.c_str(), &m_stamp);
    return 1;
}

int CFileImage::ChangedOnDisk() const {
    FileStamp now;
    if (!StampOfPath(m_path.c_str(), &now))
        return 1;
    return m_hasStamp && !(now == m_stamp) ? 1 : 0;
}

void CFileImage::SetText(const CString& text) {
    if (!m_buffer || m_bufferSize == 0)
        return;
    // The text up to its first zero byte, cut to the room the buffer has for
    // characters (all but the last byte, which takes the terminating zero).
    size_t room = size_t(m_bufferSize - 1);
    size_t length = strnlen(text.c_str(), size_t(text.GetLength()));
    if (length > room)
        length = room;
    std::memcpy(m_buffer, text.c_str(), length);
    m_buffer[length] = 0;
    m_isDirty = 1;
}

uint8_t CFileImage::ByteAt(int32_t index) const {
    int64_t position = int64_t(m_base) + int64_t(index);
    if (!m_buffer || position < 0 || uint64_t(position) >= m_bufferSize)
        return 0;
    return m_buffer[position];
}

uint8_t CFileImage::ReadByte() {
    uint64_t position = m_cursor++;
    if (!m_buffer || position >= m_bufferSize)
        return 0;
    return m_buffer[position];
}

void CFileImage::WriteByte(uint8_t value) {
    uint64_t position = m_cursor++;
    if (!m_buffer || position >= m_bufferSize)
        return; // nothing stored, so nothing for Save to write
    m_buffer[position] = value;
    m_isDirty = 1;
}

int32_t CFileImage::SetBase(int32_t base) {
    int32_t previous = m_base;
    m_base = base;
    return previous;
}

CString CFileImage::TextAt(int32_t count, uint64_t index) const {
    uint64_t position = index + uint64_t(int64_t(m_base));
    if (count <= 0 || !m_buffer || position >= m_bufferSize)
        return CString();
    uint64_t available = m_bufferSize - position;
    size_t limit = available < uint64_t(count) ? size_t(available) : size_t(count);
    const char* start = reinterpret_cast<const char*>(m_buffer + position);
    return CString(start, int(strnlen(start, limit)));
}
