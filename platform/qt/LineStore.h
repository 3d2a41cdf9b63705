// The rows of a list box: one contiguous text store (large blocks of bytes,
// one small record per row, also in large blocks) that another thread may
// append to while the window's thread reads it. Appending never moves stored
// text or records, so memory grows by whole blocks, with no copying of what
// is already there.
//
// The blocks come straight from the system (mmap), not from the allocator:
// the run's thread appends and the window's thread clears, and memory that
// one thread's allocator pool gets back is not always what the next run's
// thread allocates from, so with the allocator every further run could hold
// another whole listing. Clear keeps the blocks that the listing used for
// the next one (a repeated run touches no new memory) and gives back the
// rest; the store gives back everything when it goes.
#pragma once

#include "CString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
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
        uint32_t block;
        uint32_t start;
        uint32_t length;
        uint32_t offset;
    };
    // Memory mapped from the system, given back when the block goes.
    class Block {
    public:
        // At least `size` bytes (whole pages); throws std::bad_alloc when the
        // system has no memory for them.
        explicit Block(size_t size);
        Block(Block&& other) noexcept;
        Block& operator=(Block&& other) noexcept;
        ~Block();
        char* data() const { return m_data; }
        size_t size() const { return m_size; }

    private:
        char* m_data = nullptr;
        size_t m_size = 0;
    };
    static constexpr uint32_t TEXT_BLOCK_SIZE = 2u << 20;     // one huge page
    static constexpr size_t ROWS_PER_BLOCK = size_t(1) << 17; // 2 MiB of records

    const Row& RowAt(size_t index) const {
        return reinterpret_cast<const Row*>(
            m_rowBlocks[index / ROWS_PER_BLOCK].data())[index % ROWS_PER_BLOCK];
    }

    mutable std::mutex m_mutex;
    // Text blocks [0, m_textInUse) hold rows; the rest are spare, of the standard size.
    std::vector<Block> m_textBlocks;
    size_t m_textInUse = 0;
    uint32_t m_used = 0; // bytes used in the last block in use
    // Row blocks: as many as the rows need are in use; the rest are spare.
    std::vector<Block> m_rowBlocks;
    size_t m_rows = 0;
    std::atomic<size_t> m_count{0};
    bool m_closed = false;
};
