// The rows of a list: one small record per row, kept in large blocks, that
// one thread may append to while other threads read. A row is either text,
// kept in large text blocks, or a code: what makes the row's text (for the
// listing: the offset, the instruction's bytes, the notation and flags),
// turned into text by the store's renderer whenever the row is read. A
// record is 12 bytes, so a listing of millions of rows holds a fraction of
// its text's size. Appending never moves what is stored, so memory grows by
// whole blocks, with no copying of what is already there.
//
// Rows are published through the count: a row below Count() is complete,
// and stays as it is until Clear. Appending takes the lock only when it
// needs a new block or stores text, so the rows of a run cost no lock each.
// One thread appends at a time, and Clear is not called while another
// thread appends (the run asks for the clear and waits for it).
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
#include <memory>
#include <mutex>
#include <vector>

// What makes a coded row, as its owner encodes it.
struct LineCode {
    uint32_t key = 0;  // a number kept with the row (the listing: the file offset)
    uint32_t word = 0; // the owner's code; its top bit is not kept
    uint32_t data = 0; // the owner's code
};

// Turns coded rows into their text.
class LineRenderer {
public:
    // Room for the text at Render's `out`.
    static constexpr int TEXT_ROOM = 128;
    virtual ~LineRenderer() = default;
    // Writes the text of the row `code` at `out`; gives its length.
    virtual int Render(const LineCode& code, char* out) const = 0;
};

class LineStore {
public:
    LineStore() = default;
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // Number of rows; may be read on any thread.
    int Count() const { return int(m_count.load(std::memory_order_acquire)); }
    // Appends a text row; gives its index, or -1 when the store is closed.
    // `key` is a number kept with the row.
    int Append(const char* text, int length, uint32_t key = 0);
    // Appends a coded row, read through the renderer; gives its index, or -1.
    int AppendCode(const LineCode& code);
    // The renderer of the coded rows, until Clear. A coded row read without
    // one gives an empty text.
    void SetRenderer(std::shared_ptr<const LineRenderer> renderer);

    // The text of a row; false (and `text` emptied) when there is no such row.
    bool GetText(int index, CString& text) const;
    int GetTextLength(int index) const; // -1 when there is no such row
    bool GetKey(int index, uint32_t* key) const;
    // The code of a coded row; false for a text row or no such row.
    bool GetCode(int index, LineCode* code) const;
    // Calls take(text, length) with the text of every row from `first` to
    // `last` - 1 that exists, in order, under one lock; the text lives until
    // take returns. Gives the number of rows taken.
    template <typename Take> int ForEachText(int first, int last, Take&& take) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int count = Count();
        if (first < 0)
            first = 0;
        if (last > count)
            last = count;
        char buffer[LineRenderer::TEXT_ROOM];
        for (int i = first; i < last; ++i) {
            int length;
            const char* text = TextLocked(RowAt(size_t(i)), buffer, &length);
            take(text, length);
        }
        return last > first ? last - first : 0;
    }

    // A store of its own holding the first `count` rows (all of them when
    // `count` is negative or larger) as they read now, with the same
    // renderer: what later appends or a Clear of this store do not change.
    std::unique_ptr<LineStore> Copy(int count = -1) const;

    void Clear();
    // After Close every Append is refused until Reopen.
    void Close();
    void Reopen();
    bool IsClosed() const { return m_closed.load(std::memory_order_acquire); }
    // Bytes held for text and row records (for measurements).
    size_t MemoryUse() const;

    // Memory mapped from the system, given back when the block goes.
    class Block {
    public:
        Block() = default;
        // At least `size` bytes (whole pages); throws std::bad_alloc when the
        // system has no memory for them. `populate`: the system gives the
        // pages at once, in one go, rather than at the first touch of each.
        explicit Block(size_t size, bool populate = false);
        Block(Block&& other) noexcept;
        Block& operator=(Block&& other) noexcept;
        ~Block();
        char* data() const { return m_data; }
        size_t size() const { return m_size; }

    private:
        char* m_data = nullptr;
        size_t m_size = 0;
    };

private:
    struct Row {
        uint32_t key;
        uint32_t tag; // TEXT_ROW set: a text row of the length below it; else the code's word
        uint32_t
            data; // text rows: text block << TEXT_BLOCK_BITS | start in it; else the code's data
    };
    static_assert(sizeof(Row) == 12);
    static constexpr uint32_t TEXT_ROW = 1u << 31;
    static constexpr int TEXT_BLOCK_BITS = 21;
    static constexpr uint32_t TEXT_BLOCK_SIZE = 1u << TEXT_BLOCK_BITS;
    // Text rows can reach 4 GiB of text (a text longer than a block has a
    // block of its own); beyond that they are refused.
    static constexpr size_t MAX_TEXT_BLOCKS = size_t(1) << (32 - TEXT_BLOCK_BITS);
    static constexpr size_t ROWS_PER_BLOCK = size_t(1) << 17; // 1.5 MiB of records

    const Row& RowAt(size_t index) const {
        return reinterpret_cast<const Row*>(
            m_rowBlocks[index / ROWS_PER_BLOCK].data())[index % ROWS_PER_BLOCK];
    }
    // The next row's record, with a block for it; null when closed or full.
    Row* NextRow();
    int Publish();
    // The text of `row` (rendered into `buffer` for a coded row); the lock is held.
    const char* TextLocked(const Row& row, char* buffer, int* length) const;

    mutable std::mutex m_mutex;
    // Text blocks [0, m_textInUse) hold rows; the rest are spare, of the standard size.
    std::vector<Block> m_textBlocks;
    size_t m_textInUse = 0;
    uint32_t m_used = 0; // bytes used in the last block in use
    std::shared_ptr<const LineRenderer> m_renderer;
    // Row blocks: as many as the rows need are in use; the rest are spare.
    // Changed under the lock; m_rows only by the appending thread (and Clear).
    std::vector<Block> m_rowBlocks;
    size_t m_rows = 0;
    std::atomic<size_t> m_count{0};
    std::atomic<bool> m_closed{false};
};
