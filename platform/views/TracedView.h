// The traced listing's widget: fixed-height rows drawn only while in sight,
// each rendered by the row source as it is painted, in the listing's font
// and colours (black on white, the selected rows white on black). A click
// selects a row, Shift and a click or a drag extends the selection, the
// arrow, page, Home and End keys move it (with Shift, extend it); Enter or
// a double click activates the row; the mouse's back and forward buttons
// go back and forward; Ctrl+C copies the selected rows' text.
#pragma once

#include "TracedViewPort.h"

#include <QAbstractScrollArea>

#include <memory>
#include <string>

class TracedView : public QAbstractScrollArea {
public:
    explicit TracedView(QWidget* parent);

    // New rows: the caret, anchor and top row keep their numbers, clamped.
    void SetRows(std::shared_ptr<const RowSource> rows);
    const RowSource* Rows() const { return m_rows.get(); }
    int RowCount() const { return m_rows ? m_rows->Count() : 0; }
    int CurrentRow() const { return RowCount() ? m_caret : -1; }
    int AnchorRow() const { return RowCount() ? m_anchor : -1; }
    void GoToRow(int row);
    // Moves the caret to `row`; with `extend`, the anchor stays.
    void MoveCaret(int row, bool extend);
    int TopRow() const;
    void SetTopRow(int row);
    int RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int height);
    int PageRows() const;
    // The selected rows' text, each row ending in a line feed.
    std::string SelectedText() const;

    TracedViewEvents events;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int RowAt(int y) const;
    void UpdateScrollRange();
    void EnsureVisible(int row);

    std::shared_ptr<const RowSource> m_rows;
    int m_caret = 0;
    int m_anchor = 0;
    int m_rowHeight = 14;
    bool m_dragging = false;
};
