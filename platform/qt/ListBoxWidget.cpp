/*
 * Keeps the selection, caret and scroll position of a list whose rows live in a separate store,
 * and draws the rows in sight. The store can change without the widget being told, so m_rows is a
 * snapshot that SyncRows renews before indexes are checked or moved. Mouse and navigation keys end
 * in MoveCaretTo, which reports a changed selection through notify, whereas SetCurSel changes it
 * silently. Key presses go through the owning CListBox when there is one, and owner-drawn rows are
 * painted by it.
 */
#include "ListBoxWidget.h"

#include "CDC.h"
#include "Controls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// Gives 0 for a key that has no counterpart here.
UINT AfxVirtualKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        break;
    }
    // Letters and digits have the same codes on both sides, namely their ASCII values.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return UINT(key);
    // The function keys are consecutive on both sides, so F5 becomes 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return UINT(0x70 + (key - Qt::Key_F1));
    return 0;
}

ListBoxWidget::ListBoxWidget(QWidget* parent, bool ownerDraw)
    : QAbstractScrollArea(parent), m_ownerDraw(ownerDraw) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    // paintEvent fills the whole viewport itself, so a background fill before it would be wasted.
    viewport()->setAutoFillBackground(false);
    m_itemHeight = std::max(1, fontMetrics().height());
    UpdateScrollRange();
}

// Null when the window found for this widget is not a CListBox; callers must check.
CListBox* ListBoxWidget::Owner() const {
    return dynamic_cast<CListBox*>(CWnd::FromHandlePermanent(const_cast<ListBoxWidget*>(this)));
}

// Counts whole rows, but at least one, so that paging and scrolling still move in a viewport lower
// than a row.
int ListBoxWidget::PageRows() const {
    return std::max(1, viewport()->height() / std::max(1, m_itemHeight));
}

void ListBoxWidget::UpdateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    int page = PageRows();
    // With 100 rows and a page of 20 the highest top row is 80, which leaves no blank space below
    // the last row.
    int maxTop = std::max(0, m_rows - page);
    bar->setPageStep(page);
    bar->setRange(0, maxTop);
    // The bar is always there; it is disabled while every row fits.
    bar->setEnabled(m_rows > page);
}

void ListBoxWidget::SyncRows() {
    int count = m_store->Count();
    if (count == m_rows)
        return;
    int oldRows = m_rows;
    m_rows = count;
    // After the list has shrunk, a selection past its end is dropped, while the caret moves to the
    // last row, or to 0 in an empty list.
    if (m_curSel >= m_rows)
        m_curSel = -1;
    if (m_caret >= m_rows)
        m_caret = std::max(0, m_rows - 1);
    UpdateScrollRange();
    // Read after the range is updated, since a smaller range may have moved the top row.
    int top = GetTopIndex();
    int lastVisible = top + PageRows(); // a cut-off row at the bottom counts
    // The smaller count is the first row that differs, and a repaint is needed only if it can be
    // in sight. With top 0 and a page of 20, growing from 500 to 600 rows repaints nothing, but
    // growing from 20 to 21 does.
    if (std::min(oldRows, count) <= lastVisible)
        viewport()->update();
}

int ListBoxWidget::AddString(const char* text, int length) {
    int index = m_store->Append(text, length);
    SyncRows();
    return index;
}

// The row count is set to 0 directly and the repaint is unconditional, so the old rows vanish even
// if the store has gained new ones since it was cleared.
void ListBoxWidget::ResetContent() {
    m_store->Clear();
    m_curSel = -1;
    m_caret = 0;
    m_rows = 0;
    verticalScrollBar()->setValue(0);
    UpdateScrollRange();
    viewport()->update();
}

int ListBoxWidget::SetCurSel(int index) {
    // Brings in rows appended since the last look, so that a new row can be selected at once.
    SyncRows();
    // An index out of range, such as -1, clears the selection and still returns LB_ERR. The caret
    // stays where it was.
    if (index < 0 || index >= m_rows) {
        if (m_curSel != -1) {
            m_curSel = -1;
            viewport()->update();
        }
        return LB_ERR;
    }
    m_curSel = index;
    m_caret = index;
    EnsureVisible(index);
    viewport()->update();
    return index;
}

int ListBoxWidget::GetTopIndex() const {
    return verticalScrollBar()->value();
}

int ListBoxWidget::SetTopIndex(int index) {
    SyncRows();
    // An empty list accepts any index that is not negative. With 100 rows and a page of 20, index
    // 95 also succeeds but shows row 80 at the top.
    if (index < 0 || (index >= m_rows && m_rows > 0))
        return LB_ERR;
    verticalScrollBar()->setValue(index); // limited to the scroll range
    return 0;
}

void ListBoxWidget::SetItemHeight(int height) {
    m_itemHeight = std::max(1, height);
    UpdateScrollRange();
    viewport()->update();
}

// Scrolls no further than needed. With top 10 and a page of 20, rows 10 to 29 change nothing, row
// 5 becomes the top, and row 30 gives top 11, which puts it last.
void ListBoxWidget::EnsureVisible(int index) {
    int top = GetTopIndex();
    int page = PageRows();
    if (index < top)
        verticalScrollBar()->setValue(index);
    else if (index >= top + page)
        verticalScrollBar()->setValue(index - page + 1);
}

// The result can lie past the last row, so callers check it against m_rows.
int ListBoxWidget::RowAt(int y) const {
    return GetTopIndex() + y / std::max(1, m_itemHeight);
}

void ListBoxWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QRect area = viewport()->rect();
    painter.fillRect(area, Qt::white);
    CListBox* owner = Owner();
    const int top = GetTopIndex();
    const bool focused = hasFocus();
    // One structure serves all rows: the fields set here stay the same, while the item number,
    // state and rectangle are set for each row.
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = UINT(property(AFX_CTRLID_PROPERTY).toInt());
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = this;
    dis.hDC = &painter;
    if (m_rows == 0) {
        // An empty list that has the focus is asked to draw "no item".
        if (focused && m_ownerDraw && owner) {
            dis.itemID = UINT(-1);
            dis.itemState = ODS_FOCUS;
            dis.rcItem = RECT{0, 0, area.width(), m_itemHeight};
            // Saving and restoring keeps whatever pen, font or clip DrawItem sets from lasting
            // beyond the call.
            painter.save();
            owner->DrawItem(&dis);
            painter.restore();
        }
        return;
    }
    for (int i = top; i < m_rows; ++i) {
        int y = (i - top) * m_itemHeight;
        // Stops at the first row that starts below the viewport, so a row cut off at the bottom is
        // still drawn.
        if (y >= area.height())
            break;
        dis.itemID = UINT(i);
        // A row can be both selected and focused; the focus mark shows only while the list itself
        // has the focus.
        dis.itemState =
            (i == m_curSel ? ODS_SELECTED : 0) | (focused && i == m_caret ? ODS_FOCUS : 0);
        dis.rcItem = RECT{0, y, area.width(), y + m_itemHeight};
        painter.save();
        if (m_ownerDraw) {
            if (owner)
                owner->DrawItem(&dis);
        } else {
            CListBox::DrawPlainItem(this, &dis);
        }
        painter.restore();
    }
}

void ListBoxWidget::MoveCaretTo(int index) {
    // Also guards the clamp below, whose upper limit would be -1 for an empty list.
    if (m_rows == 0)
        return;
    // Lets callers pass a plain sum: Up on row 0 asks for -1 and stays on row 0.
    index = std::clamp(index, 0, m_rows - 1);
    bool changed = index != m_curSel;
    m_caret = index;
    m_curSel = index;
    EnsureVisible(index);
    viewport()->update();
    // Comes last, so that the handler finds the new selection in place. A key that leaves the
    // selection where it was reports nothing.
    if (changed && notify)
        notify(LBN_SELCHANGE);
}

void ListBoxWidget::SelectRowAt(const QMouseEvent* event) {
    SyncRows();
    int row = RowAt(int(event->position().y()));
    // A press below the last row leaves the selection alone.
    if (row >= 0 && row < m_rows)
        MoveCaretTo(row);
}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        SelectRowAt(event);
}

void ListBoxWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Selecting comes first, so a row that was hit is already current when LBN_DBLCLK is handled,
    // and LBN_SELCHANGE precedes it if the selection changed.
    SelectRowAt(event);
    if (notify)
        notify(LBN_DBLCLK);
}

void ListBoxWidget::NavigationKey(int key) {
    SyncRows();
    if (m_rows == 0)
        return;
    // Without a selection the caret's row is not used as a start: arrow and page keys then go to
    // row 0.
    int from = m_curSel >= 0 ? m_caret : -1;
    // One row less than a page, so that a row stays in sight as context: a page of 20 moves by 19.
    int page = std::max(1, PageRows() - 1);
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        MoveCaretTo(from < 0 ? 0 : from - 1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        MoveCaretTo(from < 0 ? 0 : from + 1);
        break;
    case Qt::Key_PageUp:
        MoveCaretTo(from < 0 ? 0 : from - page);
        break;
    case Qt::Key_PageDown:
        MoveCaretTo(from < 0 ? 0 : from + page);
        break;
    case Qt::Key_Home:
        MoveCaretTo(0);
        break;
    case Qt::Key_End:
        MoveCaretTo(m_rows - 1);
        break;
    default:
        break;
    }
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool navigation = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
                            key == Qt::Key_Right || key == Qt::Key_PageUp ||
                            key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The list takes its own keys and Enter, so that Enter never reaches the
    // dialog's buttons from here.
    if (navigation || enter)
        event->accept();
    else
        event->ignore();
    // The list's own reaction is packed up and handed over with the message instead of being
    // carried out here; without an owner it runs directly. It captures the key by value and does
    // nothing for keys other than navigation.
    std::function<void()> standard = [this, key, navigation] {
        if (navigation)
            NavigationKey(key);
    };
    if (CListBox* owner = Owner())
        owner->DispatchWindowMessage(WM_KEYDOWN, AfxVirtualKey(key), 0, std::move(standard));
    else
        standard();
}

void ListBoxWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus mark on the caret's row depends on hasFocus, so gaining or losing the focus needs
    // a repaint.
    viewport()->update();
}

void ListBoxWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ListBoxWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes the page, and with it the highest top row and whether the bar is
    // enabled.
    UpdateScrollRange();
}

void ListBoxWidget::scrollContentsBy(int, int) {
    // Rows are drawn again from the new top index, not shifted on the screen.
    viewport()->update();
}
