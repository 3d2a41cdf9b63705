// The control classes: thin objects over the controls a dialog creates from
// its template, bound to them by DDX_Control.
#pragma once

#include "CWnd.h"

#include <cstdint>
#include <memory>

class LineStore;
class LineViewWidget;
class ListBoxWidget;
class ViewLines;

class CButton : public CWnd {};

class CEdit : public CWnd {};

class CComboBox : public CWnd {
public:
    int AddString(const char* text); // appended at the end; the selection does not move
    int GetCount() const;
    int GetCurSel() const;    // -1 when nothing is selected
    int SetCurSel(int index); // -1 clears; gives CB_ERR for an index out of range
    void ResetContent();
};

// A read-only view of text lines that asks `lines` only for what it shows or copies.
class CLineView : public CWnd {
public:
    void SetLines(std::shared_ptr<const ViewLines> lines);
    int GetLineCount() const;

private:
    LineViewWidget* View() const;
};

class CProgressCtrl : public CWnd {
public:
    int SetPos(int position); // gives the previous position
    int GetPos() const;
};

class CListBox : public CWnd {
public:
    // Appends a row (the list does not sort); gives its index.
    int AddString(const char* text);
    int GetCount() const;                        // every row added so far, on any thread
    int GetText(int index, CString& text) const; // length, or LB_ERR
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetTopIndex() const;
    int SetTopIndex(int index);
    void ResetContent();
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    // The rows themselves, for appending from another thread and for
    // what the rows' owner keeps in their records.
    std::shared_ptr<LineStore> GetLineStore() const;
    // Takes in rows appended from another thread so that the view shows them.
    void SyncRows();

    // Owner-drawn lists: draws one row; the request holds the painter.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT measureItem);

    // The drawing of a list that is not owner-drawn: the text on white, or
    // white on the highlight colour when selected.
    static void DrawPlainItem(ListBoxWidget* list, LPDRAWITEMSTRUCT drawItem);

private:
    ListBoxWidget* List() const;
};
