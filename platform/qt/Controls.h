// The control classes: thin objects over the controls a dialog creates from
// its template, bound to them by DDX_Control.
#pragma once

#include "CWnd.h"

#include <cstdint>
#include <memory>

class LineStore;
class ListBoxWidget;

class CButton : public CWnd {
public:
    int GetCheck() const; // 0 clear, 1 ticked
    void SetCheck(int check);
    // Sends the click to the button as the user's click would (BN_CLICKED).
    void Click();
};

class CEdit : public CWnd {
public:
    // At most `chars` characters can be typed or pasted (0: no limit).
    void SetLimitText(UINT chars);
    void LimitText(int chars = 0) { SetLimitText(UINT(chars)); }
    UINT GetLimitText() const;
    void SetReadOnly(BOOL readOnly = TRUE);
    void SetSel(int start, int end);
};

class CComboBox : public CWnd {
public:
    int AddString(const char* text); // appended at the end; the selection does not move
    int GetCount() const;
    int GetCurSel() const;    // -1 when nothing is selected
    int SetCurSel(int index); // -1 clears; gives CB_ERR for an index out of range
    void ResetContent();
    int GetLBText(int index, CString& text) const;
};

class CProgressCtrl : public CWnd {
public:
    int SetPos(int position); // gives the previous position
    int GetPos() const;
    void SetRange(short lower, short upper);
};

class CListBox : public CWnd {
public:
    // Appends a row (the list does not sort); gives its index.
    int AddString(const char* text);
    int AddString(const char* text, int length, uint32_t offset);
    int GetCount() const;                        // every row added so far, on any thread
    int GetText(int index, CString& text) const; // length, or LB_ERR
    int GetTextLen(int index) const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetCaretIndex() const;
    int GetTopIndex() const;
    int SetTopIndex(int index);
    void ResetContent();
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    // The number kept with a row (the file offset of a listing line).
    bool GetItemOffset(int index, uint32_t* offset) const;
    // The rows themselves, for appending from another thread.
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
