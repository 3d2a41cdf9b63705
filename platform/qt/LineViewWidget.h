// A read-only view of text lines that draws only the lines in sight: it
// holds none of the text, and asks its source for the lines it paints and
// for those it copies. Tabs are expanded to every eighth column of the
// (fixed-pitch) font. The mouse selects text (a press and a drag, Shift and
// a press to extend, a double click a whole line), Ctrl+A selects all, and
// Ctrl+C or Ctrl+Insert copies the selection: the lines' text with each
// line end as carriage return and line feed, built when it is copied. The
// context menu offers the same two.
#pragma once

#include <QAbstractScrollArea>

#include <functional>
#include <memory>
#include <string>

// The lines a view shows, each without its line end.
class ViewLines {
public:
    virtual ~ViewLines() = default;
    virtual int Count() const = 0;
    // Calls take(text, length) with lines first to last - 1, in order.
    virtual void Read(int first, int last,
                      const std::function<void(const char* text, int length)>& take) const = 0;
};

class LineViewWidget : public QAbstractScrollArea {
public:
    // A place in the text: before character `column` of line `line`; the
    // end of the text is line Count(), column 0.
    struct Position {
        int line = 0;
        int column = 0;
        auto operator<=>(const Position&) const = default;
    };
    static constexpr int TAB_COLUMNS = 8;

    explicit LineViewWidget(QWidget* parent);

    void SetLines(std::shared_ptr<const ViewLines> lines);
    int LineCount() const;
    // Line `index` as it is shown, its tabs expanded.
    std::string ShownLine(int index) const;

    void SelectAll();
    void Select(Position anchor, Position caret);
    Position SelectionStart() const { return std::min(m_anchor, m_caret); }
    Position SelectionEnd() const { return std::max(m_anchor, m_caret); }
    // The text from `from` to `to`, each line ended by a line feed alone, as
    // the listing's text files end their lines.
    std::string TextBetween(Position from, Position to) const;
    std::string SelectedText() const { return TextBetween(SelectionStart(), SelectionEnd()); }
    // Puts the selected text on the clipboard (nothing when the selection is empty).
    void Copy() const;

    int TopLine() const;
    int VisibleLines() const; // lines that fit wholly

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    std::string LineText(int index) const;
    Position PositionAt(QPoint point) const;
    void UpdateScrollRanges();
    int LineHeight() const;
    int CellWidth() const;

    std::shared_ptr<const ViewLines> m_lines;
    Position m_anchor;
    Position m_caret;
    int m_widestColumns = 0; // of the lines drawn so far
};
