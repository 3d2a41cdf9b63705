/*
 * Carries a run's output and questions from its own thread to the main window, by routes that
 * differ in cost. Listing lines are appended to the shared line store and progress is left in an
 * atomic, so neither waits for the window, and Flush later shows both. Everything else goes
 * through Call, which blocks the run until the window's thread has done the work. Settings travel
 * the other way, as copies guarded by a mutex. Attach must come before a run uses the bindings,
 * and Detach cuts the routes again.
 */
#include "WindowRunView.h"

#include "LineStore.h"
#include "MainDialog.h"
#include "Run.h"

WindowRunView g_windowRunView;

// Each helper points back to this object. A flag left at its default selects the other control of
// a pair: range mode, index size, end text, and the time field for TextControl.
WindowRunView::WindowRunView() {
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

WindowRunView::~WindowRunView() = default;

RunBindings WindowRunView::Bindings() {
    // The end text goes before the start text, the reverse of PublishSettings. Both have the same
    // type, so the compiler would not notice a swap.
    return RunBindings::Of(m_listing, m_progress, m_offsetModeCombo, m_rangeModeCombo, m_accIs8Bit,
                           m_indexIs8Bit, m_endText, m_startText, m_timeEdit, m_startButton,
                           &m_messageLine);
}

void WindowRunView::Attach(CMainDialog* dialog) {
    // Detaching first releases a run blocked in Call. Waiting for it here without that would
    // deadlock, as this is the thread it waits for.
    Detach();
    WaitForRunToEnd(); // nothing of an earlier window's run may remain
    m_dialog = dialog;
    m_store = dialog->m_listing.GetLineStore();
    if (m_store)
        m_store->Reopen();
    m_pendingProgress.store(-1);
    m_flushTimer.Start(FLUSH_INTERVAL_MS, [this] { Flush(); });
    // Opened last, so that a request finds m_dialog and the store already set.
    m_caller.Open();
}

void WindowRunView::Detach() {
    if (!m_dialog && !m_caller.IsOpen())
        return;
    m_caller.Close(); // a run waiting for the window goes on at once
    m_flushTimer.Stop();
    if (m_store)
        m_store->Close(); // the run's lines go nowhere from now on
    // m_store keeps its pointer, because the run's thread may still be reading it without a lock.
    m_dialog = nullptr;
}

bool WindowRunView::IsAttached() const {
    return m_caller.IsOpen();
}

bool WindowRunView::Call(const std::function<void()>& work) {
    // What the run did before this request shows first.
    return m_caller.Call([&] {
        Flush();
        work();
    });
}

void WindowRunView::Flush() {
    if (!m_dialog)
        return;
    m_dialog->m_listing.SyncRows();
    // Reading and resetting in one step loses no position stored meanwhile. If 40 and then 45
    // arrive between flushes, only 45 is shown; -1 means nothing new.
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
    // A second refusal in a row keeps the older text: with "A" replaced by reason 1 and then
    // reason 2, "A" is still what comes back.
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
    // Text written over the reason since then is newer and stays.
    if (shown == m_reason)
        m_dialog->m_messageEdit.SetWindowText(m_textBeforeReason);
}

// --- the operations

int WindowRunView::Listing::GetCurSel() {
    // This value stands if the window is gone and the work never runs.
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
    // The copy is made before the lock is released.
    return start ? view->m_start : view->m_end;
}
