/*
 * Each control object finds its widget by casting the handle to the expected kind and passes the
 * call on. An unbound object, or one over another kind of widget, gives an error value, zero or
 * null, or does nothing. List rows live in a store that other threads may append to, and SyncRows
 * lets the widget catch up with it.
 */
#include "Controls.h"

#include "CDC.h"
#include "LineViewWidget.h"
#include "ListBoxWidget.h"

#include <QComboBox>
#include <QPainter>
#include <QProgressBar>

// --- CComboBox

int CComboBox::AddString(const char* text) {
    auto* c = qobject_cast<QComboBox*>(m_hWnd);
    if (!c)
        return CB_ERR;
    // The toolkit selects the first item added to an empty list; a list box
    // keeps its selection (none) instead.
    const QSignalBlocker block(c);
    // In an empty list this is -1; adding makes the index 0, and the check below puts -1 back.
    // Appending to a list with a selection leaves its index alone.
    int selected = c->currentIndex();
    c->addItem(ToQString(text));
    if (c->currentIndex() != selected)
        c->setCurrentIndex(selected);
    return c->count() - 1;
}

int CComboBox::GetCount() const {
    auto* c = qobject_cast<QComboBox*>(m_hWnd);
    return c ? c->count() : 0;
}

int CComboBox::GetCurSel() const {
    auto* c = qobject_cast<QComboBox*>(m_hWnd);
    return c ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    auto* c = qobject_cast<QComboBox*>(m_hWnd);
    if (!c)
        return CB_ERR;
    const QSignalBlocker block(c); // programmatic changes send no notification
    // With three items, 2 is selected and returned, while 3 clears the selection and gives CB_ERR.
    // Clearing with -1 gives CB_ERR too, so that result is not always a failure.
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        return CB_ERR;
    }
    c->setCurrentIndex(index);
    return index;
}

void CComboBox::ResetContent() {
    if (auto* c = qobject_cast<QComboBox*>(m_hWnd)) {
        const QSignalBlocker block(c);
        c->clear();
    }
}

// --- CLineView

LineViewWidget* CLineView::View() const {
    return dynamic_cast<LineViewWidget*>(m_hWnd);
}

void CLineView::SetLines(std::shared_ptr<const ViewLines> lines) {
    if (LineViewWidget* v = View())
        v->SetLines(std::move(lines));
}

int CLineView::GetLineCount() const {
    LineViewWidget* v = View();
    return v ? v->LineCount() : 0;
}

// --- CProgressCtrl

int CProgressCtrl::SetPos(int position) {
    auto* p = qobject_cast<QProgressBar*>(m_hWnd);
    if (!p)
        return 0;
    // A bar that is new or reset holds a value below its minimum. For a range of 0 to 100 that is
    // -1, reported as 0.
    int previous = p->value() < p->minimum() ? p->minimum() : p->value();
    // The toolkit ignores a value outside the range, so it is clamped first: 120 on a bar of 0 to
    // 100 shows 100 instead of leaving the old position.
    p->setValue(position < p->minimum()   ? p->minimum()
                : position > p->maximum() ? p->maximum()
                                          : position);
    return previous;
}

int CProgressCtrl::GetPos() const {
    auto* p = qobject_cast<QProgressBar*>(m_hWnd);
    return p ? std::max(p->value(), p->minimum()) : 0;
}

// --- CListBox

ListBoxWidget* CListBox::List() const {
    return dynamic_cast<ListBoxWidget*>(m_hWnd);
}

int CListBox::AddString(const char* text) {
    ListBoxWidget* l = List();
    return l ? l->AddString(text, text ? int(std::strlen(text)) : 0) : LB_ERR;
}

int CListBox::GetCount() const {
    ListBoxWidget* l = List();
    return l ? l->GetCount() : 0;
}

// An empty row gives 0, which differs from LB_ERR for a row that cannot be read.
int CListBox::GetText(int index, CString& text) const {
    ListBoxWidget* l = List();
    if (!l || !l->Store()->GetText(index, text))
        return LB_ERR;
    return text.GetLength();
}

int CListBox::GetCurSel() const {
    ListBoxWidget* l = List();
    return l ? l->GetCurSel() : LB_ERR;
}

int CListBox::SetCurSel(int index) {
    ListBoxWidget* l = List();
    return l ? l->SetCurSel(index) : LB_ERR;
}

int CListBox::GetTopIndex() const {
    ListBoxWidget* l = List();
    return l ? l->GetTopIndex() : 0;
}

int CListBox::SetTopIndex(int index) {
    ListBoxWidget* l = List();
    return l ? l->SetTopIndex(index) : LB_ERR;
}

void CListBox::ResetContent() {
    if (ListBoxWidget* l = List())
        l->ResetContent();
}

// The index is ignored because one height serves all rows; heights from 1 to 255 are accepted.
int CListBox::SetItemHeight(int, UINT height) {
    ListBoxWidget* l = List();
    if (!l || height == 0 || height > 255)
        return LB_ERR;
    l->SetItemHeight(int(height));
    return 0;
}

int CListBox::GetItemHeight(int) const {
    ListBoxWidget* l = List();
    return l ? l->GetItemHeight() : LB_ERR;
}

// The caller shares ownership, so the rows stay valid for a thread that holds them even after the
// widget is gone. Null when no list is bound.
std::shared_ptr<LineStore> CListBox::GetLineStore() const {
    ListBoxWidget* l = List();
    return l ? l->Store() : nullptr;
}

// Touches the widget, so it belongs on the user interface thread, not on the one that appends.
void CListBox::SyncRows() {
    if (ListBoxWidget* l = List())
        l->SyncRows();
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}

void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CListBox::DrawPlainItem(ListBoxWidget* list, LPDRAWITEMSTRUCT dis) {
    QPainter* p = dis->hDC;
    const QRect r = CDC::ToQRect(dis->rcItem);
    bool selected = dis->itemState & ODS_SELECTED;
    const QPalette& pal = list->palette();
    // Background and text colours are chosen as a pair from the list's palette, so that the text
    // stays readable in either state. The fill must come before the text.
    p->fillRect(r, selected ? pal.highlight() : pal.base());
    CString text;
    list->Store()->GetText(int(dis->itemID), text);
    p->setPen(selected ? pal.highlightedText().color() : pal.text().color());
    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                CWnd::ToQString(text.c_str(), text.GetLength()));
}
