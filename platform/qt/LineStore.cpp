#include "LineStore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

// Blocks start on a huge-page boundary and ask for huge pages, so that
// filling one takes one page fault instead of hundreds: the first listing of
// a whole ROM touches over 100 MB of fresh memory, and its page faults were
// the larger part of the run's time. Where the system gives no huge pages,
// the block has ordinary ones.
LineStore::Block::Block(size_t size) {
    constexpr size_t HUGE_PAGE = size_t(2) << 20;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    m_size = (std::max<size_t>(size, 1) + page - 1) / page * page;
    const size_t span = m_size + HUGE_PAGE;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    char* const base = static_cast<char*>(p);
    const uintptr_t start = (uintptr_t(base) + HUGE_PAGE - 1) & ~uintptr_t(HUGE_PAGE - 1);
    m_data = reinterpret_cast<char*>(start);
    // What lies before and after the aligned block goes back at once.
    const size_t before = size_t(m_data - base);
    const size_t after = span - before - m_size;
    if (before > 0)
        munmap(base, before);
    if (after > 0)
        munmap(m_data + m_size, after);
    madvise(m_data, m_size, MADV_HUGEPAGE); // a hint: without it, ordinary pages
}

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

int LineStore::Append(const char* text, int length, uint32_t offset) {
    if (length < 0 || text == nullptr)
        length = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return -1;
    const uint32_t n = uint32_t(length);
    if (m_textInUse == 0 || m_textBlocks[m_textInUse - 1].size() - m_used < n) {
        // The next spare block when the text fits one; else a block of its own.
        if (n > TEXT_BLOCK_SIZE || m_textInUse == m_textBlocks.size())
            m_textBlocks.insert(m_textBlocks.begin() + std::ptrdiff_t(m_textInUse),
                                Block(n > TEXT_BLOCK_SIZE ? n : TEXT_BLOCK_SIZE));
        ++m_textInUse;
        m_used = 0;
    }
    if (m_rows == m_rowBlocks.size() * ROWS_PER_BLOCK)
        m_rowBlocks.emplace_back(ROWS_PER_BLOCK * sizeof(Row));
    const uint32_t block = uint32_t(m_textInUse - 1);
    if (n > 0)
        std::memcpy(m_textBlocks[block].data() + m_used, text, n);
    Row* rows = reinterpret_cast<Row*>(m_rowBlocks[m_rows / ROWS_PER_BLOCK].data());
    new (rows + m_rows % ROWS_PER_BLOCK) Row{block, m_used, n, offset};
    m_used += n;
    const size_t index = m_rows++;
    m_count.store(m_rows, std::memory_order_release);
    return int(index);
}

bool LineStore::GetText(int index, CString& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || size_t(index) >= m_rows) {
        text.Empty();
        return false;
    }
    const Row& row = RowAt(size_t(index));
    text = CString(m_textBlocks[row.block].data() + row.start, int(row.length));
    return true;
}

int LineStore::GetTextLength(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || size_t(index) >= m_rows)
        return -1;
    return int(RowAt(size_t(index)).length);
}

bool LineStore::GetOffset(int index, uint32_t* offset) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || size_t(index) >= m_rows)
        return false;
    *offset = RowAt(size_t(index)).offset;
    return true;
}

void LineStore::Clear() {
    std::vector<Block> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept for the next listing: the standard-size blocks this one used.
        std::vector<Block> kept;
        kept.reserve(m_textInUse);
        for (size_t i = 0; i < m_textBlocks.size(); ++i) {
            Block& b = m_textBlocks[i];
            (i < m_textInUse && b.size() == TEXT_BLOCK_SIZE ? kept : released)
                .push_back(std::move(b));
        }
        m_textBlocks.swap(kept);
        const size_t rowBlocksUsed = (m_rows + ROWS_PER_BLOCK - 1) / ROWS_PER_BLOCK;
        while (m_rowBlocks.size() > rowBlocksUsed) {
            released.push_back(std::move(m_rowBlocks.back()));
            m_rowBlocks.pop_back();
        }
        m_textInUse = 0;
        m_used = 0;
        m_rows = 0;
        m_count.store(0, std::memory_order_release);
    }
    // The memory not kept is given back outside the lock.
}

void LineStore::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
}

void LineStore::Reopen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
}

bool LineStore::IsClosed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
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
