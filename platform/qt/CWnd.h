// A window object: a C++ object bound to a toolkit widget (its handle), with
// the operations the program calls on every kind of window.
#pragma once

#include "AfxTypes.h"
#include "CString.h"
#include "MessageMap.h"

#include <functional>

class QString;

// The property of a control's widget that holds its template id.
inline constexpr char AFX_CTRLID_PROPERTY[] = "zova.ctrlid";
// The property of a button's widget that holds the Alt shortcut its
// template's "&" gave it, kept whatever caption the program sets.
inline constexpr char AFX_MNEMONIC_PROPERTY[] = "zova.mnemonic";
// The property of an edit's widget made from a template with ES_MESSAGE.
inline constexpr char AFX_MESSAGE_PROPERTY[] = "zova.message";

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    void SetWindowText(const char* text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    void SetIcon(HICON icon, BOOL bigIcon);
    // The "modified" state of a top-level window: its title shows the
    // toolkit's marker where the title holds "[*]".
    void SetWindowModified(BOOL modified);
    // Marks a control as holding input that is not accepted (a tinted
    // background), or clears the mark.
    void SetMarked(BOOL marked);
    BOOL IsMarked() const;

    // Binds this object to the child control `id` of `parent` (its handle).
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // The object bound to a handle, or nullptr.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // The control of `window` with the template id `id` (not one of a
    // window inside it, such as a dialog it owns); nullptr when none.
    static HWND FindControl(HWND window, int id);

    // Called for every keyboard message before it is dispatched; TRUE eats it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // A command or a control's notification arriving at this window: first the
    // control itself (reflected handlers), then this window's message map.
    virtual BOOL OnCommand(UINT id, UINT code);
    // A reflected notification: the control's own map; TRUE when handled.
    virtual BOOL OnChildNotify(UINT code);
    // Called once just before the window's widgets are destroyed.
    virtual void OnDestroy() {}

    // Default processing of the close box: the toolkit's (for a dialog: cancel).
    afx_msg void OnClose();
    // Default processing of a key: the control's own handling of it.
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    // Runs the standard processing of the message being handled (once).
    LRESULT Default();

    // Dispatches a window message through the message map: WM_CLOSE or
    // WM_KEYDOWN. `standard` is the processing that Default() stands for.
    // Gives TRUE when a handler of the map ran; otherwise runs `standard`.
    BOOL DispatchWindowMessage(UINT message, WPARAM wParam, LPARAM lParam,
                               std::function<void()> standard);

    // 8-bit text of the program and the toolkit's text; every byte maps to
    // one character (0xA0 stays a no-break space).
    static QString ToQString(const char* text, int length = -1);
    static CString FromQString(const QString& text);
    // The program's messages as people read them (window titles, the
    // message line, questions): UTF-8, where each byte that is not part of
    // valid UTF-8 shows as its Latin-1 character; and shown text back as UTF-8.
    static QString DisplayToQString(const char* text, int length = -1);
    static CString DisplayFromQString(const QString& text);

private:
    std::function<void()>* m_defaultProc = nullptr;
};
