/*
 * Paints the rows of a RowSource in a scroll area whose scroll bar counts in rows, its value being
 * the top row, and turns keys and mouse into moves of a caret and an anchor. The selection is the
 * rows from one to the other, both included. Clicks, drags and keys move through MoveCaret, which
 * clamps, scrolls and repaints, so callers may pass rows out of range. The scroll range depends on
 * row count, row height and viewport height, so a change to one of them has to be followed by
 * UpdateScrollRange. Activation, back and forward leave through the callbacks in `events`, which
 * may be null.
 */
#include "TracedView.h"

#include "TextMetrics.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// The column the widths ("M:1 X:0") of an instruction row stand at, so
// that they line up whatever the operand's length.
constexpr size_t WIDTHS_COLUMN = 40;

// Tabs expanded to every eighth column, as the listing draws them; the tab
// in front of an instruction's widths to WIDTHS_COLUMN where it is short of it.
QString Expanded(const std::string& text) {
    std::string shown;
    shown.reserve(text.size() + 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\t') {
            shown.push_back(c);
            continue;
        }
        // The next multiple of eight, at least one space on: column 5 goes to 8, column 8 to 16.
        size_t to = shown.size() + 8 - shown.size() % 8;
        // With 12 columns filled, the stop at 16 is raised to 40; with 43 filled, the stop at 48
        // stands. A tab at the very end compares with an empty rest, which does not match.
        if (text.compare(i + 1, 2, "M:") == 0)
            to = std::max(to, WIDTHS_COLUMN);
        shown.append(to - shown.size(), ' ');
    }
    // Latin-1 makes one character of each byte, so the columns counted above are the characters
    // drawn.
    return QString::fromLatin1(shown.data(), qsizetype(shown.size()));
}

// The colour of a row's text on white: names and notes stand apart from
// the instructions, as the eye looks for them.
QColor KindColor(RowKind kind) {
    switch (kind) {
    case RowKind::LABEL:
        return QColor(0, 0, 160);
    case RowKind::COMMENT:
    case RowKind::XREF:
        return QColor(0, 110, 0);
    case RowKind::DATA:
    case RowKind::FILL:
    case RowKind::TEXT:
    case RowKind::TABLE_ENTRY:
        return QColor(110, 60, 0);
    // Instructions and blank rows.
    default:
        return Qt::black;
    }
}

} // namespace

TracedView::TracedView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    UpdateScrollRange();
}

void TracedView::SetRows(std::shared_ptr<const RowSource> rows) {
    // Read before the range changes, since the bar cuts its value down when its maximum shrinks.
    const int top = TopRow();
    m_rows = std::move(rows);
    // Without rows this is 0, so caret and anchor rest at 0 and CurrentRow reports the -1.
    const int last = std::max(0, RowCount() - 1);
    m_caret = std::clamp(m_caret, 0, last);
    m_anchor = std::clamp(m_anchor, 0, last);
    UpdateScrollRange();
    // The bar clamps the value: with 50 rows, 20 to a page, an old top row of 45 becomes 30.
    verticalScrollBar()->setValue(top);
    viewport()->update();
}

void TracedView::SetRowHeight(int height) {
    // At least 1, because PageRows and RowAt divide by it.
    m_rowHeight = std::max(1, height);
    UpdateScrollRange();
    viewport()->update();
}

int TracedView::PageRows() const {
    // Whole rows only: 100 pixels at 14 each give 7. The minimum of 1 keeps the page keys moving
    // in a very low window.
    return std::max(1, viewport()->height() / m_rowHeight);
}

int TracedView::TopRow() const {
    return verticalScrollBar()->value();
}

void TracedView::SetTopRow(int row) {
    // The bar clamps the row, and a changed value repaints the viewport through the scroll area.
    verticalScrollBar()->setValue(row);
}

void TracedView::UpdateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    // The maximum is the top row of the last full page: 100 rows at 20 a page give 80, and 0 when
    // everything fits.
    bar->setRange(0, std::max(0, RowCount() - PageRows()));
    bar->setPageStep(PageRows());
    bar->setSingleStep(1);
}

// Scrolls as little as possible: with top row 10 and 20 rows a page, row 30 makes the top 11 and
// row 9 makes it 9.
void TracedView::EnsureVisible(int row) {
    const int top = TopRow();
    if (row < top)
        SetTopRow(row);
    else if (row >= top + PageRows())
        SetTopRow(row - PageRows() + 1);
}

void TracedView::GoToRow(int row) {
    if (RowCount() == 0)
        return;
    row = std::clamp(row, 0, RowCount() - 1);
    m_caret = m_anchor = row;
    const int top = TopRow();
    // A row already in sight does not scroll. Otherwise up to four rows stay above it, fewer on a
    // small page: row 100 at 20 a page gives top row 96, at 8 a page 98.
    if (row < top || row >= top + PageRows())
        SetTopRow(std::max(0, row - std::min(4, PageRows() / 4)));
    viewport()->update();
}

void TracedView::MoveCaret(int row, bool extend) {
    if (RowCount() == 0)
        return;
    m_caret = std::clamp(row, 0, RowCount() - 1);
    if (!extend)
        m_anchor = m_caret;
    EnsureVisible(m_caret);
    viewport()->update();
}

std::string TracedView::SelectedText() const {
    std::string text;
    if (RowCount() == 0)
        return text;
    // The anchor may lie above or below the caret.
    for (int row = std::min(m_anchor, m_caret); row <= std::max(m_anchor, m_caret); ++row) {
        text += m_rows->Text(row);
        text += '\n';
    }
    return text;
}

// The result can lie past the last row, so callers compare it with RowCount or leave the clamping
// to MoveCaret. A `y` above the view counts as its first row.
int TracedView::RowAt(int y) const {
    return TopRow() + std::max(0, y) / m_rowHeight;
}

void TracedView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QRect area = viewport()->rect();
    painter.fillRect(area, Qt::white);
    const int count = RowCount();
    const int first = std::min(m_anchor, m_caret);
    const int last = std::max(m_anchor, m_caret);
    const int ascent = AfxGetTextMetrics(font()).ascent;
    // Starts at the top row and runs on while any part of a row is in sight, so a cut-off row at
    // the bottom is drawn too and rows out of sight are not rendered.
    for (int row = TopRow(), y = 0; row < count && y < area.height(); ++row, y += m_rowHeight) {
        const bool selected = row >= first && row <= last;
        const QRect rect(0, y, area.width(), m_rowHeight);
        if (selected)
            painter.fillRect(rect, Qt::black);
        painter.setPen(selected ? QColor(Qt::white) : KindColor(m_rows->Kind(row)));
        // drawText takes the baseline, hence the ascent added to the row's upper edge.
        painter.drawText(2, y + ascent, Expanded(m_rows->Text(row)));
        if (row == m_caret && hasFocus() && !selected)
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void TracedView::mousePressEvent(QMouseEvent* event) {
    // The side buttons come before the test for rows, so they work in an empty view too.
    if (event->button() == Qt::BackButton) {
        if (events.back)
            events.back();
        return;
    }
    if (event->button() == Qt::ForwardButton) {
        if (events.forward)
            events.forward();
        return;
    }
    if (event->button() != Qt::LeftButton || RowCount() == 0)
        return;
    const int row = RowAt(int(event->position().y()));
    // A click below the last row changes nothing.
    if (row >= RowCount())
        return;
    MoveCaret(row, event->modifiers() & Qt::ShiftModifier);
    m_dragging = true;
}

void TracedView::mouseMoveEvent(QMouseEvent* event) {
    // The button state is tested as well as the flag, because no release handler clears the flag.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    MoveCaret(RowAt(int(event->position().y())), true);
}

void TracedView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || RowCount() == 0)
        return;
    const int row = RowAt(int(event->position().y()));
    if (row >= RowCount())
        return;
    MoveCaret(row, false);
    // The first press of the double click set the flag; cleared, so that moving with the button
    // still down does not extend the selection.
    m_dragging = false;
    if (events.activate)
        events.activate(row);
}

void TracedView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // The keypad flag is left out, so the keypad's Enter and arrows count as unmodified keys.
    const int plain = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(QString::fromLatin1(SelectedText().c_str()));
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && RowCount()) {
        m_anchor = 0;
        // Extending to the last row keeps the anchor just set at 0; the view scrolls to the end.
        MoveCaret(RowCount() - 1, true);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain == 0 && !shift) {
        if (events.activate && RowCount())
            events.activate(m_caret);
        return;
    }
    // Keys with Ctrl, Alt and the like go to the base class, except Ctrl+Home and Ctrl+End, which
    // act below as Home and End do.
    if (plain != 0 && !(ctrl && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End))) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        MoveCaret(m_caret - 1, shift);
        break;
    case Qt::Key_Down:
        MoveCaret(m_caret + 1, shift);
        break;
    case Qt::Key_PageUp:
        MoveCaret(m_caret - PageRows(), shift);
        break;
    case Qt::Key_PageDown:
        MoveCaret(m_caret + PageRows(), shift);
        break;
    case Qt::Key_Home:
        MoveCaret(0, shift);
        break;
    case Qt::Key_End:
        MoveCaret(RowCount() - 1, shift);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TracedView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes how many rows make a page.
    UpdateScrollRange();
}

void TracedView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TracedView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
    m_dragging = false;
}
