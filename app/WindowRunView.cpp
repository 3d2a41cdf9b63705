#include "WindowRunView.h"

#include "LineStore.h"
#include "MainDialog.h"
#include "Run.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

WindowRunView g_windowRunView;

WindowRunView::WindowRunView() {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listing.view = this;
    m_offsetModeCombo.view = this;
    m_offsetModeCombo.offsetMode = true;
    m_rangeModeCombo.view = this;
    m_progress.view = this;
    m_timeEdit.view = this;
    m_startButton.view = this;
    m_startButton.which = TextControl::START_BUTTON;
    m_messageLine.view = this;
    m_messageLine.which = TextControl::MESSAGE_LINE;
    m_accIs8Bit.view = this;
    m_accIs8Bit.acc = true;
    m_indexIs8Bit.view = this;
    m_startText.view = this;
    m_startText.start = true;
    m_endText.view = this;
}

WindowRunView::~WindowRunView() {
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

RunBindings WindowRunView::Bindings() {
    return RunBindings::Of(m_listing, m_progress, m_offsetModeCombo, m_rangeModeCombo, m_accIs8Bit,
                           m_indexIs8Bit, m_endText, m_startText, m_timeEdit, m_startButton,
                           &m_messageLine);
}

void WindowRunView::Attach(CMainDialog* dialog) {
    Detach();
    WaitForRunToEnd(); // nothing of an earlier window's run may remain
    m_dialog = dialog;
    m_windowThread = std::this_thread::get_id();
    m_store = dialog->m_listing.GetLineStore();
    if (m_store)
        m_store->Reopen();
    m_pendingProgress.store(-1);
    m_host = new QObject;
    if (m_wakeFd >= 0) {
        auto* notifier = new QSocketNotifier(qintptr(m_wakeFd), QSocketNotifier::Read, m_host);
        QObject::connect(notifier, &QSocketNotifier::activated, m_host,
                         [this] { ProcessRequests(); });
    }
    auto* timer = new QTimer(m_host);
    timer->setInterval(FLUSH_INTERVAL_MS);
    QObject::connect(timer, &QTimer::timeout, m_host, [this] { Flush(); });
    timer->start();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attached = true;
}

void WindowRunView::Detach() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_attached && !m_host)
            return;
        m_attached = false;
        m_queue.clear();
    }
    m_done.notify_all();
    if (m_store)
        m_store->Close(); // the run's lines go nowhere from now on
    delete m_host;
    m_host = nullptr;
    m_dialog = nullptr;
}

bool WindowRunView::IsAttached() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_attached;
}

bool WindowRunView::OnWindowThread() const {
    return std::this_thread::get_id() == m_windowThread;
}

bool WindowRunView::Call(const std::function<void()>& work) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_attached)
        return false;
    if (OnWindowThread()) {
        lock.unlock();
        Flush();
        work();
        return true;
    }
    Request request{&work, false};
    m_queue.push_back(&request);
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof one);
    m_done.wait(lock, [&] { return request.done || !m_attached; });
    return request.done;
}

void WindowRunView::ProcessRequests() {
    uint64_t count;
    [[maybe_unused]] ssize_t got = read(m_wakeFd, &count, sizeof count);
    for (;;) {
        Request* request;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_attached || m_queue.empty())
                return;
            request = m_queue.front();
            m_queue.pop_front();
        }
        // What the run did before this request shows first.
        Flush();
        (*request->work)();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            request->done = true;
        }
        m_done.notify_all();
    }
}

void WindowRunView::Flush() {
    if (!m_dialog)
        return;
    m_dialog->m_listing.SyncRows();
    int position = m_pendingProgress.exchange(-1);
    if (position >= 0)
        m_dialog->m_progress.SetPos(position);
}

void WindowRunView::PublishSettings(int accIs8Bit, int indexIs8Bit, const CString& startText,
                                    const CString& endText) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_acc = accIs8Bit;
    m_index = indexIs8Bit;
    m_start = startText;
    m_end = endText;
}

void WindowRunView::ShowReason(const char* reason) {
    CString shown;
    m_dialog->m_messageEdit.GetWindowText(shown);
    if (!m_reasonShown || shown != m_reason)
        m_textBeforeReason = shown;
    m_reason = reason;
    m_reasonShown = true;
    m_dialog->m_messageEdit.SetWindowText(reason);
}

void WindowRunView::TakeBackReason() {
    if (!m_reasonShown)
        return;
    m_reasonShown = false;
    CString shown;
    m_dialog->m_messageEdit.GetWindowText(shown);
    if (shown == m_reason)
        m_dialog->m_messageEdit.SetWindowText(m_textBeforeReason);
}

// --- the operations

int WindowRunView::Listing::GetCurSel() {
    int index = -1;
    view->Call([&] { index = view->m_dialog->m_listing.GetCurSel(); });
    return index;
}

int WindowRunView::Listing::GetTopIndex() {
    int index = 0;
    view->Call([&] { index = view->m_dialog->m_listing.GetTopIndex(); });
    return index;
}

void WindowRunView::Listing::ResetContent() {
    view->Call([&] {
        view->m_dialog->m_listing.ResetContent();
        view->TakeBackReason();
    });
}

void WindowRunView::Listing::AddString(const char* text, int length, uint32_t offset) {
    // The line is in the store, and so in the list, when this returns; the
    // view shows it at its next flush.
    if (view->m_store)
        view->m_store->Append(text, length, offset);
}

void WindowRunView::Listing::SetRenderer(std::shared_ptr<const LineRenderer> renderer) {
    if (view->m_store)
        view->m_store->SetRenderer(std::move(renderer));
}

void WindowRunView::Listing::AddCode(const LineCode& code) {
    if (view->m_store)
        view->m_store->AppendCode(code);
}

void WindowRunView::Listing::SetTopIndex(int index) {
    view->Call([&] { view->m_dialog->m_listing.SetTopIndex(index); });
}

void WindowRunView::Listing::SetCurSel(int index) {
    view->Call([&] { view->m_dialog->m_listing.SetCurSel(index); });
}

int WindowRunView::Combo::GetCurSel() {
    // Without a window there is no selection, and the run is refused.
    int index = -1;
    view->Call([&] {
        index = offsetMode ? view->m_dialog->m_offsetModeCombo.GetCurSel()
                           : view->m_dialog->m_rangeModeCombo.GetCurSel();
    });
    return index;
}

void WindowRunView::Progress::SetPos(int position) {
    view->m_pendingProgress.store(position, std::memory_order_relaxed);
}

void WindowRunView::TextControl::SetWindowText(const char* text) {
    view->Call([&] {
        if (which == START_BUTTON)
            view->m_dialog->m_startButton.SetWindowText(text);
        else if (which == MESSAGE_LINE)
            view->ShowReason(text);
        else
            view->m_dialog->m_timeEdit.SetWindowText(text);
    });
}

int WindowRunView::IntSetting::Get() {
    std::lock_guard<std::mutex> lock(view->m_settingsMutex);
    return acc ? view->m_acc : view->m_index;
}

CString WindowRunView::TextSetting::Get() {
    std::lock_guard<std::mutex> lock(view->m_settingsMutex);
    return start ? view->m_start : view->m_end;
}
