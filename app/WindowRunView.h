// The run's view of the main window. The run's thread never touches the
// toolkit: lines go straight into the listing's line store, the progress
// position into an atomic value, and every other operation is carried out
// on the window's thread while the run waits. The window's thread shows
// new rows and the latest progress a few dozen times a second, and at once
// before it carries out any of the run's requests. Once the window closes
// (Detach), every operation returns at once without touching anything.
#pragma once

#include "CString.h"
#include "RunView.h"
#include "UiThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CMainDialog;
class LineStore;

class WindowRunView {
public:
    WindowRunView();
    ~WindowRunView();
    WindowRunView(const WindowRunView&) = delete;
    WindowRunView& operator=(const WindowRunView&) = delete;

    // On the window's thread: connects the operations to the window's
    // controls. A run that an earlier window left behind is waited for first
    // (it no longer reaches any window, so it ends quickly).
    void Attach(CMainDialog* dialog);
    // On the window's thread, when the window goes: every operation returns
    // at once from now on, and a run waiting for the window is released.
    void Detach();
    bool IsAttached() const;
    // On the window's thread: whether the operations reach `dialog`.
    bool IsAttachedTo(const CMainDialog* dialog) const {
        return m_dialog == dialog && IsAttached();
    }

    // The four settings as they stood at the window's last data exchange;
    // the run reads them from here.
    void PublishSettings(int accIs8Bit, int indexIs8Bit, const CString& startText,
                         const CString& endText);
    // On the window's thread: shows the rows added so far and the latest progress.
    void Flush();
    // The eleven bindings, in their fixed order, and the message line.
    RunBindings Bindings();

    // Milliseconds between two showings of new rows and progress.
    static constexpr int FLUSH_INTERVAL_MS = 25;

private:
    // Carries out `work` on the window's thread and waits for it; false when
    // the window is gone (then `work` is not run).
    bool Call(const std::function<void()>& work);

    struct Listing : RunListBox {
        WindowRunView* view = nullptr;
        int GetCurSel() override;
        int GetTopIndex() override;
        void ResetContent() override;
        void AddString(const char* text, int length, uint32_t offset) override;
        void SetTopIndex(int index) override;
        void SetCurSel(int index) override;
        bool KeepsCodes() override { return true; }
        void SetRenderer(std::shared_ptr<const LineRenderer> renderer) override;
        void AddCode(const LineCode& code) override;
    };
    struct Combo : RunComboBox {
        WindowRunView* view = nullptr;
        bool offsetMode = false;
        int GetCurSel() override;
    };
    struct Progress : RunProgressBar {
        WindowRunView* view = nullptr;
        void SetPos(int position) override;
    };
    struct TextControl : RunTextControl {
        enum Which { TIME, START_BUTTON, MESSAGE_LINE };
        WindowRunView* view = nullptr;
        Which which = TIME;
        void SetWindowText(const char* text) override;
    };
    struct IntSetting : RunIntSetting {
        WindowRunView* view = nullptr;
        bool acc = false;
        int Get() override;
    };
    struct TextSetting : RunTextSetting {
        WindowRunView* view = nullptr;
        bool start = false;
        CString Get() override;
    };

    Listing m_listing;
    Combo m_offsetModeCombo;
    Combo m_rangeModeCombo;
    Progress m_progress;
    TextControl m_timeEdit;
    TextControl m_startButton;
    TextControl m_messageLine;
    IntSetting m_accIs8Bit;
    IntSetting m_indexIs8Bit;
    TextSetting m_startText;
    TextSetting m_endText;

    // Requests from the run to the window's thread.
    UiCaller m_caller;
    UiTimer m_flushTimer;
    CMainDialog* m_dialog = nullptr; // used on the window's thread only

    // A refused run's reason in the message line, and what the line showed
    // before it: an accepted run (which clears the listing) shows that again
    // if the reason still stands there. Window's thread only.
    bool m_reasonShown = false;
    CString m_reason;
    CString m_textBeforeReason;
    void ShowReason(const char* reason);
    void TakeBackReason();

    std::shared_ptr<LineStore> m_store;
    std::atomic<int> m_pendingProgress{-1};

    // The settings, as last published.
    mutable std::mutex m_settingsMutex;
    int m_acc = 0;
    int m_index = 0;
    CString m_start;
    CString m_end;
};

extern WindowRunView g_windowRunView;
