// The list box control: fixed-height rows over a LineStore, drawn row by row
// (by the bound CListBox's DrawItem when owner-drawn), single selection,
// keyboard and mouse selection, an always-present vertical scroll bar.
#pragma once

#include "AfxTypes.h"
#include "LineStore.h"

#include <QAbstractScrollArea>

#include <functional>
#include <memory>

class CListBox;

class ListBoxWidget : public QAbstractScrollArea {
public:
    ListBoxWidget(QWidget* parent, bool ownerDraw);

    const std::shared_ptr<LineStore>& Store() const { return m_store; }
    int GetCount() const { return m_store->Count(); }
    // Takes in rows that were appended to the store since the last call
    // (by any thread): scroll range, and a repaint when they are in view.
    void SyncRows();
    int ShownRows() const { return m_rows; }

    int AddString(const char* text, int length);
    void ResetContent();
    int GetCurSel() const { return m_curSel; }
    int SetCurSel(int index);
    int GetTopIndex() const;
    int SetTopIndex(int index);
    int GetItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);
    // Rows that fit wholly in the view.
    int PageRows() const;

    // Called with LBN_SELCHANGE and LBN_DBLCLK.
    std::function<void(UINT code)> notify;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    CListBox* Owner() const;
    void UpdateScrollRange();
    void EnsureVisible(int index);
    void MoveCaretTo(int index);
    // The clicked row becomes the selection; a click below the last row changes nothing.
    void SelectRowAt(const QMouseEvent* event);
    void NavigationKey(int key);
    int RowAt(int y) const;

    std::shared_ptr<LineStore> m_store = std::make_shared<LineStore>();
    bool m_ownerDraw;
    int m_rows = 0;
    int m_itemHeight = 16;
    int m_curSel = -1;
    int m_caret = 0;
};

// The toolkit's key code as a virtual key code (0 when it has none).
UINT AfxVirtualKey(int qtKey);
