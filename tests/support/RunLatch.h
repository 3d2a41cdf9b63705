// A listing for tests that stands in front of the window's: it passes every
// call of the run on, and holds the run's thread in the line it adds as its
// `holdAt`-th until the test releases it, so that a test meets the run going
// at a chosen instruction however fast the machine is.
#pragma once

#include "Run.h"
#include "RunView.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

class RunLatch : public RunListBox {
public:
    // Put in front of the listing of g_runBindings for the runs started
    // after this; the destructor puts the listing back (and releases).
    explicit RunLatch(size_t holdAt) : m_inner(g_runBindings.listing), m_holdAt(holdAt) {
        g_runBindings.listing = this;
    }
    ~RunLatch() override {
        Release();
        g_runBindings.listing = m_inner;
    }
    RunLatch(const RunLatch&) = delete;
    RunLatch& operator=(const RunLatch&) = delete;

    // The run waits in the latch now, its `holdAt`-th line listed.
    bool Held() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    // Lets the run go on, now and from then on.
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    int GetCurSel() override { return m_inner->GetCurSel(); }
    int GetTopIndex() override { return m_inner->GetTopIndex(); }
    void ResetContent() override { m_inner->ResetContent(); }
    void AddString(const char* text, int length, uint32_t offset) override {
        m_inner->AddString(text, length, offset);
        Counted();
    }
    void SetTopIndex(int index) override { m_inner->SetTopIndex(index); }
    void SetCurSel(int index) override { m_inner->SetCurSel(index); }
    bool KeepsCodes() override { return m_inner->KeepsCodes(); }
    void SetRenderer(std::shared_ptr<const LineRenderer> renderer) override {
        m_inner->SetRenderer(std::move(renderer));
    }
    void AddCode(const LineCode& code) override {
        m_inner->AddCode(code);
        Counted();
    }

private:
    void Counted() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (++m_lines != m_holdAt)
            return;
        m_held = true;
        m_changed.wait(lock, [&] { return m_released; });
        m_held = false;
    }

    RunListBox* const m_inner;
    const size_t m_holdAt;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_lines = 0;
    bool m_held = false;
    bool m_released = false;
};
