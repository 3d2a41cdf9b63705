// An array of `n` values that start as zero, taken from the allocator's
// zeroed memory: a large one comes as pages the system maps on first use,
// so that the parts of a ROM a trace never reaches cost neither the time to
// clear them nor memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace trace {

template <class T> class ZeroArray {
public:
    void Assign(std::size_t n) {
        m_data.reset(static_cast<T*>(std::calloc(n ? n : 1, sizeof(T))));
        if (!m_data)
            throw std::bad_alloc();
    }
    T& operator[](std::size_t i) { return m_data.get()[i]; }
    const T& operator[](std::size_t i) const { return m_data.get()[i]; }
    T* data() { return m_data.get(); }
    const T* data() const { return m_data.get(); }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> m_data;
};

} // namespace trace
