#include "LineStore.h"

#include <cstring>

int LineStore::Append(const char* text, int length, uint32_t offset) {
    if (length < 0 || text == nullptr)
        length = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return -1;
    uint32_t n = uint32_t(length);
    if (m_chunks.empty() || m_chunkSizes.back() - m_used < n) {
        uint32_t size = n > CHUNK_SIZE ? n : CHUNK_SIZE;
        m_chunks.emplace_back(new char[size]);
        m_chunkSizes.push_back(size);
        m_used = 0;
    }
    uint32_t chunk = uint32_t(m_chunks.size() - 1);
    if (n > 0)
        std::memcpy(m_chunks.back().get() + m_used, text, n);
    m_rows.push_back(Row{chunk, m_used, n, offset});
    m_used += n;
    size_t index = m_rows.size() - 1;
    m_count.store(m_rows.size(), std::memory_order_release);
    return int(index);
}

bool LineStore::GetText(int index, CString& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || size_t(index) >= m_rows.size()) {
        text.Empty();
        return false;
    }
    const Row& row = m_rows[size_t(index)];
    text = CString(m_chunks[row.chunk].get() + row.start, int(row.length));
    return true;
}

int LineStore::GetTextLength(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || size_t(index) >= m_rows.size())
        return -1;
    return int(m_rows[size_t(index)].length);
}

bool LineStore::GetOffset(int index, uint32_t* offset) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || size_t(index) >= m_rows.size())
        return false;
    *offset = m_rows[size_t(index)].offset;
    return true;
}

void LineStore::Clear() {
    std::deque<Row> rows;
    std::vector<std::unique_ptr<char[]>> chunks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        rows.swap(m_rows);
        chunks.swap(m_chunks);
        m_chunkSizes.clear();
        m_used = 0;
        m_count.store(0, std::memory_order_release);
    }
    // The memory is given back outside the lock.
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
    size_t bytes = m_rows.size() * sizeof(Row);
    for (uint32_t size : m_chunkSizes)
        bytes += size;
    return bytes;
}
