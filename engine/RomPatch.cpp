#include "RomPatch.h"

#include "Crc32.h"
#include "SuffixArray.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The digit count is a minimum width padded with zeros, so a larger value still prints in full:
// 0x1234 with 2 digits gives "1234". A 64-bit value needs at most 16 digits, which the buffer
// holds.
std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

// IPS numbers are big-endian, unlike the little-endian checksums at the end of a BPS patch, hence
// the separate helpers for each byte order.
uint32_t Read24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

void Put24(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void Put16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

uint32_t Read32Le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32Le(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Returns false in every case so that a caller can report and leave in one statement. A null
// `error` drops the text but still fails.
bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

// ---- IPS creation ---------------------------------------------------------

// The records of an IPS patch from `source` to `target`, written to `out`,
// each split where it passes the 65535 bytes a size can state. Where they
// start and split is PlanIpsRecords' choice: never at the offset that
// reads as "EOF", never beyond the 16 MiB an offset can state.
class IpsWriter {
public:
    // Both references are borrowed, so the target and the output must outlive the writer. Records
    // are appended behind whatever the output already holds, here the "PATCH" mark.
    IpsWriter(const Bytes& target, Bytes& out) : m_target(target), m_out(out) {}

    // Plain records for target bytes [from, to).
    void Plain(uint32_t from, uint32_t to) {
        while (from < to) {
            uint32_t length = std::min(to - from, IPS_MAX_RECORD);
            Header(from, length);
            m_out.insert(m_out.end(), m_target.begin() + from, m_target.begin() + from + length);
            from += length;
        }
    }

    // Run-length records for target bytes [from, to), all equal.
    void Run(uint32_t from, uint32_t to) {
        while (from < to) {
            uint32_t length = std::min(to - from, IPS_MAX_RECORD);
            Header(from, 0);
            Put16(m_out, length);
            m_out.push_back(m_target[from]);
            from += length;
        }
    }

private:
    void Header(uint32_t offset, uint32_t length) {
        Put24(m_out, offset);
        Put16(m_out, length);
    }

    const Bytes& m_target;
    Bytes& m_out;
};

// The records an IPS patch takes to write target bytes [from, to), chosen
// for the least patch bytes by a dynamic programme over the target bytes.
// At each boundary between bytes three states are costed: no record open
// (every changed byte before it written), a plain record open over the byte
// before it, a run-length record open over it. A plain record costs 5 bytes
// and one per byte, a run-length record 8 whatever its length; either may
// cover unchanged bytes when that saves a record, and records longer than
// the 65535 bytes of a size pay for the record the writer then starts. No
// record is started at the offset that reads as "EOF".
struct IpsPlan {
    uint32_t from = 0;
    uint32_t to = 0;
    bool runLength = false;
};

std::vector<IpsPlan> PlanIpsRecords(const Bytes& source, const Bytes& target, uint32_t from,
                                    uint32_t to) {
    constexpr uint64_t NONE = UINT64_MAX / 2;
    constexpr uint32_t PLAIN_HEADER = 5;
    constexpr uint32_t RUN_RECORD = 8;
    // Per byte: bit 0 the plain record over it starts there, bit 1 the run
    // does, bits 2-3 how the closed state after it is reached (0 the byte is
    // unchanged and skipped, 1 a plain record ends there, 2 a run does).
    std::vector<uint8_t> how(size_t(to - from));
    uint64_t closed = 0;
    uint64_t plain = NONE;
    uint64_t run = NONE;
    uint32_t plainLength = 0;
    uint32_t runLength = 0;
    for (uint32_t i = from; i < to; ++i) {
        const bool canStart = i != IPS_EOF_OFFSET && i <= IPS_MAX_OFFSET;
        uint8_t choice = 0;
        // A plain record over byte i: a new one, or the open one one longer.
        uint64_t startPlain = canStart ? closed + PLAIN_HEADER : NONE;
        uint64_t extendPlain = plain;
        if (extendPlain != NONE && plainLength == IPS_MAX_RECORD)
            extendPlain = canStart ? extendPlain + PLAIN_HEADER : NONE;
        if (startPlain <= extendPlain) {
            plain = startPlain + 1;
            plainLength = 1;
            choice |= 1;
        } else {
            plain = extendPlain + 1;
            plainLength = plainLength == IPS_MAX_RECORD ? 1 : plainLength + 1;
        }
        // A run-length record over byte i: a new one, or the open one when
        // the byte repeats the one before.
        uint64_t startRun = canStart ? closed + RUN_RECORD : NONE;
        uint64_t extendRun = i > from && target[i] == target[i - 1] ? run : NONE;
        if (extendRun != NONE && runLength == IPS_MAX_RECORD)
            extendRun = canStart ? extendRun + RUN_RECORD : NONE;
        if (startRun <= extendRun) {
            run = startRun;
            runLength = 1;
            choice |= 2;
        } else {
            run = extendRun;
            runLength = runLength == IPS_MAX_RECORD ? 1 : runLength + 1;
        }
        plain = std::min(plain, NONE);
        run = std::min(run, NONE);
        const bool changed = i >= source.size() || source[i] != target[i];
        uint64_t next = changed ? NONE : closed;
        if (plain < next) {
            next = plain;
            choice |= 1 << 2;
        }
        if (run < next) {
            next = run;
            choice = uint8_t((choice & 3) | 2 << 2);
        }
        closed = next;
        how[i - from] = choice;
    }
    // Back from the closed state after the last byte.
    std::vector<IpsPlan> plans;
    int state = 0; // 0 closed, 1 in a plain record, 2 in a run
    uint32_t end = to;
    for (uint32_t i = to; i > from; --i) {
        const uint8_t choice = how[i - 1 - from];
        if (state == 0) {
            state = choice >> 2;
            end = i;
        }
        if (state != 0 && (choice & state) != 0) {
            plans.push_back({i - 1, end, state == 2});
            state = 0;
        }
    }
    std::reverse(plans.begin(), plans.end());
    return plans;
}

// ---- BPS numbers ----------------------------------------------------------

void PutNumber(Bytes& out, uint64_t value) {
    // Seven bits go out per byte, lowest first, and the top bit marks the last byte. The decrement
    // gives each length its own range of values, so no number has two spellings: 127 is FF, and
    // 128 leaves 1 after the shift, becomes 0 and is written as 00 80.
    for (;;) {
        uint8_t low = uint8_t(value & 0x7F);
        value >>= 7;
        if (value == 0) {
            out.push_back(uint8_t(0x80 | low));
            return;
        }
        out.push_back(low);
        --value;
    }
}

// Must follow the same shift and decrement as PutNumber, or the cost estimates drift from the
// bytes written. One byte holds values up to 127, two bytes up to 16511.
size_t NumberSize(uint64_t value) {
    size_t size = 1;
    while ((value >>= 7) != 0) {
        --value;
        ++size;
    }
    return size;
}

// Reads a number at `*pos` before `end`; false when it runs past `end` or
// beyond 64 bits.
bool GetNumber(const uint8_t* data, size_t* pos, size_t end, uint64_t* value) {
    uint64_t result = 0;
    uint64_t shift = 1;
    for (int count = 0;; ++count) {
        // A tenth byte is refused. Nine bytes give at most a little over 2^63, so neither the sum
        // nor the shift overflows 64 bits.
        if (*pos >= end || count == 9)
            return false;
        uint8_t x = data[(*pos)++];
        result += uint64_t(x & 0x7F) * shift;
        if (x & 0x80)
            break;
        shift <<= 7;
        // Gives back the 1 that PutNumber took off for each continued byte. For 00 80 the first
        // byte adds 0, this line adds 128, and the last byte adds 0 again.
        result += shift;
    }
    *value = result;
    return true;
}

// The sign goes into the lowest bit and the distance above it: +3 becomes 6 and -3 becomes 7.
// Small moves in either direction thus stay short as numbers.
uint64_t EncodeOffset(int64_t delta) {
    return delta < 0 ? (uint64_t(-delta) << 1) | 1 : uint64_t(delta) << 1;
}

// Walks a BPS patch's header and actions. Fills `info`; with `source` and
// `target` given (the sizes already checked against the header), also makes
// the target.
bool WalkBps(const uint8_t* patch, size_t size, BpsInfo* info, const uint8_t* source,
             uint8_t* target, std::string* error) {
    *info = BpsInfo();
    if (size < 4 || std::memcmp(patch, "BPS1", 4) != 0)
        return Fail(error, "it is no BPS patch (it does not begin with \"BPS1\")");
    // The least a patch can hold is the four-byte mark, three one-byte numbers and three checksums
    // of four bytes. This check also keeps the subtraction for `end` from wrapping.
    if (size < 4 + 3 + 12)
        return Fail(error, "the BPS patch is cut short (" + Decimal(size) + " bytes)");
    const size_t end = size - 12;
    size_t pos = 4;
    uint64_t metadataSize = 0;
    if (!GetNumber(patch, &pos, end, &info->sourceSize) ||
        !GetNumber(patch, &pos, end, &info->targetSize) ||
        !GetNumber(patch, &pos, end, &metadataSize))
        return Fail(error, "the BPS patch's header is damaged or cut short");
    // Compared with the bytes left rather than by adding to `pos`, since a huge size in the patch
    // could wrap the sum.
    if (metadataSize > end - pos)
        return Fail(error, "the BPS patch's metadata runs past its end");
    info->metadata.assign(reinterpret_cast<const char*>(patch + pos), size_t(metadataSize));
    pos += size_t(metadataSize);
    info->sourceCrc = Read32Le(patch + end);
    info->targetCrc = Read32Le(patch + end + 4);
    info->patchCrc = Read32Le(patch + end + 8);
    // Covers everything but the patch's own checksum, which is the last four bytes. The two values
    // are only recorded here; PatchChecksumHolds and DescribePatch compare them.
    info->computedPatchCrc = PatchCrc32(patch, end + 8);

    // `out` counts target bytes produced so far. The two cursors belong to source copies and
    // target copies separately, and each copy's offset is relative to where the last copy of its
    // kind ended.
    uint64_t out = 0;
    uint64_t sourceRelative = 0;
    uint64_t targetRelative = 0;
    while (pos < end) {
        const size_t actionAt = pos;
        auto damaged = [&](const std::string& what) {
            return Fail(error, "the BPS patch is damaged: the action at patch byte " +
                                   Decimal(actionAt) + " " + what);
        };
        uint64_t data = 0;
        if (!GetNumber(patch, &pos, end, &data))
            return damaged("is cut short");
        // The low two bits choose the action and the rest is the length less one, so an action
        // covers at least one byte. For example 17 is 4 << 2 | 1: kind 1, five bytes.
        const int kind = int(data & 3);
        const uint64_t length = (data >> 2) + 1;
        // `out` stays at or below the target size, so the subtraction cannot wrap. Passing this
        // check also bounds `out + length`, which the source read below relies on.
        if (length > info->targetSize - out)
            return damaged("writes past the target's " + Decimal(info->targetSize) + " bytes");
        switch (kind) {
        case BPS_SOURCE_READ:
            // A source read carries no offset: it takes the source bytes at the same position as
            // the output, and leaves the copy cursors alone.
            if (out + length > info->sourceSize)
                return damaged("reads past the source's " + Decimal(info->sourceSize) + " bytes");
            if (target)
                std::memcpy(target + out, source + out, size_t(length));
            break;
        case BPS_TARGET_READ:
            // The bytes stand in the patch right behind the action's number and have to end before
            // the three checksums.
            if (length > end - pos)
                return damaged("runs past the end of the patch");
            if (target)
                std::memcpy(target + out, patch + pos, size_t(length));
            pos += size_t(length);
            break;
        default: {
            uint64_t offset = 0;
            if (!GetNumber(patch, &pos, end, &offset))
                return damaged("is cut short");
            uint64_t& relative = kind == BPS_SOURCE_COPY ? sourceRelative : targetRelative;
            uint64_t delta = offset >> 1;
            if (offset & 1) {
                // The cursor is unsigned, so a step back beyond zero has to be caught before the
                // subtraction.
                if (delta > relative)
                    return damaged("copies from before the start");
                relative -= delta;
            } else {
                relative += delta;
            }
            if (kind == BPS_SOURCE_COPY) {
                if (relative > info->sourceSize || length > info->sourceSize - relative)
                    return damaged("copies from past the source's end");
                if (target)
                    std::memcpy(target + out, source + relative, size_t(length));
            } else {
                // A target copy reads bytes already written, its own ones
                // included: byte by byte.
                if (relative >= out)
                    return damaged("copies target bytes not yet written");
                // Each byte read lies before the one being written, so it is in place by then.
                // With one byte "A" written, a copy of length 4 from offset 0 reads its own output
                // and yields four more "A"s; a block copy would have no defined result on such an
                // overlap.
                if (target)
                    for (uint64_t i = 0; i < length; ++i)
                        target[out + i] = target[relative + i];
            }
            // The cursor moves behind the copied bytes. BpsWriter::Copy updates its own cursor in
            // the same way, and the relative offsets depend on that.
            relative += length;
            break;
        }
        }
        info->actions[kind] += 1;
        info->actionBytes[kind] += length;
        out += length;
    }
    // The loop stops when the action bytes run out. Writing too much was refused on the way, so
    // this catches a patch whose actions leave part of the target unfilled.
    if (out != info->targetSize)
        return Fail(error, "the BPS patch is damaged: its actions write " + Decimal(out) +
                               " bytes, not the target's " + Decimal(info->targetSize));
    return true;
}

// The BPS patch's own checksum, checked before anything else it says is
// believed: a damaged patch is told as such, not by what its damage breaks.
bool PatchChecksumHolds(const uint8_t* patch, size_t size, std::string* error) {
    // Returns true for input too short or without the mark, leaving the more exact message to
    // WalkBps; true here does not mean that a BPS patch was found.
    if (size < 4 + 12 || std::memcmp(patch, "BPS1", 4) != 0)
        return true; // told by the reader
    const uint32_t stored = Read32Le(patch + size - 4);
    const uint32_t computed = PatchCrc32(patch, size - 4);
    if (stored == computed)
        return true;
    return Fail(error, "the BPS patch is damaged: its own checksum fails (stored " +
                           Hex(stored, 8) + ", computed " + Hex(computed, 8) + ")");
}

// ---- BPS creation ---------------------------------------------------------

// The length of the common prefix of a and b, up to `limit`: eight bytes a
// step while they agree.
size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t i = 0;
    while (i + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return i + size_t(std::countr_zero(x ^ y) / 8); // little-endian: first byte lowest
        i += 8;
    }
    while (i < limit && a[i] == b[i])
        ++i;
    return i;
}

// `from` is an offset into the source or into the target, depending on `kind`. A length of zero
// means that no copy was found, and the other fields then carry no meaning.
struct BpsCandidate {
    int kind = BPS_TARGET_READ;
    uint64_t from = 0;
    size_t length = 0;
};

class BpsWriter {
public:
    explicit BpsWriter(Bytes& out) : m_out(out) {}

    void Literal(uint8_t byte) { m_literal.push_back(byte); }

    void SourceRead(size_t length) {
        // Pending literals belong before this read in the target, so they have to be written
        // first. The length must be at least 1, since the action stores it less one.
        Flush();
        PutNumber(m_out, uint64_t(length - 1) << 2 | BPS_SOURCE_READ);
    }

    void Copy(const BpsCandidate& c) {
        Flush();
        uint64_t& relative = c.kind == BPS_SOURCE_COPY ? m_sourceRelative : m_targetRelative;
        PutNumber(m_out, uint64_t(c.length - 1) << 2 | uint64_t(c.kind));
        // The offset has to be taken against the old cursor, before the cursor moves to the end of
        // this copy.
        PutNumber(m_out, EncodeOffset(int64_t(c.from) - int64_t(relative)));
        relative = c.from + c.length;
    }

    // Patch bytes a copy costs from where the writer stands.
    size_t CopyCost(const BpsCandidate& c) const {
        uint64_t relative = c.kind == BPS_SOURCE_COPY ? m_sourceRelative : m_targetRelative;
        return NumberSize(uint64_t(c.length - 1) << 2) +
               NumberSize(EncodeOffset(int64_t(c.from) - int64_t(relative))) + Pending();
    }
    size_t SourceReadCost(size_t length) const {
        return NumberSize(uint64_t(length - 1) << 2) + Pending();
    }
    // Target bytes a copy covers less the patch bytes it costs.
    long CopyGain(const BpsCandidate& c) const {
        return c.length > 0 ? long(c.length) - long(CopyCost(c)) : 0;
    }

    // Where the next copy of each kind reads when its offset is 0.
    uint64_t SourceRelative() const { return m_sourceRelative; }
    uint64_t TargetRelative() const { return m_targetRelative; }

    // Has to be called once more after the last action, or trailing literals would be missing from
    // the patch. With nothing pending it writes nothing.
    void Flush() {
        if (m_literal.empty())
            return;
        PutNumber(m_out, uint64_t(m_literal.size() - 1) << 2 | BPS_TARGET_READ);
        m_out.insert(m_out.end(), m_literal.begin(), m_literal.end());
        m_literal.clear();
    }

private:
    // A pending target read has to be closed by the next action: its
    // header is counted once against whatever ends it.
    size_t Pending() const { return m_literal.empty() ? 0 : 1; }

    Bytes& m_out;
    Bytes m_literal;
    uint64_t m_sourceRelative = 0;
    uint64_t m_targetRelative = 0;
};

// The copies a target position can take, and the best of them by what it
// gains from where the writer stands.
//
// Source copies: a suffix array of the source alone (four bytes per source
// byte), entered through a table of where each pair of first bytes begins
// in it; a binary search places the target's suffix among the source's,
// and the longest match is next to that place. Target copies: chains of the
// earlier target positions by a hash of their first four bytes (four bytes
// per target byte), walked from the nearest. Besides, a copy of either kind
// that goes on where the last one ended, whose offset costs one byte.
class CopyFinder {
public:
    CopyFinder(const uint8_t* source, size_t sourceSize, const uint8_t* target, size_t targetSize)
        : m_source(source), m_sourceSize(sourceSize), m_target(target), m_targetSize(targetSize) {
        if (sourceSize >= 2) {
            // Bytes as symbols 1 to 256, then the sentinel 0; its own suffix,
            // first in the array, is left out.
            std::vector<uint16_t> text(sourceSize + 1);
            for (size_t i = 0; i < sourceSize; ++i)
                text[i] = uint16_t(source[i] + 1);
            text[sourceSize] = 0;
            m_suffixes = BuildSuffixArray(text.data(), int32_t(sourceSize + 1), 257);
            // Each suffix's pair of first bytes, the last suffix's lone byte
            // before every pair it begins, counted in source order: the
            // array holds them in the same order.
            m_pairStart.assign(PAIRS + 1, 0);
            for (size_t p = 0; p < sourceSize; ++p)
                ++m_pairStart[PairOf(source + p, sourceSize - p) + 1];
            m_pairStart[0] = 1;
            for (size_t k = 0; k < PAIRS; ++k)
                m_pairStart[k + 1] += m_pairStart[k];
        }
        m_chainHead.assign(size_t(1) << HASH_BITS, NO_POSITION);
        m_chain.assign(targetSize, NO_POSITION);
    }

    // The copy for target position `at` that gains the most for `writer`
    // (length 0 when none is found).
    BpsCandidate Best(size_t at, const BpsWriter& writer) {
        for (; m_chained < at; ++m_chained)
            Chain(m_chained);
        BpsCandidate best;
        long bestGain = 0;
        auto consider = [&](int kind, uint64_t from, size_t length) {
            const BpsCandidate c{kind, from, length};
            const long gain = writer.CopyGain(c);
            if (gain > bestGain) {
                best = c;
                bestGain = gain;
            }
        };
        const size_t left = m_targetSize - at;
        const uint8_t* wanted = m_target + at;
        const uint64_t sourceNext = writer.SourceRelative();
        if (sourceNext < m_sourceSize)
            consider(BPS_SOURCE_COPY, sourceNext,
                     CommonLength(m_source + sourceNext, wanted,
                                  std::min<size_t>(m_sourceSize - sourceNext, left)));
        const uint64_t targetNext = writer.TargetRelative();
        if (targetNext < at)
            consider(BPS_TARGET_COPY, targetNext,
                     CommonLength(m_target + targetNext, wanted, left));
        SourceMatches(wanted, left, consider);
        if (left >= HASHED) {
            int32_t q = m_chainHead[Hash(wanted)];
            int steps = CHAIN_LIMIT;
            for (; q != NO_POSITION && steps > 0; --steps) {
                consider(BPS_TARGET_COPY, uint64_t(q), CommonLength(m_target + q, wanted, left));
                if (best.length == left)
                    break;
                // A long match found, a few more positions are enough.
                if (best.length >= GOOD_LENGTH)
                    steps = std::min(steps, GOOD_STEPS);
                q = m_chain[size_t(q)];
            }
        }
        return best;
    }

private:
    // Pairs of first bytes, and the pairs' places for a suffix of one byte.
    static constexpr size_t PAIRS = 256 * 257;
    static constexpr int HASH_BITS = 18;
    static constexpr size_t HASHED = 4; // bytes a chain's hash covers
    static constexpr int32_t NO_POSITION = -1;
    // Target positions looked at on a chain, and source suffixes on each
    // side of the longest match looked at for one as long that is cheaper
    // to reach.
    static constexpr int CHAIN_LIMIT = 256;
    static constexpr int SIDE_LIMIT = 8;
    static constexpr size_t GOOD_LENGTH = 32;
    static constexpr int GOOD_STEPS = 16;

    static size_t PairOf(const uint8_t* p, size_t length) {
        return size_t(p[0]) * 257 + (length > 1 ? size_t(p[1]) + 1 : 0);
    }
    static uint32_t Hash(const uint8_t* p) {
        uint32_t key = 0;
        std::memcpy(&key, p, HASHED);
        return (key * 2654435761u) >> (32 - HASH_BITS);
    }

    void Chain(size_t p) {
        if (m_targetSize - p < HASHED)
            return;
        int32_t& head = m_chainHead[Hash(m_target + p)];
        m_chain[p] = head;
        head = int32_t(p);
    }

    // The common length of `wanted` with the source suffix at array index i.
    size_t MatchAt(int32_t i, const uint8_t* wanted, size_t left) const {
        const size_t p = size_t(m_suffixes[size_t(i)]);
        return CommonLength(m_source + p, wanted, std::min(m_sourceSize - p, left));
    }

    // Offers `consider` the longest source match of `wanted` and, where that
    // is short enough for its offset to matter, its neighbours as long.
    template <typename Consider>
    void SourceMatches(const uint8_t* wanted, size_t left, Consider& consider) const {
        if (m_suffixes.empty() || left < 2)
            return;
        const size_t pair = PairOf(wanted, left);
        int32_t lo = int32_t(m_pairStart[pair]);
        int32_t hi = int32_t(m_pairStart[pair + 1]);
        if (lo == hi)
            return;
        const int32_t first = lo;
        const int32_t end = hi;
        // The first suffix not below `wanted`; every suffix between lo and
        // hi shares the shorter of the bounds' common lengths with it.
        size_t loLength = 2;
        size_t hiLength = 2;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const size_t p = size_t(m_suffixes[size_t(mid)]);
            const size_t limit = std::min(m_sourceSize - p, left);
            const size_t known = std::min(loLength, hiLength);
            const size_t length = known + CommonLength(m_source + p + known, wanted + known,
                                                       limit - std::min(known, limit));
            const bool below =
                length == limit ? limit < left : m_source[p + length] < wanted[length];
            if (below) {
                lo = mid + 1;
                loLength = length;
            } else {
                hi = mid;
                hiLength = length;
            }
        }
        int32_t at = lo;
        size_t longest = 0;
        for (int32_t i : {lo - 1, lo}) {
            if (i < first || i >= end)
                continue;
            const size_t length = MatchAt(i, wanted, left);
            if (length > longest) {
                longest = length;
                at = i;
            }
        }
        const size_t p = size_t(m_suffixes[size_t(at)]);
        consider(BPS_SOURCE_COPY, p, longest);
        if (longest >= 256)
            return;
        for (int direction = -1; direction <= 1; direction += 2) {
            int32_t i = at + direction;
            for (int step = 0; step < SIDE_LIMIT && i >= first && i < end; ++step, i += direction) {
                const size_t length = MatchAt(i, wanted, left);
                if (length < longest)
                    break;
                consider(BPS_SOURCE_COPY, size_t(m_suffixes[size_t(i)]), length);
            }
        }
    }

    const uint8_t* m_source;
    size_t m_sourceSize;
    const uint8_t* m_target;
    size_t m_targetSize;
    std::vector<int32_t> m_suffixes;   // of the source, the sentinel's first
    std::vector<uint32_t> m_pairStart; // array index where each pair begins
    std::vector<int32_t> m_chainHead;  // the nearest target position of each hash
    std::vector<int32_t> m_chain;      // the next nearer one of the same hash
    size_t m_chained = 0;              // target positions before it are chained
};

// The most bytes, clean and modified ROM together, a BPS patch is made from.
constexpr size_t BPS_MAX_CREATE_SIZE = size_t(128) << 20;

// A source read this long is taken without looking for a longer copy.
constexpr size_t LONG_SOURCE_READ = 32;

} // namespace

uint32_t PatchCrc32(const uint8_t* data, size_t size) {
    return Crc32Update(0, data, size);
}

// Looks only at the leading mark. A match does not say that the rest can be read; that is left to
// the readers.
PatchFormat DetectPatchFormat(const uint8_t* data, size_t size) {
    if (size >= 5 && std::memcmp(data, "PATCH", 5) == 0)
        return PatchFormat::Ips;
    if (size >= 4 && std::memcmp(data, "BPS1", 4) == 0)
        return PatchFormat::Bps;
    return PatchFormat::Unknown;
}

// A name's three-letter extension in lower case ("" for any other ending).
static std::string ExtensionOf(const std::string& path) {
    if (path.size() < 4 || path[path.size() - 4] != '.')
        return "";
    std::string ext;
    for (size_t i = path.size() - 3; i < path.size(); ++i)
        ext += char(path[i] >= 'A' && path[i] <= 'Z' ? path[i] - 'A' + 'a' : path[i]);
    return ext;
}

PatchFormat PatchFormatOfName(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    if (ext == "ips")
        return PatchFormat::Ips;
    if (ext == "bps")
        return PatchFormat::Bps;
    return PatchFormat::Unknown;
}

const char* PatchFormatName(PatchFormat format) {
    switch (format) {
    case PatchFormat::Ips:
        return "IPS";
    case PatchFormat::Bps:
        return "BPS";
    case PatchFormat::Unknown:
        break;
    }
    return "unknown";
}

uint32_t BpsCopierHeaderOf(const std::string& name, size_t fileSize) {
    // A file of no more than a header's size has no ROM behind one: it is
    // taken whole (so that a patch made from it gives it back).
    if (CopierHeaderOf(fileSize) == 0)
        return 0;
    const std::string ext = ExtensionOf(name);
    return ext == "sfc" || ext == "smc" ? COPIER_HEADER_SIZE : 0;
}

// Only the file size decides, not the content. A file of 0x80200 bytes is 0x200 over a multiple of
// 0x8000 and counts as having a header; the lower bound keeps a file of 512 bytes from counting as
// a header with no ROM behind it.
uint32_t CopierHeaderOf(size_t fileSize) {
    return fileSize >= 0x8000 && fileSize % 0x8000 == COPIER_HEADER_SIZE ? COPIER_HEADER_SIZE : 0;
}

// ---- IPS ------------------------------------------------------------------

bool ReadIps(const uint8_t* patch, size_t size, IpsInfo* info, std::string* error) {
    *info = IpsInfo();
    if (size < 5 || std::memcmp(patch, "PATCH", 5) != 0)
        return Fail(error, "it is no IPS patch (it does not begin with \"PATCH\")");
    size_t pos = 5;
    for (;;) {
        if (size - pos < 3)
            return Fail(error, "the IPS patch is cut short: it ends without its \"EOF\" marker");
        if (std::memcmp(patch + pos, "EOF", 3) == 0) {
            pos += 3;
            break;
        }
        if (size - pos < 5)
            return Fail(error, "the IPS patch is cut short: the record at patch byte " +
                                   Decimal(pos) + " lacks its size");
        IpsRecord record;
        const size_t at = pos;
        record.offset = Read24(patch + pos);
        record.length = uint32_t(patch[pos + 3]) << 8 | patch[pos + 4];
        pos += 5;
        if (record.length == 0) {
            if (size - pos < 3)
                return Fail(error, "the IPS patch is cut short: the run-length record at "
                                   "patch byte " +
                                       Decimal(at) + " lacks its length or value");
            record.runLength = true;
            record.length = uint32_t(patch[pos]) << 8 | patch[pos + 1];
            record.value = patch[pos + 2];
            pos += 3;
            // Both sizes zero would be a record that writes nothing: no
            // patcher makes one, so the patch is damaged.
            if (record.length == 0)
                return Fail(error, "the IPS patch is damaged: the run-length record at patch "
                                   "byte " +
                                       Decimal(at) + " has a length of 0");
        } else {
            if (size - pos < record.length)
                return Fail(error, "the IPS patch is cut short: the record at patch byte " +
                                       Decimal(at) + " lacks " +
                                       Decimal(record.length - (size - pos)) + " of its bytes");
            record.dataAt = pos;
            pos += record.length;
        }
        if (record.length > 0)
            info->end = std::max<uint64_t>(info->end, uint64_t(record.offset) + record.length);
        info->records.push_back(record);
    }
    if (size - pos == 3) {
        info->truncates = true;
        info->truncateSize = Read24(patch + pos);
    } else if (size != pos) {
        return Fail(error, "the IPS patch is damaged: " + Decimal(size - pos) +
                               " bytes follow its \"EOF\" marker, where only a 3-byte "
                               "truncation size may stand");
    }
    return true;
}

bool ApplyIps(const uint8_t* patch, size_t size, const Bytes& rom, Bytes* out, std::string* error) {
    IpsInfo info;
    if (!ReadIps(patch, size, &info, error))
        return false;
    Bytes result = rom;
    // The buffer is grown once before any record is written, so the writes below stay inside it.
    // Bytes past the old end that no record covers remain zero.
    if (info.end > result.size())
        result.resize(size_t(info.end), 0);
    // Records are applied in patch order, so where two overlap the later one stands.
    for (const IpsRecord& r : info.records) {
        if (r.runLength)
            std::fill_n(result.begin() + r.offset, r.length, r.value);
        else
            std::copy_n(patch + r.dataAt, r.length, result.begin() + r.offset);
    }
    // Comes after the records because it applies to the finished ROM, and it can only shorten: a
    // size above the result's is ignored.
    if (info.truncates && info.truncateSize < result.size())
        result.resize(info.truncateSize);
    *out = std::move(result);
    return true;
}

bool CreateIps(const Bytes& source, const Bytes& target, Bytes* patch, std::string* error) {
    if (target.size() < source.size() && target.size() > IPS_MAX_OFFSET)
        return Fail(error, "the modified ROM is shorter than the clean one, but at " +
                               Decimal(target.size()) +
                               " bytes too long for an IPS truncation size (use BPS)");
    const uint32_t size = uint32_t(target.size());
    auto differs = [&](uint32_t i) { return i >= source.size() || source[i] != target[i]; };
    uint32_t first = 0;
    while (first < size && !differs(first))
        ++first;
    uint32_t last = size;
    while (last > first && !differs(last - 1))
        --last;
    if (last > IPS_MAX_OFFSET + 1)
        return Fail(error, "the ROMs differ at offset 0x" + Hex(last - 1, 6) +
                               ", beyond the 16 MiB that an IPS patch can address (use BPS)");
    Bytes out = {'P', 'A', 'T', 'C', 'H'};
    IpsWriter writer(target, out);
    // A change at the offset that reads as "EOF" is written by a record
    // that starts a byte earlier.
    if (first == IPS_EOF_OFFSET)
        first -= 1;
    for (const IpsPlan& plan : PlanIpsRecords(source, target, first, last)) {
        if (plan.runLength)
            writer.Run(plan.from, plan.to);
        else
            writer.Plain(plan.from, plan.to);
    }
    out.insert(out.end(), {'E', 'O', 'F'});
    if (target.size() < source.size())
        Put24(out, size);
    *patch = std::move(out);
    return true;
}

std::vector<std::string> IpsHeaderWarnings(const IpsInfo& info, size_t romSize) {
    std::vector<std::string> warnings;
    const bool romHasHeader = CopierHeaderOf(romSize) != 0;
    // Fires for a headerless ROM of whole 0x8000 units when the writes end at most a header's
    // length beyond it, such as a ROM of 0x80000 bytes and an end of 0x80200.
    if (!romHasHeader && romSize > 0 && romSize % 0x8000 == 0 && info.end > romSize &&
        info.end - romSize <= COPIER_HEADER_SIZE)
        warnings.push_back("the patch writes " + Decimal(info.end - romSize) +
                           " bytes past the end of this ROM, which has no copier header: "
                           "it may be meant for a ROM with a 512-byte copier header");
    // Works out the size ApplyIps would produce, growth first and truncation second, without
    // patching anything.
    uint64_t result = std::max<uint64_t>(romSize, info.end);
    if (info.truncates && info.truncateSize < result)
        result = info.truncateSize;
    // Both sizes whole ROMs, with or without a header, but not alike.
    auto shaped = [](uint64_t size) { return size % 0x8000 == 0 || size % 0x8000 == 512; };
    const bool resultHasHeader = CopierHeaderOf(size_t(result)) != 0;
    // A ROM of 0x80200 bytes cut to 0x80000 goes from headered to headerless and is reported.
    // Sizes that fit neither shape say nothing about a header, so they give no warning.
    if (result != romSize && result > 0 && shaped(romSize) && shaped(result) &&
        resultHasHeader != romHasHeader)
        warnings.push_back("the patched ROM will be " + Decimal(result) + " bytes, " +
                           (resultHasHeader ? "with" : "without") +
                           " a copier header, while this ROM has " +
                           (romHasHeader ? "one" : "none") + ": the patch may be meant for a ROM " +
                           (romHasHeader ? "without" : "with") + " a copier header");
    return warnings;
}

// ---- BPS ------------------------------------------------------------------

bool ReadBps(const uint8_t* patch, size_t size, BpsInfo* info, std::string* error) {
    // With null buffers the walk checks and counts every action without producing output. A wrong
    // patch checksum does not fail here, which lets DescribePatch report it.
    return WalkBps(patch, size, info, nullptr, nullptr, error);
}

bool ApplyBpsTo(const uint8_t* patch, size_t size, const uint8_t* source, size_t sourceSize,
                Bytes* target, std::string* error, uint64_t maxTarget) {
    BpsInfo info;
    // The first walk checks all the actions before any memory is taken for the target, and gives
    // the sizes and checksums that the next steps compare.
    if (!PatchChecksumHolds(patch, size, error) || !ReadBps(patch, size, &info, error))
        return false;
    // WalkBps bounds its reads by the size in the patch header, so that size must equal the real
    // buffer's before the source is handed to it.
    if (info.sourceSize != sourceSize)
        return Fail(error, "the patch is for a ROM of " + Decimal(info.sourceSize) +
                               " bytes, and this one has " + Decimal(sourceSize));
    const uint32_t crc = PatchCrc32(source, sourceSize);
    if (crc != info.sourceCrc)
        return Fail(error, "the patch is for another ROM: its source checksum is " +
                               Hex(info.sourceCrc, 8) + ", and this ROM's is " + Hex(crc, 8));
    // The target size is just a number in the patch, and a few bytes can claim a huge one; the
    // limit is checked before the allocation.
    if (info.targetSize > maxTarget)
        return Fail(error, "the patch makes a ROM of " + Decimal(info.targetSize) +
                               " bytes, more than the " + Decimal(maxTarget) + " handled here");
    Bytes result(size_t(info.targetSize));
    if (!WalkBps(patch, size, &info, source, result.data(), error))
        return false;
    // Confirms the finished bytes against the target checksum before the caller's buffer is
    // touched.
    const uint32_t made = PatchCrc32(result.data(), result.size());
    if (made != info.targetCrc)
        return Fail(error, "the patched ROM's checksum is " + Hex(made, 8) + ", not the " +
                               Hex(info.targetCrc, 8) + " the patch names: the patch is damaged");
    *target = std::move(result);
    return true;
}

bool CreateBpsFrom(const uint8_t* source, size_t sourceSize, const uint8_t* target,
                   size_t targetSize, const std::string& metadata, Bytes* patch,
                   std::string* error) {
    // The indexes take about four bytes per byte of each ROM (six per
    // source byte while the suffix array is sorted).
    if (sourceSize > BPS_MAX_CREATE_SIZE || targetSize > BPS_MAX_CREATE_SIZE - sourceSize)
        return Fail(error, "the two ROMs together are " +
                               Decimal(uint64_t(sourceSize) + targetSize) +
                               " bytes, more than the " + Decimal(BPS_MAX_CREATE_SIZE) +
                               " a BPS patch is made from here");
    Bytes out = {'B', 'P', 'S', '1'};
    PutNumber(out, sourceSize);
    PutNumber(out, targetSize);
    PutNumber(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());

    BpsWriter writer(out);
    // The index is made only when a target position first needs a copy.
    std::unique_ptr<CopyFinder> finder;
    size_t at = 0;
    while (at < targetSize) {
        const size_t read =
            at < sourceSize
                ? CommonLength(source + at, target + at, std::min(sourceSize - at, targetSize - at))
                : 0;
        BpsCandidate copy;
        if (read < LONG_SOURCE_READ && targetSize - at >= 3) {
            if (!finder)
                finder = std::make_unique<CopyFinder>(source, sourceSize, target, targetSize);
            copy = finder->Best(at, writer);
        }
        // Each way is judged by the target bytes it covers less the patch
        // bytes it costs; a target read costs one byte per byte.
        const long readGain = read > 0 ? long(read) - long(writer.SourceReadCost(read)) : 0;
        const long copyGain = writer.CopyGain(copy);
        if (readGain > 0 && readGain >= copyGain) {
            writer.SourceRead(read);
            at += read;
        } else if (copyGain > 0) {
            writer.Copy(copy);
            at += copy.length;
        } else {
            writer.Literal(target[at]);
            at += 1;
        }
    }
    writer.Flush();
    Put32Le(out, PatchCrc32(source, sourceSize));
    Put32Le(out, PatchCrc32(target, targetSize));
    Put32Le(out, PatchCrc32(out.data(), out.size()));
    *patch = std::move(out);
    return true;
}

// ---- ROMs -----------------------------------------------------------------

bool ApplyPatchToRom(const Bytes& patch, const Bytes& rom, const std::string& romName, Bytes* out,
                     std::vector<std::string>* warnings, std::string* error) {
    switch (DetectPatchFormat(patch.data(), patch.size())) {
    case PatchFormat::Ips: {
        IpsInfo info;
        if (!ReadIps(patch.data(), patch.size(), &info, error))
            return false;
        if (warnings) {
            std::vector<std::string> w = IpsHeaderWarnings(info, rom.size());
            warnings->insert(warnings->end(), w.begin(), w.end());
        }
        return ApplyIps(patch.data(), patch.size(), rom, out, error);
    }
    case PatchFormat::Bps: {
        BpsInfo info;
        if (!PatchChecksumHolds(patch.data(), patch.size(), error) ||
            !ReadBps(patch.data(), patch.size(), &info, error))
            return false;
        // The ROM behind its copier header, or else the whole file, as the
        // sizes fit; the first that also fits by checksum is patched.
        const uint32_t header = BpsCopierHeaderOf(romName, rom.size());
        std::vector<uint32_t> skips;
        if (header != 0 && info.sourceSize == rom.size() - header)
            skips.push_back(header);
        if (info.sourceSize == rom.size())
            skips.push_back(0);
        if (skips.empty())
            return Fail(error, "the patch is for a ROM of " + Decimal(info.sourceSize) +
                                   " bytes without copier header, and this one has " +
                                   Decimal(rom.size() - header) +
                                   (header != 0 ? " behind its copier header" : ""));
        std::string firstError;
        for (uint32_t skip : skips) {
            Bytes made;
            std::string reason;
            if (ApplyBpsTo(patch.data(), patch.size(), rom.data() + skip, rom.size() - skip, &made,
                           &reason)) {
                Bytes result(rom.begin(), rom.begin() + skip);
                result.insert(result.end(), made.begin(), made.end());
                *out = std::move(result);
                return true;
            }
            if (firstError.empty())
                firstError = reason;
        }
        return Fail(error, firstError);
    }
    case PatchFormat::Unknown:
        break;
    }
    return Fail(error, patch.empty() ? "the patch file is empty"
                                     : "it is no patch: it begins neither with \"PATCH\" (IPS) "
                                       "nor with \"BPS1\" (BPS)");
}

bool CreatePatchFromRoms(PatchFormat format, const Bytes& clean, const std::string& cleanName,
                         const Bytes& modified, const std::string& modifiedName,
                         const std::string& metadata, Bytes* patch,
                         std::vector<std::string>* warnings, std::string* error) {
    if (format == PatchFormat::Ips)
        return CreateIps(clean, modified, patch, error);
    if (format != PatchFormat::Bps)
        return Fail(error, "no patch format chosen");
    const uint32_t cleanHeader = BpsCopierHeaderOf(cleanName, clean.size());
    const uint32_t modifiedHeader = BpsCopierHeaderOf(modifiedName, modified.size());
    if (warnings) {
        if (cleanHeader != modifiedHeader)
            warnings->push_back(std::string("only the ") +
                                (cleanHeader != 0 ? "clean" : "modified") +
                                " ROM has a copier header; a BPS patch leaves it out");
        else if (cleanHeader != 0 &&
                 !std::equal(clean.begin(), clean.begin() + cleanHeader, modified.begin()))
            warnings->push_back("the copier headers differ; a BPS patch leaves them out");
    }
    return CreateBpsFrom(clean.data() + cleanHeader, clean.size() - cleanHeader,
                         modified.data() + modifiedHeader, modified.size() - modifiedHeader,
                         metadata, patch, error);
}

bool DescribePatch(const Bytes& patch, std::string* text, std::string* error) {
    std::string out;
    auto line = [&out](const char* key, const std::string& value) {
        out += key;
        out += ": ";
        out += value;
        out += '\n';
    };
    switch (DetectPatchFormat(patch.data(), patch.size())) {
    case PatchFormat::Ips: {
        IpsInfo info;
        if (!ReadIps(patch.data(), patch.size(), &info, error))
            return false;
        uint64_t runs = 0;
        uint64_t written = 0;
        for (const IpsRecord& r : info.records) {
            runs += r.runLength ? 1 : 0;
            written += r.length;
        }
        line("format", "IPS");
        line("records", Decimal(info.records.size()));
        line("plain-records", Decimal(info.records.size() - runs));
        line("run-length-records", Decimal(runs));
        line("bytes-written", Decimal(written));
        // With no bytes written there is no end to name, so "none" stands instead of an offset of
        // zero.
        line("end-offset", written > 0 ? "0x" + Hex(info.end, 6) : std::string("none"));
        line("truncation", info.truncates ? Decimal(info.truncateSize) : std::string("none"));
        break;
    }
    case PatchFormat::Bps: {
        BpsInfo info;
        // The structure has to be readable, but a failing checksum is shown as a line of the text
        // rather than as an error.
        if (!ReadBps(patch.data(), patch.size(), &info, error))
            return false;
        line("format", "BPS");
        line("source-size", Decimal(info.sourceSize));
        line("target-size", Decimal(info.targetSize));
        line("source-crc32", Hex(info.sourceCrc, 8));
        line("target-crc32", Hex(info.targetCrc, 8));
        line("patch-crc32", Hex(info.patchCrc, 8) +
                                (info.patchCrc == info.computedPatchCrc
                                     ? " (holds)"
                                     : " (FAILS: computed " + Hex(info.computedPatchCrc, 8) + ")"));
        line("metadata-size", Decimal(info.metadata.size()));
        std::string shown;
        for (char ch : info.metadata) {
            const unsigned char c = static_cast<unsigned char>(ch);
            // Escaping keeps control bytes such as line feeds from breaking the one-line-per-key
            // form; the backslash is escaped too, so that an escape cannot be mistaken for plain
            // text.
            if (c >= 0x20 && c <= 0x7E && c != '\\')
                shown += char(c);
            else
                shown += "\\x" + Hex(c, 2);
        }
        line("metadata", shown);
        // The order has to match the action kinds, since `k` indexes the names and the counts that
        // WalkBps gathered alike.
        const char* names[4] = {"source-read", "target-read", "source-copy", "target-copy"};
        for (int k = 0; k < 4; ++k)
            line(names[k],
                 Decimal(info.actions[k]) + " actions, " + Decimal(info.actionBytes[k]) + " bytes");
        break;
    }
    case PatchFormat::Unknown:
        return Fail(error, patch.empty() ? "the patch file is empty"
                                         : "it is no patch: it begins neither with \"PATCH\" "
                                           "(IPS) nor with \"BPS1\" (BPS)");
    }
    *text = std::move(out);
    return true;
}
