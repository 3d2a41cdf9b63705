/*
 * Presents a session's trace rows as view rows of exactly one line each. The constructor takes
 * over the row records of the previous object or builds new ones, then renders each comment once
 * to count its lines and notes the rows that do not take one line. Text, Kind, OffsetOf and
 * LengthOf turn a view row into a trace row through TraceRowOf, and RowOf goes the other way
 * through ViewRowOf. Nothing changes after construction, so a changed session needs a new object.
 */
#include "TracedRows.h"

#include "Session.h"
#include "TraceRows.h"

#include <algorithm>

namespace {

// The session's rows, one view row per line: a comment of several lines
// takes as many view rows, a segment row (no line in text) none. The few
// rows whose line count is not one are kept in a table, so that a view row
// is found from a trace row (and back) by a binary search.
class SessionRows final : public RowSource {
public:
    // The rows of `previous` are kept when they are still those of the
    // session (a rename or comment that changed no row's place).
    SessionRows(const Session& session, unsigned notation, const SessionRows* previous)
        : m_input(session.WriteInput(TraceSpan{0, int64_t(session.ImageSize())}, notation)),
          m_shape(ShapeOf(session, notation)),
          m_rows(previous && previous->m_session == &session && previous->m_shape == m_shape
                     ? previous->m_rows
                     : std::make_shared<const TraceRows>(BuildTraceRows(m_input))),
          m_renderer(std::make_unique<TraceRowRenderer>(m_input, *m_rows, TraceRowStyle::TEXT)),
          m_session(&session) {
        // View rows gained over trace rows so far; segments lower it. For a segment, a three-line
        // comment and an instruction, the table gets {0, 0, 0} and {1, 0, 3}, `extra` goes to -1
        // and then 1, and the count is 3 + 1 = 4.
        int64_t extra = 0;
        const TraceRows& rows = *m_rows;
        for (size_t t = 0; t < rows.Size(); ++t) {
            const TraceRow& row = rows[t];
            int lines = 1;
            if (row.kind == TraceRowKind::SEGMENT)
                lines = 0;
            else if (row.kind == TraceRowKind::COMMENT) {
                const std::string text = m_renderer->Render(t);
                // Counts the line ends in the rendered text, the same ones Text cuts at, so the
                // two must agree on what a line is.
                lines = int(std::count(text.begin(), text.end(), '\n'));
            }
            if (lines == 1)
                continue;
            // Added in rising trace row order, with `viewStart` never falling, which both binary
            // searches rely on.
            m_odd.push_back(Odd{uint32_t(t), int64_t(t) + extra, lines});
            extra += lines - 1;
        }
        m_count = int(int64_t(rows.Size()) + extra);
    }

    int Count() const override { return m_count; }
    std::string Text(int row) const override {
        int line = 0;
        const size_t t = TraceRowOf(row, &line);
        std::string text = m_renderer->Render(t);
        size_t start = 0;
        // Skips one line end for each line of the comment above the wanted one.
        for (int k = 0; k < line; ++k)
            start = text.find('\n', start) + 1;
        const size_t end = text.find('\n', start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    RowKind Kind(int row) const override {
        int line = 0;
        switch ((*m_rows)[TraceRowOf(row, &line)].kind) {
        case TraceRowKind::LABEL:
            return RowKind::LABEL;
        case TraceRowKind::COMMENT:
            return RowKind::COMMENT;
        case TraceRowKind::XREF:
            return RowKind::XREF;
        case TraceRowKind::INSTRUCTION:
            return RowKind::INSTRUCTION;
        case TraceRowKind::DATA:
            return RowKind::DATA;
        case TraceRowKind::FILL:
            return RowKind::FILL;
        case TraceRowKind::TEXT:
            return RowKind::TEXT;
        case TraceRowKind::TABLE_ENTRY:
            return RowKind::TABLE_ENTRY;
        // Trace rows of other kinds show as blank. A segment does not come here, since no view row
        // leads to it.
        default:
            return RowKind::BLANK;
        }
    }
    uint32_t OffsetOf(int row) const override {
        int line = 0;
        // A row with a negative offset reports 0, as the result is unsigned.
        return uint32_t(std::max<int32_t>(0, (*m_rows)[TraceRowOf(row, &line)].offset));
    }
    uint32_t LengthOf(int row) const override {
        int line = 0;
        return (*m_rows)[TraceRowOf(row, &line)].length;
    }
    int RowOf(uint32_t offset) const override {
        const size_t t = m_rows->FirstRowOf(int64_t(offset));
        // A first row at or past the end means that no row was found for the offset.
        if (t >= m_rows->Size())
            return -1;
        return ViewRowOf(t);
    }

private:
    // What decides the rows beside the trace: the notation, the labels'
    // offsets and shapes, the comments' offsets.
    struct Shape {
        uint64_t traceCount = 0;
        unsigned notation = 0;
        // The cast comes before the shift so that a 32-bit offset keeps its top bits. A shape has
        // to fit in 8 bits or it would run into the offset.
        std::vector<uint64_t> labels; // offset << 8 | shape
        std::vector<uint32_t> comments;
        bool operator==(const Shape&) const = default;
    };
    static Shape ShapeOf(const Session& session, unsigned notation) {
        Shape shape;
        shape.traceCount = session.TraceCount();
        shape.notation = notation;
        shape.labels.reserve(session.Labels().All().size());
        for (const TraceLabel& label : session.Labels().All())
            shape.labels.push_back(uint64_t(label.offset) << 8 |
                                   TraceLabelShape(label, session.Result()));
        shape.comments.reserve(session.Comments().size());
        // Text and line counts are left out: a comment is one trace row however long it is, and
        // each new object counts the lines again.
        for (const ProjectComment& comment : session.Comments())
            shape.comments.push_back(comment.offset);
        return shape;
    }

    struct Odd {
        uint32_t traceRow;
        int64_t viewStart;
        int lines;
    };

    size_t TraceRowOf(int row, int* line) const {
        *line = 0;
        // Finds the last table entry starting at or before `row`. Where a segment and a comment
        // share a start, that is the comment, so the segment is passed over.
        auto after = std::upper_bound(m_odd.begin(), m_odd.end(), int64_t(row),
                                      [](int64_t v, const Odd& o) { return v < o.viewStart; });
        // Before the first table entry, view rows and trace rows have the same numbers.
        if (after == m_odd.begin())
            return size_t(row);
        const Odd& o = *(after - 1);
        if (row < o.viewStart + o.lines) {
            *line = int(row - o.viewStart);
            return o.traceRow;
        }
        // Past the entry, rows run one to one again. After the comment {1, 0, 3}, view row 3 gives
        // 1 + 1 + (3 - 3) = trace row 2.
        return size_t(int64_t(o.traceRow) + 1 + (row - (o.viewStart + o.lines)));
    }
    int ViewRowOf(size_t t) const {
        auto after = std::upper_bound(m_odd.begin(), m_odd.end(), uint32_t(t),
                                      [](uint32_t v, const Odd& o) { return v < o.traceRow; });
        if (after == m_odd.begin())
            return int(t);
        const Odd& o = *(after - 1);
        // A comment gives its first line; a segment, having none, gives the place of the row after
        // it.
        if (o.traceRow == t)
            return int(o.viewStart);
        return int(o.viewStart + o.lines + int64_t(t - o.traceRow - 1));
    }

    // Members are initialized in this order: the row records need the input and the shape, and the
    // renderer needs the input and the records.
    TraceWriteInput m_input;
    Shape m_shape;
    // Shared and const, so the records outlive the object that built them and no holder can change
    // them for another.
    std::shared_ptr<const TraceRows> m_rows;
    std::unique_ptr<TraceRowRenderer> m_renderer; // renders in the text style: no state
    // Only compared, to tell whether `previous` came from the same session.
    const Session* m_session;
    std::vector<Odd> m_odd;
    int m_count = 0;
};

} // namespace

std::shared_ptr<const RowSource> MakeSessionRows(const Session& session, unsigned notation,
                                                 const RowSource* previous) {
    // The cast gives null for a null `previous` or another kind of row source, and the rows are
    // then built afresh.
    return std::make_shared<SessionRows>(session, notation,
                                         dynamic_cast<const SessionRows*>(previous));
}
