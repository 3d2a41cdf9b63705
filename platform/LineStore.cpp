/*
 * Stores rows as fixed-size records in mapped blocks and hands their text to readers. An append
 * gets a free record from NextRow, fills it, and only then calls Publish, which makes it visible
 * through the count. The lock guards the block lists, the text and the renderer. Readers hold it
 * from the count check to the end of their use of a row, so Clear cannot take blocks away under
 * them.
 */
#include "LineStore.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

LineStore::Block::Block(size_t size, bool populate) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, and a size of 0 to one page, since mmap refuses an empty mapping.
    // With 4096-byte pages, 5000 becomes 8192.
    m_size = (std::max<size_t>(size, 1) + page - 1) / page * page;
    void* p = mmap(nullptr, m_size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char*>(p);
}

// Moving hands over the mapping itself, so a growing vector of blocks leaves rows and text at
// their addresses. The emptied source has nothing to unmap.
LineStore::Block::Block(Block&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

LineStore::Block& LineStore::Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        if (m_data)
            munmap(m_data, m_size);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

LineStore::Block::~Block() {
    if (m_data)
        munmap(m_data, m_size);
}

LineStore::Row* LineStore::NextRow() {
    if (m_closed.load(std::memory_order_acquire) || m_rows >= size_t(INT_MAX))
        return nullptr;
    // True only when no spare row block is left; after a Clear the kept blocks are filled again
    // first.
    if (m_rows == m_rowBlocks.size() * ROWS_PER_BLOCK) {
        // A listing that fills one block fills many: the further ones come
        // with their pages, which costs less than faulting them in one by
        // one (a whole ROM's first listing: 2 of 22 ms). Hinting huge pages
        // instead was slower still.
        const bool populate = !m_rowBlocks.empty();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rowBlocks.emplace_back(ROWS_PER_BLOCK * sizeof(Row), populate);
    }
    return reinterpret_cast<Row*>(m_rowBlocks[m_rows / ROWS_PER_BLOCK].data()) +
           m_rows % ROWS_PER_BLOCK;
}

int LineStore::Publish() {
    const size_t index = m_rows++;
    // The release store pairs with the acquire load in Count, so a thread that sees the new count
    // also sees the finished record. Coded rows are written without the lock and depend on this.
    m_count.store(m_rows, std::memory_order_release);
    return int(index);
}

int LineStore::AppendCode(const LineCode& code) {
    Row* row = NextRow();
    if (!row)
        return -1;
    // The top bit marks a text row; left set, it would make the code read as a text position.
    new (row) Row{code.key, code.word & ~TEXT_ROW, code.data};
    return Publish();
}

int LineStore::Append(const char* text, int length, uint32_t key) {
    if (length < 0 || text == nullptr)
        length = 0;
    Row* row = NextRow();
    if (!row)
        return -1;
    const uint32_t n = uint32_t(length);
    if (n == 0) {
        // An empty row needs no text.
        new (row) Row{key, TEXT_ROW, 0};
        return Publish();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A text is never split, so a block's unused tail is given up when the next text does not
        // fit. New blocks go in behind those in use, which keeps the block numbers in earlier rows
        // valid.
        if (m_textInUse == 0 || m_textBlocks[m_textInUse - 1].size() - m_used < n) {
            if (m_textInUse == MAX_TEXT_BLOCKS)
                return -1;
            // The next spare block when the text fits one; else a block of its own.
            if (n > TEXT_BLOCK_SIZE || m_textInUse == m_textBlocks.size())
                m_textBlocks.insert(m_textBlocks.begin() + std::ptrdiff_t(m_textInUse),
                                    Block(n > TEXT_BLOCK_SIZE ? n : TEXT_BLOCK_SIZE));
            ++m_textInUse;
            m_used = 0;
        }
        const uint32_t block = uint32_t(m_textInUse - 1);
        std::memcpy(m_textBlocks[block].data() + m_used, text, n);
        // Block 3 with start 100 packs as 3 * 2097152 + 100 = 6291556; TextLocked takes it apart
        // again.
        new (row) Row{key, TEXT_ROW | n, block << TEXT_BLOCK_BITS | m_used};
        // A block of its own takes no further text: starts stay below TEXT_BLOCK_SIZE.
        m_used = n > TEXT_BLOCK_SIZE ? uint32_t(m_textBlocks[block].size()) : m_used + n;
    }
    return Publish();
}

void LineStore::SetRenderer(std::shared_ptr<const LineRenderer> renderer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_renderer = std::move(renderer);
}

// A text row gives a pointer into its block, with no terminating zero. A coded row is rendered
// into `buffer`, so the next one rendered there overwrites it.
const char* LineStore::TextLocked(const Row& row, char* buffer, int* length) const {
    if (row.tag & TEXT_ROW) {
        *length = int(row.tag & ~TEXT_ROW);
        if (*length == 0)
            return "";
        return m_textBlocks[row.data >> TEXT_BLOCK_BITS].data() +
               (row.data & (TEXT_BLOCK_SIZE - 1));
    }
    *length = m_renderer ? m_renderer->Render(LineCode{row.key, row.tag, row.data}, buffer) : 0;
    return buffer;
}

bool LineStore::GetText(int index, CString& text) const {
    bool found = false;
    ForEachText(index, index + 1, [&](const char* t, int length) {
        text = CString(t, length);
        found = true;
    });
    if (!found)
        text.Empty();
    return found;
}

int LineStore::GetTextLength(int index) const {
    int result = -1;
    ForEachText(index, index + 1, [&](const char*, int length) { result = length; });
    return result;
}

bool LineStore::GetKey(int index, uint32_t* key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= Count())
        return false;
    *key = RowAt(size_t(index)).key;
    return true;
}

bool LineStore::GetCode(int index, LineCode* code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= Count())
        return false;
    const Row& row = RowAt(size_t(index));
    if (row.tag & TEXT_ROW)
        return false;
    *code = LineCode{row.key, row.tag, row.data};
    return true;
}

std::unique_ptr<LineStore> LineStore::Copy(int count) const {
    auto copy = std::make_unique<LineStore>();
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t rows = count < 0 || count > Count() ? size_t(Count()) : size_t(count);
    for (size_t first = 0; first < rows; first += ROWS_PER_BLOCK) {
        Block& block = copy->m_rowBlocks.emplace_back(ROWS_PER_BLOCK * sizeof(Row));
        // Copies published records only: 200000 rows take 131072 from the first block and 68928
        // from the second.
        std::memcpy(block.data(), m_rowBlocks[first / ROWS_PER_BLOCK].data(),
                    std::min(ROWS_PER_BLOCK, rows - first) * sizeof(Row));
    }
    // All text in use is copied in the same block order, even for a smaller `count`, so the
    // positions in the copied records hold unchanged.
    for (size_t i = 0; i < m_textInUse; ++i) {
        const Block& from = m_textBlocks[i];
        Block& block = copy->m_textBlocks.emplace_back(from.size());
        std::memcpy(block.data(), from.data(), i + 1 == m_textInUse ? m_used : from.size());
    }
    copy->m_textInUse = m_textInUse;
    copy->m_used = m_used;
    copy->m_renderer = m_renderer;
    copy->m_rows = rows;
    copy->m_count.store(rows, std::memory_order_release);
    return copy;
}

void LineStore::Clear() {
    std::vector<Block> released;
    // Declared outside the locked scope, so that a last reference to the renderer is dropped after
    // the unlock.
    std::shared_ptr<const LineRenderer> renderer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept for the next listing: the standard-size blocks this one used.
        std::vector<Block> kept;
        kept.reserve(m_textInUse);
        // Blocks this listing did not reach, and oversized ones, are let go, so the spares all
        // have the standard size that Append counts on.
        for (size_t i = 0; i < m_textBlocks.size(); ++i) {
            Block& b = m_textBlocks[i];
            (i < m_textInUse && b.size() == TEXT_BLOCK_SIZE ? kept : released)
                .push_back(std::move(b));
        }
        m_textBlocks.swap(kept);
        // Rounded up, and worked out before m_rows is reset: 131073 rows used 2 blocks.
        const size_t rowBlocksUsed = (m_rows + ROWS_PER_BLOCK - 1) / ROWS_PER_BLOCK;
        while (m_rowBlocks.size() > rowBlocksUsed) {
            released.push_back(std::move(m_rowBlocks.back()));
            m_rowBlocks.pop_back();
        }
        m_textInUse = 0;
        m_used = 0;
        m_rows = 0;
        m_count.store(0, std::memory_order_release);
        renderer.swap(m_renderer);
    }
    // The memory not kept is given back outside the lock.
}

void LineStore::Close() {
    // NextRow alone checks this flag: an append already past the check still completes, and stored
    // rows stay readable.
    m_closed.store(true, std::memory_order_release);
}

void LineStore::Reopen() {
    m_closed.store(false, std::memory_order_release);
}

size_t LineStore::MemoryUse() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t bytes = 0;
    for (const Block& b : m_textBlocks)
        bytes += b.size();
    for (const Block& b : m_rowBlocks)
        bytes += b.size();
    return bytes;
}
