/*
 * Draws a scrolled window of text lines and turns mouse and key input into a selection or a scroll
 * position. Selection positions are a line and a byte offset into its raw text, while the screen
 * works in cells after tab expansion; the helpers at the top convert between the two. The scroll
 * bars hold the view's place: the vertical value is the top line, the horizontal one a pixel
 * offset. Changes to lines, selection or scroll position only request a repaint, and paintEvent
 * then reads the lines again and also measures how wide they are.
 */
#include "LineViewWidget.h"

#include "CWnd.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// The line with its tabs expanded to every TAB_COLUMNS-th column.
std::string Expand(const std::string& text) {
    std::string shown;
    shown.reserve(text.size() + 16);
    for (char c : text) {
        // A tab gives at least one space: after "ab" it adds 8 - 2 = 6, and at column 8 it adds a
        // full 8.
        if (c == '\t')
            shown.append(size_t(LineViewWidget::TAB_COLUMNS) -
                             shown.size() % size_t(LineViewWidget::TAB_COLUMNS),
                         ' ');
        else
            shown.push_back(c);
    }
    return shown;
}

// The shown column of character `index` of `text`.
int ColumnOf(const std::string& text, int index) {
    // Must follow the same tab rule as Expand, or the selection mark would drift from the drawn
    // text. An index past the end gives the whole line's width.
    int column = 0;
    for (int i = 0; i < index && i < int(text.size()); ++i)
        column = text[size_t(i)] == '\t'
                     ? (column / LineViewWidget::TAB_COLUMNS + 1) * LineViewWidget::TAB_COLUMNS
                     : column + 1;
    return column;
}

// The character of `text` nearest to the boundary at shown column `target`.
int IndexAtColumn(const std::string& text, double target) {
    int column = 0;
    for (int i = 0; i < int(text.size()); ++i) {
        const int next = text[size_t(i)] == '\t' ? (column / LineViewWidget::TAB_COLUMNS + 1) *
                                                       LineViewWidget::TAB_COLUMNS
                                                 : column + 1;
        // The middle of a character decides which side of it is nearer. In "a\tb" the tab spans
        // columns 1 to 8, so target 4 gives index 1 and target 5 gives index 2.
        if (target < (column + next) / 2.0)
            return i;
        column = next;
    }
    return int(text.size());
}

} // namespace

LineViewWidget::LineViewWidget(QWidget* parent) : QAbstractScrollArea(parent) {
    // Hit testing and the selection mark take every cell to be as wide as an "M", which needs a
    // fixed-pitch font.
    QFont fixed = font();
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    setFont(fixed);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    UpdateScrollRanges();
}

void LineViewWidget::SetLines(std::shared_ptr<const ViewLines> lines) {
    m_lines = std::move(lines);
    // The selection and the widest width belong to the old lines, so both are reset before the
    // scroll ranges are worked out again. A null source is allowed: it counts as zero lines.
    m_anchor = m_caret = Position{};
    m_widestColumns = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollRanges();
    viewport()->update();
}

int LineViewWidget::LineCount() const {
    return m_lines ? m_lines->Count() : 0;
}

std::string LineViewWidget::LineText(int index) const {
    std::string text;
    if (m_lines)
        m_lines->Read(index, index + 1,
                      [&](const char* t, int length) { text.assign(t, size_t(length)); });
    return text;
}

std::string LineViewWidget::ShownLine(int index) const {
    return Expand(LineText(index));
}

int LineViewWidget::LineHeight() const {
    // At least 1, because other methods divide by it.
    return std::max(1, fontMetrics().height());
}

int LineViewWidget::CellWidth() const {
    return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
}

int LineViewWidget::TopLine() const {
    return verticalScrollBar()->value();
}

int LineViewWidget::VisibleLines() const {
    return std::max(1, viewport()->height() / LineHeight());
}

void LineViewWidget::UpdateScrollRanges() {
    const int page = VisibleLines();
    QScrollBar* v = verticalScrollBar();
    v->setPageStep(page);
    v->setSingleStep(1);
    // The last top line is the one that puts the final line at the bottom: 100 lines with 20 in
    // view give 0 to 80. Text shorter than the view gives 0, so it can't scroll.
    v->setRange(0, std::max(0, LineCount() - page));
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setPageStep(width);
    h->setSingleStep(CellWidth());
    // In pixels, with one cell spare for the mark that paintEvent draws past a line's end: 100
    // columns of 8 pixels in a 600-pixel view give 808 - 600 = 208.
    h->setRange(0, std::max(0, (m_widestColumns + 1) * CellWidth() - width));
}

void LineViewWidget::SelectAll() {
    Select(Position{}, Position{LineCount(), 0});
}

void LineViewWidget::Select(Position anchor, Position caret) {
    const int count = LineCount();
    // A line at or past the count becomes the end of the text. A column is limited only from
    // below; one beyond its line's end is cut where it is used.
    auto limit = [count](Position p) {
        if (p.line >= count)
            return Position{count, 0};
        return Position{std::max(0, p.line), std::max(0, p.column)};
    };
    m_anchor = limit(anchor);
    m_caret = limit(caret);
    viewport()->update();
}

std::string LineViewWidget::TextBetween(Position from, Position to) const {
    std::string text;
    if (!m_lines || !(from < to))
        return text;
    // `to` may be the end of the text, a line number that has no line to read. The last real line
    // then still gets its line feed: lines "a" and "b" selected whole give "a\nb\n".
    const int last = std::min(to.line, LineCount() - 1);
    // Lines of listings are short: reserve as for 48 characters a line.
    text.reserve(size_t(std::max(0, last - from.line + 1)) * 48);
    constexpr int CHUNK = 65536;
    for (int first = from.line; first <= last; first += CHUNK) {
        // Counts the lines within a chunk, which relies on Read handing them over in order.
        int line = first;
        m_lines->Read(first, std::min(last + 1, first + CHUNK), [&](const char* t, int length) {
            int begin = line == from.line ? std::min(from.column, length) : 0;
            int end = line == to.line ? std::min(to.column, length) : length;
            if (end > begin)
                text.append(t + begin, size_t(end - begin));
            if (line < to.line)
                text.append("\n");
            ++line;
        });
    }
    return text;
}

void LineViewWidget::Copy() const {
    const std::string text = SelectedText();
    if (!text.empty())
        QApplication::clipboard()->setText(CWnd::ToQString(text.data(), int(text.size())));
}

LineViewWidget::Position LineViewWidget::PositionAt(QPoint point) const {
    const int count = LineCount();
    // Integer division would round a small negative y to 0, so any point above the view is taken
    // as the line before the top one.
    const int line = TopLine() + (point.y() < 0 ? -1 : point.y() / LineHeight());
    if (line >= count)
        return Position{count, 0};
    if (line < 0)
        return Position{0, 0};
    // Kept as a fraction, so that IndexAtColumn can tell which half of a character was hit.
    const double column = double(point.x() + horizontalScrollBar()->value()) / CellWidth();
    return Position{line, IndexAtColumn(LineText(line), column)};
}

void LineViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QRect area = viewport()->rect();
    const QPalette& pal = palette();
    painter.fillRect(area, pal.base());
    if (!m_lines)
        return;
    const int top = TopLine();
    const int height = LineHeight();
    const int cell = CellWidth();
    const int left = horizontalScrollBar()->value();
    const int ascent = fontMetrics().ascent();
    const Position start = SelectionStart();
    const Position end = SelectionEnd();
    // One line beyond those that fit, for the line cut off at the bottom: 100 pixels at 15 a line
    // draw 7 lines, not 6.
    const int last = std::min(LineCount(), top + area.height() / height + 1);
    int line = top;
    int widest = m_widestColumns;
    m_lines->Read(top, last, [&](const char* t, int length) {
        const std::string text(t, size_t(length));
        const std::string shown = Expand(text);
        widest = std::max(widest, int(shown.size()));
        const int y = (line - top) * height;
        const QString qtext = CWnd::ToQString(shown.data(), int(shown.size()));
        painter.setPen(pal.text().color());
        painter.drawText(-left, y + ascent, qtext);
        // The selected part of the line: from its start column to its end
        // column, and one cell more where the selection goes on past the line's end.
        if (start.line <= line && line <= end.line && start < end) {
            const int from = line == start.line ? ColumnOf(text, start.column) : 0;
            // A selected "abc" whose selection goes on is marked over columns 0 to 4. An end at
            // column 0 marks nothing on its line.
            const int to = line == end.line ? ColumnOf(text, end.column) : int(shown.size()) + 1;
            if (to > from) {
                const QRect marked(from * cell - left, y, (to - from) * cell, height);
                painter.fillRect(marked, pal.highlight());
                // The highlight has covered the text, so the whole line is drawn again at the same
                // place, clipped to the mark. Restoring drops the clip before the next line.
                painter.save();
                painter.setClipRect(marked);
                painter.setPen(pal.highlightedText().color());
                painter.drawText(-left, y + ascent, qtext);
                painter.restore();
            }
        }
        ++line;
    });
    // Only drawn lines are measured, so the horizontal range can grow as the user scrolls. The
    // width never shrinks until SetLines resets it, so repainting the same lines leaves the ranges
    // alone.
    if (widest != m_widestColumns) {
        m_widestColumns = widest;
        UpdateScrollRanges();
    }
}

void LineViewWidget::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const Position at = PositionAt(event->position().toPoint());
    // With Shift the old anchor stays and only the caret moves; otherwise both meet at the click,
    // which empties the selection.
    Select(event->modifiers() & Qt::ShiftModifier ? m_anchor : at, at);
}

void LineViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        Select(m_anchor, PositionAt(event->position().toPoint()));
}

void LineViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Position at = PositionAt(event->position().toPoint());
    // Ending at the start of the next line takes in the line end; for the last line that is the
    // end of the text.
    if (at.line < LineCount())
        Select(Position{at.line, 0}, Position{at.line + 1, 0});
}

void LineViewWidget::keyPressEvent(QKeyEvent* event) {
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const bool control = event->modifiers() & Qt::ControlModifier;
    // A key that returns here is consumed; one that breaks out is ignored below and so passes on
    // to the parent widget.
    switch (event->key()) {
    case Qt::Key_A:
        if (!control)
            break;
        SelectAll();
        return;
    case Qt::Key_C:
    case Qt::Key_Insert:
        if (!control)
            break;
        Copy();
        return;
    case Qt::Key_Up:
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Down:
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_PageUp:
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
        (control ? v : h)->setValue(0);
        return;
    case Qt::Key_End:
        // End without Ctrl does nothing, but is still consumed.
        if (control)
            v->setValue(v->maximum());
        return;
    case Qt::Key_Left:
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return; // taken here: Enter does not end the dialog
    default:
        break;
    }
    event->ignore();
}

void LineViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy\tCtrl+C"), [this] { Copy(); });
    copy->setEnabled(SelectionStart() < SelectionEnd());
    menu.addAction(QStringLiteral("Select &All\tCtrl+A"), [this] { SelectAll(); });
    menu.exec(event->globalPos());
}

void LineViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Both page steps and both ranges depend on the viewport's size.
    UpdateScrollRanges();
}

// The distances aren't needed, since paintEvent takes its place from the scroll bars and redraws
// the whole viewport.
void LineViewWidget::scrollContentsBy(int, int) {
    viewport()->update();
}
