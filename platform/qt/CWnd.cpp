/*
 * Ties program objects to toolkit widgets and gives them one set of calls for text, state and
 * messages, whatever kind of widget is behind. The link runs both ways: m_hWnd points to the
 * widget, and a property on the widget holds the object's address; Attach sets both and Detach
 * clears them. Control text is converted as Latin-1, window titles and the message line as UTF-8.
 * Commands and messages are looked up in message maps, and a handler calls Default to run the
 * standard action that DispatchWindowMessage keeps ready for it.
 */
#include "CWnd.h"

#include "FileNameText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVariant>
#include <QWidget>

#include <cstring>
#include <string_view>

static const char* const kCWndProperty = "zova.cwnd";

// Without this the widget would keep the address of a dead object, and FromHandlePermanent would
// hand it out.
CWnd::~CWnd() {
    Detach();
}

// Latin-1 makes exactly one character of each byte, so positions in the text equal positions in
// the bytes. A negative length means up to the terminating zero.
QString CWnd::ToQString(const char* text, int length) {
    if (text == nullptr)
        return QString();
    return QString::fromLatin1(text, length < 0 ? qsizetype(std::strlen(text)) : length);
}

CString CWnd::FromQString(const QString& text) {
    QByteArray bytes = text.toLatin1();
    return CString(bytes.constData(), int(bytes.size()));
}

// A button's new caption. The toolkit takes a button's shortcut from the
// caption's "&" and clears it when there is none; the caption the program
// sets is plain text, so a shortcut from the template is set again.
static void SetButtonCaption(QAbstractButton* button, const QString& caption) {
    button->setText(caption);
    const QVariant mnemonic = button->property(AFX_MNEMONIC_PROPERTY);
    if (mnemonic.isValid())
        button->setShortcut(mnemonic.value<QKeySequence>());
}

// Mixes two encodings: the bytes C3 A9 form a valid UTF-8 sequence and show as one "é", and a lone
// E9 shows as "é" too. Reading the text back gives C3 A9 for both, so this is for display and not
// for names that must keep their bytes.
QString CWnd::DisplayToQString(const char* text, int length) {
    if (text == nullptr)
        return QString();
    const std::string_view bytes(text, length < 0 ? std::strlen(text) : size_t(length));
    QString shown;
    shown.reserve(qsizetype(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8SequenceAt(bytes, i);
        if (n == 0) {
            // The cast matters where char is signed: E9 would otherwise be negative and become a
            // different character.
            shown += QChar(static_cast<unsigned char>(bytes[i])); // its Latin-1 character
            ++i;
            continue;
        }
        shown += QString::fromUtf8(bytes.data() + i, qsizetype(n));
        i += n;
    }
    return shown;
}

CString CWnd::DisplayFromQString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return CString(bytes.constData(), int(bytes.size()));
}

// Window titles and the message line show the program's messages to people,
// not listing bytes: they take the text as UTF-8.
static bool ShowsDisplayText(const QWidget* w) {
    return w->isWindow() || w->property(AFX_MESSAGE_PROPERTY).toBool();
}

void CWnd::SetWindowText(const char* text) {
    if (!m_hWnd)
        return;
    // GetWindowText makes the same choice, so a text is read back in the encoding it was set in.
    const bool display = ShowsDisplayText(m_hWnd);
    QString t = display ? DisplayToQString(text) : ToQString(text);
    if (auto* e = qobject_cast<QLineEdit*>(m_hWnd)) {
        e->setText(t);
        if (display) {
            // The start of a message says what it is about; the whole of it
            // is in the tooltip when the line is too narrow to show it.
            e->setCursorPosition(0);
            e->setToolTip(t);
        }
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(m_hWnd))
        p->setPlainText(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(m_hWnd))
        SetButtonCaption(b, t);
    else if (auto* l = qobject_cast<QLabel*>(m_hWnd))
        l->setText(t);
    else if (auto* g = qobject_cast<QGroupBox*>(m_hWnd))
        g->setTitle(t);
    else if (m_hWnd->isWindow())
        m_hWnd->setWindowTitle(t);
}

void CWnd::SetWindowModified(BOOL modified) {
    // Qt shows the mark only where the title holds the placeholder "[*]".
    if (m_hWnd && m_hWnd->isWindow())
        m_hWnd->setWindowModified(modified != FALSE);
}

void CWnd::SetMarked(BOOL marked) {
    if (!m_hWnd)
        return;
    // The flag is kept apart from the style, so IsMarked need not interpret a style sheet;
    // clearing the mark removes the widget's own sheet.
    m_hWnd->setProperty("zova.marked", marked != FALSE);
    m_hWnd->setStyleSheet(marked ? QStringLiteral("background-color: #ffc0c0;") : QString());
}

BOOL CWnd::IsMarked() const {
    return m_hWnd && m_hWnd->property("zova.marked").toBool();
}

void CWnd::GetWindowText(CString& text) const {
    text.Empty();
    if (!m_hWnd)
        return;
    if (ShowsDisplayText(m_hWnd)) {
        if (auto* e = qobject_cast<QLineEdit*>(m_hWnd))
            text = DisplayFromQString(e->text());
        else
            text = DisplayFromQString(m_hWnd->windowTitle());
        return;
    }
    if (auto* e = qobject_cast<QLineEdit*>(m_hWnd))
        text = FromQString(e->text());
    else if (auto* p = qobject_cast<QPlainTextEdit*>(m_hWnd))
        text = FromQString(p->toPlainText());
    else if (auto* b = qobject_cast<QAbstractButton*>(m_hWnd))
        text = FromQString(b->text());
    else if (auto* l = qobject_cast<QLabel*>(m_hWnd))
        text = FromQString(l->text());
    else if (auto* g = qobject_cast<QGroupBox*>(m_hWnd))
        text = FromQString(g->title());
    else if (auto* c = qobject_cast<QComboBox*>(m_hWnd))
        text = FromQString(c->currentText());
    else if (m_hWnd->isWindow())
        text = FromQString(m_hWnd->windowTitle());
}

// Counts bytes after conversion: "é" is 1 in a control's text but 2 in a window title.
int CWnd::GetWindowTextLength() const {
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (!m_hWnd)
        return FALSE;
    // Read before the change, since the result tells the earlier state: TRUE when the window was
    // disabled.
    BOOL wasDisabled = !m_hWnd->isEnabled();
    m_hWnd->setEnabled(enable != FALSE);
    return wasDisabled;
}

void CWnd::SetIcon(HICON icon, BOOL) {
    // The toolkit keeps one icon per window in several sizes, used for both
    // the big and the small icon.
    if (m_hWnd && icon)
        m_hWnd->setWindowIcon(*icon);
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return parent ? Attach(FindControl(parent->m_hWnd, int(id))) : FALSE;
}

BOOL CWnd::Attach(HWND hwnd) {
    // An object holds one widget at a time; Detach must come before another Attach.
    if (!hwnd || m_hWnd)
        return FALSE;
    m_hWnd = hwnd;
    hwnd->setProperty(kCWndProperty, QVariant::fromValue<quintptr>(quintptr(this)));
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    // Another object may have attached itself to the same widget since; its entry must then stay.
    if (hwnd && FromHandlePermanent(hwnd) == this)
        hwnd->setProperty(kCWndProperty, QVariant());
    m_hWnd = nullptr;
    return hwnd;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    QVariant v = hwnd->property(kCWndProperty);
    return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

HWND CWnd::FindControl(HWND window, int id) {
    if (!window)
        return nullptr;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const QVariant v = w->property(AFX_CTRLID_PROPERTY);
        // The search goes through all descendants, including those of dialogs opened from this
        // window, so the window() test keeps out their controls with the same id. Without isValid,
        // a widget that has no id would read as 0 and match id 0.
        if (v.isValid() && v.toInt() == id && w->window() == window)
            return w;
    }
    return nullptr;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT code) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_REFLECT_COMMAND, code, 0);
    // The handler is called without arguments, so only an entry with that signature may be used.
    if (e == nullptr || e->nSig != AfxSig_vv)
        return FALSE;
    (this->*(e->pfn))();
    return TRUE;
}

BOOL CWnd::OnCommand(UINT id, UINT code) {
    // The control's own object gets the notification first; only when it does not take it does
    // this window's map see it. An id without a control goes straight to the map.
    CWnd* child = FromHandlePermanent(FindControl(m_hWnd, int(id)));
    if (child && child->OnChildNotify(code))
        return TRUE;
    return OnCmdMsg(id, code);
}

void CWnd::OnClose() {
    Default();
}

void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}

LRESULT CWnd::Default() {
    if (m_defaultProc && *m_defaultProc) {
        // Moved out and cleared before the call, so a handler that calls Default twice runs the
        // standard action once, as does one entered again from within it.
        std::function<void()> proc = std::move(*m_defaultProc);
        *m_defaultProc = nullptr;
        proc();
    }
    return 0;
}

BOOL CWnd::DispatchWindowMessage(UINT message, WPARAM wParam, LPARAM,
                                 std::function<void()> standard) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0);
    // Nobody handles the message, so the standard action runs right away, and FALSE tells the
    // caller that no handler was called.
    if (e == nullptr) {
        if (standard)
            standard();
        return FALSE;
    }
    // A handler can cause another message to this object before it returns, so the outer action is
    // put back afterwards. It also keeps the pointer from outliving `standard`, which ends with
    // this call.
    std::function<void()>* outer = m_defaultProc;
    m_defaultProc = &standard;
    // A plain handler gets nothing; a key handler gets the key from wParam, with 1 and 0 as fixed
    // values for the other two arguments.
    if (e->nSig == AfxSig_vv) {
        (this->*(e->pfn))();
    } else if (e->nSig == AfxSig_vwww) {
        (this->*(e->pfnKey))(UINT(wParam), 1, 0);
    }
    m_defaultProc = outer;
    // TRUE means that an entry was found, whether or not its handler ran the standard action
    // through Default.
    return TRUE;
}
