// The listing's rows as the run makes them: a row keeps what makes its line
// (the instruction's offset and bytes, the plan or the flags it was read
// under, the notation it was written in) in a 16-byte code, and its text is
// written from the code whenever the row is read: painted, patched or
// exported. The text is exactly the line the run would have written then.
// The separator line is an empty text row.
#pragma once

#include "Decoder.h"
#include "LinePlan.h"
#include "LineStore.h"

#include <cstdint>
#include <cstring>

class ListingRenderer final : public LineRenderer {
public:
    // The tables of g_formatFiles as they stand now, and the plans made from
    // them: the rows of one run keep their text after the tables change.
    ListingRenderer();

    const DecoderTables& Tables() const { return m_tables; }
    const LinePlans& Plans() const { return m_plans; }
    // The listing line of a decoded instruction in `notation`, as a run
    // writes it (LinePlans::WriteLine). `out` has room for TEXT_ROOM bytes.
    [[gnu::always_inline]] int WriteLine(const DecodedInstruction& insn, unsigned notation,
                                         char* out) const {
        return m_plans.WriteLine(m_tables, insn, notation, out);
    }
    // The same, giving the length of a part of it (LinePlans::WriteLine).
    [[gnu::always_inline]] int WriteLine(const DecodedInstruction& insn, unsigned notation,
                                         char* out, LinePlans::Part part) const {
        return m_plans.WriteLine(m_tables, insn, notation, out, part);
    }

    // The row of the instruction whose four bytes stand at `bytes`, at file
    // offset `offset`, written from the plan at `planIndex` (not UNPLANNED)
    // in notation 0 to 3.
    static LineCode Planned(uint32_t offset, const uint8_t* bytes, int planIndex,
                            unsigned notation) {
        LineCode code{offset, uint32_t(planIndex) << 4 | NotationBits(notation), 0};
        std::memcpy(&code.data, bytes, 4);
        return code;
    }
    // The row of a decoded instruction (also one cut by the image's end), in
    // notation `notation` (any value; above 3 the line has no offset text).
    static LineCode Decoded(const DecodedInstruction& insn, unsigned notation);

    int Render(const LineCode& code, char* out) const override;

private:
    static constexpr uint32_t DECODED = 1;
    static uint32_t NotationBits(unsigned notation) { return (notation < 4 ? notation : 4u) << 1; }

    DecoderTables m_tables;
    LinePlans m_plans;
};

static_assert(LISTING_LINE_BUFFER <= LineRenderer::TEXT_ROOM &&
              LinePlan::IMAGE <= LineRenderer::TEXT_ROOM);
