// The rows a listing view shows, as the window's code gives them: counted,
// each rendered to text when it comes into sight, with its kind and the
// image offset it stands for. Free of the toolkit.
#pragma once

#include <cstdint>
#include <string>

enum class RowKind : uint8_t {
    LABEL,
    COMMENT,
    INSTRUCTION,
    DATA,
    FILL,
    TEXT,
    TABLE_ENTRY,
    XREF,
    BLANK,
};

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int Count() const = 0;
    // The text of row `row` (0 <= row < Count()), without a line end.
    virtual std::string Text(int row) const = 0;
    virtual RowKind Kind(int row) const = 0;
    // The image offset of the row (of the byte a label or comment stands before).
    virtual uint32_t OffsetOf(int row) const = 0;
    // The image bytes the row shows (0 for a label, comment or blank row).
    virtual uint32_t LengthOf(int row) const = 0;
    // The first row of the offset, or of the item holding it; -1 when none.
    virtual int RowOf(uint32_t offset) const = 0;
};
