// The rows of a list box: one contiguous text store (large chunks of bytes,
// one small record per row) that another thread may append to while the
// window's thread reads it. Appending never moves stored text, so memory
// grows by whole chunks, with no copying of what is already there.
#pragma once

#include "CString.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class LineStore {
public:
    LineStore() = default;
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // Number of rows; may be read on any thread without the lock.
    int Count() const { return int(m_count.load(std::memory_order_acquire)); }
    // Appends one row; gives its index, or -1 when the store is closed.
    // `offset` is a number kept with the row (the file offset of a listing line).
    int Append(const char* text, int length, uint32_t offset);
    // The text of a row; false (and `text` emptied) when there is no such row.
    bool GetText(int index, CString& text) const;
    int GetTextLength(int index) const; // -1 when there is no such row
    bool GetOffset(int index, uint32_t* offset) const;
    void Clear();
    // After Close every Append is refused until Reopen.
    void Close();
    void Reopen();
    bool IsClosed() const;
    // Bytes held for text and row records (for measurements).
    size_t MemoryUse() const;

private:
    struct Row {
        uint32_t chunk;
        uint32_t start;
        uint32_t length;
        uint32_t offset;
    };
    static constexpr uint32_t CHUNK_SIZE = 1u << 20;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<uint32_t> m_chunkSizes;
    uint32_t m_used = 0; // bytes used in the last chunk
    std::deque<Row> m_rows;
    std::atomic<size_t> m_count{0};
    bool m_closed = false;
};
