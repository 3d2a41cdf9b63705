#include "TracedRows.h"

#include "Notation.h"
#include "Session.h"

#include <algorithm>
#include <vector>

namespace {

// The session's rows, one per line, in file order: the lines of a
// comment, a label, then the instruction or data run at each offset. A row
// keeps its offset, length, kind and line, and is written when it is read.
class SessionRows final : public RowSource {
public:
    SessionRows(const Session& session, unsigned notation)
        : m_session(session), m_input(session.WriteInput({0, 0}, notation)) {
        const TraceResult& trace = session.Result();
        const uint32_t size = std::min<uint32_t>(session.ImageSize(), uint32_t(trace.bytes.size()));
        const std::vector<TraceLabel>& labels = session.Labels().All();
        const std::vector<ProjectComment>& comments = session.Comments();
        size_t nextLabel = 0, nextComment = 0;
        m_rows.reserve(trace.instructions + size / 16 + labels.size() + 16);
        uint32_t o = 0;
        while (o < size) {
            while (nextComment < comments.size() && comments[nextComment].offset < o)
                ++nextComment;
            while (nextLabel < labels.size() && labels[nextLabel].offset < o)
                ++nextLabel;
            if (nextComment < comments.size() && comments[nextComment].offset == o) {
                const std::string& text = comments[nextComment].text;
                const uint16_t lines = uint16_t(1 + std::count(text.begin(), text.end(), '\n'));
                for (uint16_t k = 0; k < lines; ++k)
                    m_rows.push_back(Row{o, 0, uint8_t(RowKind::COMMENT), k});
            }
            if (nextLabel < labels.size() && labels[nextLabel].offset == o)
                m_rows.push_back(Row{o, 0, uint8_t(RowKind::LABEL), 0});
            uint32_t length = 1;
            if (trace.Kind(o) == TRACE_OPCODE) {
                while (o + length < size && trace.Kind(o + length) == TRACE_OPERAND)
                    ++length;
                m_rows.push_back(Row{o, length, uint8_t(RowKind::INSTRUCTION), 0});
            } else {
                // Data up to 16 bytes, ending before code, a label or a comment.
                const uint32_t stop = std::min({size, o + 16, NextAbove(labels, nextLabel, o),
                                                NextCommentAbove(comments, nextComment, o)});
                while (o + length < stop && trace.Kind(o + length) == TRACE_DATA)
                    ++length;
                m_rows.push_back(Row{o, length, uint8_t(RowKind::DATA), 0});
            }
            o += length;
        }
    }

    int Count() const override { return int(m_rows.size()); }
    RowKind Kind(int row) const override { return RowKind(m_rows[size_t(row)].kind); }
    uint32_t OffsetOf(int row) const override { return m_rows[size_t(row)].offset; }
    uint32_t LengthOf(int row) const override { return m_rows[size_t(row)].length; }
    int RowOf(uint32_t offset) const override {
        // The last content row starting at or before the offset, then back
        // over the rows that introduce it.
        auto it = std::upper_bound(m_rows.begin(), m_rows.end(), offset,
                                   [](uint32_t o, const Row& r) { return o < r.offset; });
        if (it == m_rows.begin())
            return -1;
        const uint32_t at = (it - 1)->offset;
        auto first = std::lower_bound(m_rows.begin(), m_rows.end(), at,
                                      [](const Row& r, uint32_t o) { return r.offset < o; });
        return int(first - m_rows.begin());
    }
    std::string Text(int row) const override {
        const Row& r = m_rows[size_t(row)];
        switch (RowKind(r.kind)) {
        case RowKind::LABEL: {
            const std::string* name = m_session.LabelAt(r.offset);
            return (name ? *name : std::string()) + ":";
        }
        case RowKind::COMMENT: {
            const std::string* text = m_session.CommentAt(r.offset);
            if (!text)
                return ";";
            size_t start = 0;
            for (uint16_t k = 0; k < r.line; ++k)
                start = text->find('\n', start) + 1;
            const size_t end = text->find('\n', start);
            return "; " + text->substr(start, end == std::string::npos ? end : end - start);
        }
        case RowKind::INSTRUCTION: {
            const TraceResult& trace = m_session.Result();
            DecodedInstruction insn;
            char line[LISTING_LINE_BUFFER];
            if (!Decode(*m_input.tables, m_input.rom, r.offset, trace.M(r.offset),
                        trace.X(r.offset), &insn))
                return std::string();
            std::string text(
                line, size_t(WriteListingLine(*m_input.tables, insn, m_input.notation, line)));
            if (trace.bytes[r.offset] & TRACE_WIDTH_GUESS)
                text += " ?";
            return text;
        }
        default: {
            char at[8] = {};
            WriteLineOffset(at, r.offset, m_input.notation);
            std::string text(at, 7);
            text += ": .byte ";
            const uint8_t* image = m_input.rom.buffer + m_input.rom.base;
            for (uint32_t k = 0; k < r.length; ++k) {
                char hex[3] = {};
                WriteHex2(hex, image[r.offset + k]);
                text += (k ? ",$" : "$");
                text.append(hex, 2);
            }
            return text;
        }
        }
    }

private:
    struct Row {
        uint32_t offset;
        uint32_t length;
        uint8_t kind;
        uint16_t line; // of a comment
    };
    static uint32_t NextAbove(const std::vector<TraceLabel>& labels, size_t from, uint32_t o) {
        for (size_t k = from; k < labels.size(); ++k)
            if (labels[k].offset > o)
                return labels[k].offset;
        return UINT32_MAX;
    }
    static uint32_t NextCommentAbove(const std::vector<ProjectComment>& comments, size_t from,
                                     uint32_t o) {
        for (size_t k = from; k < comments.size(); ++k)
            if (comments[k].offset > o)
                return comments[k].offset;
        return UINT32_MAX;
    }

    const Session& m_session;
    TraceWriteInput m_input;
    std::vector<Row> m_rows;
};

} // namespace

std::shared_ptr<const RowSource> MakeSessionRows(const Session& session, unsigned notation) {
    return std::make_shared<SessionRows>(session, notation);
}
