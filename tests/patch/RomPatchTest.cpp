// IPS and BPS: hand-made patches that show each rule of the formats, the
// patches ZOVA makes applied back, copier headers, and bad input.
#include "RomPatch.h"
#include "RomFixture.h"
#include "RomHeader.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

// The bytes hold no terminating zero, so Text("PATCH") is exactly the five bytes a patch starts
// with and can be joined to records by Cat.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The parts are appended in the order given and an empty part adds nothing, so a patch reads from
// left to right as it lies in the file.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Lowest byte first, the order in which BPS stores its checksums: 0x12345678 is appended as 78 56
// 34 12.
void PutCrc(Bytes& out, uint32_t crc) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(crc >> (8 * i)));
}

// A whole BPS patch from its header and action bytes, with the three checksums.
Bytes Bps(const Bytes& headerAndActions, const Bytes& source, const Bytes& target) {
    // The order of the three checksums matters. The source's and the target's come first, and the
    // last one is taken over everything before it, those two included. Computed any earlier it
    // would not match, and a patch meant to test something else would be refused as damaged.
    Bytes out = headerAndActions;
    PutCrc(out, PatchCrc32(source.data(), source.size()));
    PutCrc(out, PatchCrc32(target.data(), target.size()));
    PutCrc(out, PatchCrc32(out.data(), out.size()));
    return out;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- IPS ----------------------------------------------------------------

struct IpsCase {
    const char* name;
    Bytes patch;
    Bytes rom;
    Bytes expected;    // when the patch applies
    // Null marks a case that must apply, and then expected is compared; otherwise expected goes
    // unused and only this part of the message is looked for.
    const char* error; // a part of the message when it does not
};

TEST(IpsPatch, HandMadePatchesApplyOrAreRefusedWithTheirReason) {
    const Bytes rom(6, 0x11);
    // A record is an offset of three bytes and a size of two, highest byte first, then the data: 0
    // 0 2, 0 2, AA BB writes two bytes at offset 2. A size of 0 makes it a run, with a count of
    // two bytes and one value: 0 0 1, 0 0, 0 3, CC writes CC three times from offset 1. Three
    // bytes after "EOF" give the size to cut the result to.
    const IpsCase cases[] = {
        {"plain record",
         Cat({Text("PATCH"), {0, 0, 2, 0, 2, 0xAA, 0xBB}, Text("EOF")}),
         rom,
         {0x11, 0x11, 0xAA, 0xBB, 0x11, 0x11},
         nullptr},
        {"run-length record",
         Cat({Text("PATCH"), {0, 0, 1, 0, 0, 0, 3, 0xCC}, Text("EOF")}),
         rom,
         {0x11, 0xCC, 0xCC, 0xCC, 0x11, 0x11},
         nullptr},
        {"truncation", Cat({Text("PATCH"), Text("EOF"), {0, 0, 4}}), rom, Bytes(4, 0x11), nullptr},
        {"record past the end grows the file with zero bytes",
         Cat({Text("PATCH"), {0, 0, 8, 0, 1, 0x77}, Text("EOF")}),
         rom,
         {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0, 0, 0x77},
         nullptr},
        {"records in order, a later one wins",
         Cat({Text("PATCH"), {0, 0, 0, 0, 2, 1, 2}, {0, 0, 1, 0, 0, 0, 2, 9}, Text("EOF")}),
         rom,
         {1, 9, 9, 0x11, 0x11, 0x11},
         nullptr},
        {"empty ROM", Cat({Text("PATCH"), {0, 0, 0, 0, 1, 5}, Text("EOF")}), {}, {5}, nullptr},
        {"no EOF", Cat({Text("PATCH"), {0, 0, 2, 0, 2, 0xAA, 0xBB}}), rom, {}, "\"EOF\""},
        {"record cut short", Cat({Text("PATCH"), {0, 0, 2, 0, 4, 0xAA}}), rom, {}, "lacks 3"},
        {"size cut short", Cat({Text("PATCH"), {0, 0, 2, 0}}), rom, {}, "lacks its size"},
        {"run cut short", Cat({Text("PATCH"), {0, 0, 2, 0, 0, 0}}), rom, {}, "run-length"},
        {"run of length 0",
         Cat({Text("PATCH"), {0, 0, 1, 0, 0, 0, 0, 0x22}, Text("EOF")}),
         rom,
         {},
         "length of 0"},
        {"run of length 0 past an empty ROM",
         Cat({Text("PATCH"), {0, 0, 5, 0, 0, 0, 0, 0x22}, Text("EOF")}),
         {},
         {},
         "length of 0"},
        {"junk after EOF", Cat({Text("PATCH"), Text("EOF"), {1, 2}}), rom, {}, "2 bytes follow"},
        {"no patch at all", Text("PATCx"), rom, {}, "no patch"},
        {"empty file", {}, rom, {}, "empty"},
    };
    for (const IpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte that no case expects, put there so that a refused patch which still touched the
        // output is noticed below.
        Bytes out = {0xEE};
        std::string error;
        bool ok = ApplyPatchToRom(c.patch, c.rom, "rom.smc", &out, nullptr, &error);
        if (c.error == nullptr) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(out, c.expected);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(Contains(error, c.error)) << error;
            EXPECT_EQ(out, Bytes{0xEE}); // nothing half-made handed back
        }
    }
}

struct IpsMakeCase {
    const char* name;
    Bytes source;
    Bytes target;
    Bytes expected; // the whole patch
};

TEST(IpsPatch, MadePatchesUseTheShorterRecordAndTheTruncationSize) {
    Bytes base(64, 0);
    Bytes run = base;
    // Twenty equal bytes cost 8 as a run-length record against 5 + 20 = 25 as a plain one.
    std::fill(run.begin() + 10, run.begin() + 30, 0x55);
    Bytes mixed = base;
    const uint8_t changed[] = {1, 2, 7, 7, 7, 3};
    // Lands on offsets 4 to 9 with the three sevens at 6 to 8. Kept whole it costs 5 + 6 = 11
    // bytes; splitting the sevens off would cost 7 + 8 + 6 = 21.
    std::copy(std::begin(changed), std::end(changed), mixed.begin() + 4);
    Bytes gapped = base;
    // Offsets 2 and 7 in one record cost 5 + 6 = 11 bytes, two records of one byte 6 + 6 = 12.
    // Bridging pays as long as the gap is shorter than the 5 bytes a new record's offset and size
    // take.
    gapped[2] = 1;
    gapped[7] = 2;  // four unchanged bytes between: one record
    gapped[20] = 3; // twelve: a record of its own
    Bytes grown = base;
    grown.insert(grown.end(), {9, 9});
    // Forty zeros over bytes of which six in the middle are zero already.
    Bytes nonzero(64, 0x31);
    // Offsets 27 to 32 are zero on both sides, while the target is zero from 10 to 49. One run
    // over all forty costs 8 bytes; leaving the matching six out would take two runs and 16.
    std::fill_n(nonzero.begin() + 27, 6, 0);
    Bytes zeroed = nonzero;
    std::fill_n(zeroed.begin() + 10, 40, 0);
    // Two runs three unchanged bytes apart: two run-length records, not
    // one region of run, plain gap and run.
    Bytes twoRuns = base;
    // The runs cover 5 to 24 and 28 to 47. As two run-length records they cost 16 bytes, where a
    // plain record from 5 to 47 would cost 5 + 43 = 48.
    std::fill_n(twoRuns.begin() + 5, 20, 0x55);
    std::fill_n(twoRuns.begin() + 28, 20, 0x66);
    const IpsMakeCase cases[] = {
        {"a run of twenty: one run-length record", base, run,
         Cat({Text("PATCH"), {0, 0, 10, 0, 0, 0, 20, 0x55}, Text("EOF")})},
        {"a short run stays inside the plain record", base, mixed,
         Cat({Text("PATCH"), {0, 0, 4, 0, 6, 1, 2, 7, 7, 7, 3}, Text("EOF")})},
        {"small gaps are bridged, large ones are not", base, gapped,
         Cat({Text("PATCH"), {0, 0, 2, 0, 6, 1, 0, 0, 0, 0, 2}, {0, 0, 20, 0, 1, 3}, Text("EOF")})},
        {"a longer target is written out", base, grown,
         Cat({Text("PATCH"), {0, 0, 64, 0, 2, 9, 9}, Text("EOF")})},
        {"a shorter target gets the truncation size", base, Bytes(40, 0),
         Cat({Text("PATCH"), Text("EOF"), {0, 0, 40}})},
        {"no change at all", base, base, Cat({Text("PATCH"), Text("EOF")})},
        {"a run covers the bytes that match already", nonzero, zeroed,
         Cat({Text("PATCH"), {0, 0, 10, 0, 0, 0, 40, 0}, Text("EOF")})},
        {"runs close together stay runs", base, twoRuns,
         Cat({Text("PATCH"),
              {0, 0, 5, 0, 0, 0, 20, 0x55},
              {0, 0, 28, 0, 0, 0, 20, 0x66},
              Text("EOF")})},
    };
    for (const IpsMakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes patch;
        std::string error;
        ASSERT_TRUE(CreateIps(c.source, c.target, &patch, &error)) << error;
        // The patch is compared byte for byte, so a change in how records are chosen fails here
        // even when the patch still applies. The second half then shows that the expected bytes
        // really do lead to the target.
        EXPECT_EQ(patch, c.expected);
        Bytes out;
        ASSERT_TRUE(ApplyIps(patch.data(), patch.size(), c.source, &out, &error)) << error;
        EXPECT_EQ(out, c.target);
    }
}

// The fewest bytes any records can take to write the changes of `target`
// over `source`, by trying every record over every stretch: a plain record
// of 5 + n bytes anywhere, a run-length record of 8 where the target's
// bytes are one value. For small inputs only.
size_t FewestIpsBytes(const Bytes& source, const Bytes& target) {
    const size_t n = target.size();
    std::vector<size_t> best(n + 1, SIZE_MAX); // the bytes before i all done
    best[0] = 0;
    for (size_t i = 0; i < n; ++i) {
        if (best[i] == SIZE_MAX)
            continue;
        // An unchanged byte costs nothing. Bytes past the source's end have nothing to match, so
        // they must be written even when they are zero.
        if (i < source.size() && source[i] == target[i])
            best[i + 1] = std::min(best[i + 1], best[i]);
        for (size_t j = i + 1; j <= n; ++j) {
            // Records may also cover unchanged bytes, which is how bridged gaps and runs over
            // matching bytes come into the comparison.
            best[j] = std::min(best[j], best[i] + 5 + (j - i));
            if (std::all_of(target.begin() + long(i), target.begin() + long(j),
                            [&](uint8_t b) { return b == target[i]; }))
                best[j] = std::min(best[j], best[i] + 8);
        }
    }
    // For an empty target this is best[0], which is 0: no records are needed.
    return best[n];
}

TEST(IpsPatch, MadePatchesAreAsShortAsAnyRecordsAllow) {
    // Small pairs over few byte values, so that runs, matches and short
    // gaps abound.
    std::mt19937 random(3);
    // The generator's fixed seed makes a failing round come up again at the next run, and
    // SCOPED_TRACE gives its number.
    for (int round = 0; round < 3000; ++round) {
        const size_t size = 1 + random() % 40;
        Bytes source(size);
        for (uint8_t& b : source)
            b = uint8_t(random() % 3);
        Bytes target = source;
        for (size_t k = 0, edits = random() % 12; k < edits; ++k) {
            const size_t at = random() % size;
            // Each edit fills 1 to 9 bytes with one value, cut at the end of the target: at offset
            // 38 of 40, at most 2 bytes are written. As at is below size, the count is never 0.
            std::fill_n(target.begin() + long(at), std::min<size_t>(random() % 9 + 1, size - at),
                        uint8_t(random() % 3));
        }
        // Every fifth round adds 0 to 5 bytes, so that some targets reach past the source and
        // their tail has to be written out.
        if (round % 5 == 0)
            target.resize(size + random() % 6, uint8_t(random() % 3));
        SCOPED_TRACE(round);
        Bytes patch;
        std::string error;
        ASSERT_TRUE(CreateIps(source, target, &patch, &error)) << error;
        // The bytes outside the records: 5 for "PATCH", 3 for "EOF", and 3 more for a truncation
        // size when the target is the shorter one. What is left of the patch must equal the fewest
        // bytes found by trying everything.
        const size_t frame = 5 + 3 + (target.size() < source.size() ? 3 : 0);
        EXPECT_EQ(patch.size(), frame + FewestIpsBytes(source, target));
        Bytes out;
        ASSERT_TRUE(ApplyIps(patch.data(), patch.size(), source, &out, &error)) << error;
        EXPECT_TRUE(out == target);
    }
}

// The letters "EOF" are 45 4F 46, which are also the three bytes of offset 0x454F46. A record
// starting there would be taken for the end of the patch, and the changes from it on would be
// lost.
TEST(IpsPatch, NoRecordStartsAtTheOffsetThatReadsAsEof) {
    // The extra 0x100 bytes leave room behind the offset for the run of 40.
    Bytes source(IPS_EOF_OFFSET + 0x100, 0);
    for (bool asRun : {false, true}) {
        SCOPED_TRACE(asRun ? "run" : "plain");
        Bytes target = source;
        if (asRun)
            std::fill_n(target.begin() + IPS_EOF_OFFSET, 40, 0x42);
        else
            target[IPS_EOF_OFFSET] = 0x42;
        Bytes patch;
        std::string error;
        ASSERT_TRUE(CreateIps(source, target, &patch, &error)) << error;
        // The first record starts a byte early and takes the unchanged byte.
        const Bytes first = {0x45, 0x4F, 0x45, 0x00, 0x02, 0x00, 0x42};
        // Checked first because std::equal reads first.size() bytes from patch.begin() + 5 without
        // looking at where the patch ends.
        ASSERT_GE(patch.size(), 5 + first.size());
        EXPECT_TRUE(std::equal(first.begin(), first.end(), patch.begin() + 5));
        IpsInfo info;
        ASSERT_TRUE(ReadIps(patch.data(), patch.size(), &info, &error)) << error;
        // Looks at the remaining records as well: in the run case the bytes after the first record
        // still have to be written, and none of those records may begin at the offset either.
        for (const IpsRecord& r : info.records)
            EXPECT_NE(r.offset, IPS_EOF_OFFSET);
        Bytes out;
        ASSERT_TRUE(ApplyIps(patch.data(), patch.size(), source, &out, &error)) << error;
        EXPECT_TRUE(out == target);
    }
}

TEST(IpsPatch, ChangesBeyondSixteenMebibytesAreRefused) {
    // An IPS offset has three bytes, so 0xFFFFFF is the last place a record can start. The source
    // goes 0x20 bytes past 0x1000000 to have room for a change beyond it.
    Bytes source(0x1000000 + 0x20, 0);
    Bytes target = source;
    target[0x100] = 1; // a large ROM is fine while its changes lie below 16 MiB
    Bytes patch;
    std::string error;
    ASSERT_TRUE(CreateIps(source, target, &patch, &error)) << error;
    // "PATCH" is 5 bytes, the single record 5 + 1 = 6, and "EOF" 3. Equal sizes need no truncation
    // field.
    EXPECT_EQ(patch.size(), 5u + 6 + 3);
    // Sixteen bytes past 0x1000000, an offset that does not fit in three bytes.
    target[0x1000010] = 1;
    EXPECT_FALSE(CreateIps(source, target, &patch, &error));
    EXPECT_TRUE(Contains(error, "16 MiB")) << error;
    target = Bytes(source.begin(), source.end() - 0x10); // cut below: size too big to state
    EXPECT_FALSE(CreateIps(source, target, &patch, &error));
    EXPECT_TRUE(Contains(error, "truncation")) << error;
}

TEST(IpsPatch, WarnsWhenPatchAndRomDisagreeAboutACopierHeader) {
    // Records that end 512 bytes past a headerless ROM: made for one with a header.
    const Bytes rom(0x8000, 0);
    Bytes headered(0x8000 + 512, 0);
    Bytes target = headered;
    // The last byte lies at 0x81FF, so the record ends at 0x8200: the end of the ROM with its
    // header, but 512 bytes past the one without.
    target.back() = 1;
    Bytes patch;
    std::string error;
    ASSERT_TRUE(CreateIps(headered, target, &patch, &error));
    std::vector<std::string> warnings;
    Bytes out;
    // The mismatch is a warning and not an error: the patch still applies, since IPS holds nothing
    // that identifies its ROM.
    ASSERT_TRUE(ApplyPatchToRom(patch, rom, "rom.smc", &out, &warnings, &error)) << error;
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(Contains(warnings[0], "copier header")) << warnings[0];
    // The same patch on the ROM it was made for says nothing.
    warnings.clear();
    ASSERT_TRUE(ApplyPatchToRom(patch, headered, "rom.smc", &out, &warnings, &error)) << error;
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(out, target);
    // A truncation that cuts a headered ROM to a whole one.
    Bytes cut = Cat({Text("PATCH"), Text("EOF"), {0, 0x80, 0}});
    warnings.clear();
    ASSERT_TRUE(ApplyPatchToRom(cut, headered, "rom.smc", &out, &warnings, &error)) << error;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Contains(warnings[0], "without a copier header")) << warnings[0];
}

// ---- BPS ----------------------------------------------------------------

// Source "ABCDEFGH"; every action once, a copy of each kind backwards, a
// target copy that overlaps the bytes it writes.
const Bytes BPS_SOURCE = Text("ABCDEFGH");
// The eighteen bytes are the lengths of the five actions added up: 4 + 2 + 4 + 6 + 2.
const Bytes BPS_TARGET = Text("ABCDxyCDEFCDEFCDAB");
// The set high bit marks the last byte of a number. An action is (length - 1) * 4 + kind: 8C is
// 12, so kind 0 and length 4; 97 is 23, so kind 3 and length 6. A copy's distance keeps its sign
// in the lowest bit: 84 is +2, 8D is -6. Distances count from where the last copy of that kind
// ended, so the second source copy goes from 2 + 4 = 6 back to 0. The target copy starts at 6 with
// ten bytes written, so its last two are bytes it has just put there itself.
const Bytes BPS_BODY = Cat({Text("BPS1"),
                            {0x88, 0x92, 0x80}, // sizes 8 and 18, no metadata
                            {0x8C},             // source read 4: ABCD
                            {0x85, 'x', 'y'},   // target read 2: xy
                            {0x8E, 0x84},       // source copy 4 from +2: CDEF
                            {0x97, 0x8C},       // target copy 6 from +6: CDEFCD
                            {0x86, 0x8D}});     // source copy 2 from -6: AB

TEST(BpsPatch, EachActionOfAHandMadePatch) {
    const Bytes patch = Bps(BPS_BODY, BPS_SOURCE, BPS_TARGET);
    Bytes out;
    std::string error;
    ASSERT_TRUE(
        ApplyBpsTo(patch.data(), patch.size(), BPS_SOURCE.data(), BPS_SOURCE.size(), &out, &error))
        << error;
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABCDxyCDEFCDEFCDAB");
    BpsInfo info;
    ASSERT_TRUE(ReadBps(patch.data(), patch.size(), &info, &error)) << error;
    EXPECT_EQ(info.sourceSize, 8u);
    EXPECT_EQ(info.targetSize, 18u);
    EXPECT_EQ(info.actions[BPS_SOURCE_READ], 1u);
    EXPECT_EQ(info.actions[BPS_TARGET_READ], 1u);
    EXPECT_EQ(info.actions[BPS_SOURCE_COPY], 2u);
    EXPECT_EQ(info.actions[BPS_TARGET_COPY], 1u);
    // Counts the bytes written, not the number of actions: the one target copy wrote six.
    EXPECT_EQ(info.actionBytes[BPS_TARGET_COPY], 6u);
}

TEST(BpsPatch, NumbersSubtractOneAfterEachByte) {
    // Metadata of 200 bytes: 200 = 0x48 + 128 * (0 + 1), written 48 80.
    const std::string metadata(200, 'm');
    Bytes patch;
    std::string error;
    ASSERT_TRUE(
        CreateBpsFrom(BPS_SOURCE.data(), 8, BPS_SOURCE.data(), 8, metadata, &patch, &error));
    // Sizes 8 and 8 take one byte each, 88 88, and the metadata's length follows as 48 80, lowest
    // seven bits first.
    const Bytes head = {'B', 'P', 'S', '1', 0x88, 0x88, 0x48, 0x80};
    ASSERT_GT(patch.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), patch.begin()));
    BpsInfo info;
    ASSERT_TRUE(ReadBps(patch.data(), patch.size(), &info, &error)) << error;
    EXPECT_EQ(info.metadata, metadata);
    // 128 is 00 80, not 80 01.
    Bytes sizes = Cat({Text("BPS1"), {0x00, 0x80, 0x80, 0x80}});
    Bytes empty;
    Bytes big(128, 'z');
    Bytes p2 = Bps(sizes, big, empty);
    ASSERT_TRUE(ReadBps(p2.data(), p2.size(), &info, &error)) << error;
    EXPECT_EQ(info.sourceSize, 128u);
    EXPECT_EQ(info.targetSize, 0u);
}

struct BpsBadCase {
    const char* name;
    Bytes patch;
    Bytes source;
    const char* error;
};

TEST(BpsPatch, DamagedOrForeignPatchesAreRefusedWithTheirReason) {
    const Bytes good = Bps(BPS_BODY, BPS_SOURCE, BPS_TARGET);
    Bytes flipped = good;
    // Byte 10 is the literal 'y', which becomes 'x'. The actions stay well formed, so it is the
    // patch's own checksum that has to show the damage.
    flipped[10] ^= 0x01;
    Bytes wrongTarget = good;
    // The last twelve bytes are the source's, the target's and the patch's checksums, so size - 8
    // is the first byte of the target's. The patch's own has to be computed again afterwards, or
    // the refusal would come from there and the target's would not be tested.
    wrongTarget[wrongTarget.size() - 8] ^= 0xFF; // target checksum, patch checksum refreshed
    wrongTarget.resize(wrongTarget.size() - 4);
    PutCrc(wrongTarget, PatchCrc32(wrongTarget.data(), wrongTarget.size()));
    // Here targetSize is the encoded byte and not the plain number: 0x8A stands for 10. All three
    // checksums are filled in, so the source's and the patch's hold and the refusal must come from
    // the actions. The target's is that of no bytes at all, since none of these actions gives a
    // whole target.
    auto withActions = [](const Bytes& actions, uint8_t targetSize) {
        return Bps(Cat({Text("BPS1"), {0x88, targetSize, 0x80}, actions}), BPS_SOURCE, {});
    };
    // How the action bytes break their rule: A4 is a source read of 10 from a source of 8; 87 80
    // copies 2 bytes from output offset 0 before anything is written; 82 83 goes to source offset
    // -1; 9C writes 8 into a target of 4, and 80 writes just 1; FD wants 32 literal bytes and none
    // follow. Twelve zero bytes never set the high bit that ends a number.
    const BpsBadCase cases[] = {
        {"patch checksum fails", flipped, BPS_SOURCE, "own checksum fails"},
        {"another ROM of the same size", good, Text("ABCDEFGX"), "another ROM"},
        {"a ROM of another size", good, Text("ABCDEFG"), "ROM of 8 bytes"},
        {"cut short", Bytes(good.begin(), good.end() - 5), BPS_SOURCE, "damaged"},
        {"only the magic", Text("BPS1"), BPS_SOURCE, "cut short"},
        {"target checksum fails", wrongTarget, BPS_SOURCE, "patched ROM's checksum"},
        {"source read past the source", withActions({0xA4}, 0x8A), BPS_SOURCE, "past the source"},
        {"target copy of unwritten bytes", withActions({0x87, 0x80}, 0x82), BPS_SOURCE,
         "not yet written"},
        {"source copy before the start", withActions({0x82, 0x83}, 0x81), BPS_SOURCE,
         "before the start"},
        {"actions write too much", withActions({0x9C}, 0x84), BPS_SOURCE, "writes past"},
        {"actions write too little", withActions({0x80}, 0x84), BPS_SOURCE, "not the target"},
        {"target read past the patch", withActions({0xFD}, 0xA0), BPS_SOURCE, "past the end"},
        {"a number beyond 64 bits", withActions(Bytes(12, 0x00), 0x84), BPS_SOURCE, "cut short"},
    };
    for (const BpsBadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out = {0xEE};
        std::string error;
        EXPECT_FALSE(ApplyPatchToRom(c.patch, c.source, "rom.smc", &out, nullptr, &error));
        EXPECT_TRUE(Contains(error, c.error)) << error;
        EXPECT_EQ(out, Bytes{0xEE});
    }
}

TEST(BpsPatch, CopierHeaderStaysOutOfThePatchAndIsKeptOnApply) {
    Bytes clean = test_files::PatternBytes(0x8000, 3);
    Bytes modified = clean;
    // Without the header this is offset 0x100, and in the file with the header 0x300. The two
    // formats are told apart by this below.
    modified[0x100] ^= 0xFF;
    modified.insert(modified.end(), 0x8000, 0xFF); // grown to 64 KiB
    Bytes header(512, 0xAB);
    Bytes headeredClean = Cat({header, clean});
    Bytes headeredModified = Cat({header, modified});

    Bytes patch;
    std::string error;
    ASSERT_TRUE(CreatePatchFromRoms(PatchFormat::Bps, headeredClean, "clean.smc", headeredModified,
                                    "modified.smc", "", &patch, nullptr, &error));
    BpsInfo info;
    ASSERT_TRUE(ReadBps(patch.data(), patch.size(), &info, &error)) << error;
    // The sizes are those behind the 512 bytes, on both sides, although the files passed in had
    // them.
    EXPECT_EQ(info.sourceSize, clean.size());
    EXPECT_EQ(info.targetSize, modified.size());
    EXPECT_LT(patch.size(), 64u); // the grown part is one target copy

    // The same patch fits the ROM with its header and without.
    Bytes header2(512, 0x5A);
    Bytes out;
    ASSERT_TRUE(ApplyPatchToRom(patch, Cat({header2, clean}), "rom.smc", &out, nullptr, &error))
        << error;
    EXPECT_TRUE(out == Cat({header2, modified}));
    ASSERT_TRUE(ApplyPatchToRom(patch, clean, "rom.smc", &out, nullptr, &error)) << error;
    EXPECT_TRUE(out == modified);

    // IPS counts the header: the change lies 512 bytes further on.
    ASSERT_TRUE(CreatePatchFromRoms(PatchFormat::Ips, headeredClean, "clean.smc", headeredModified,
                                    "modified.smc", "", &patch, nullptr, &error));
    IpsInfo ips;
    ASSERT_TRUE(ReadIps(patch.data(), patch.size(), &ips, &error)) << error;
    ASSERT_FALSE(ips.records.empty());
    EXPECT_EQ(ips.records[0].offset, 512u + 0x100);

    // Only one of the pair with a header: said, and left out.
    std::vector<std::string> warnings;
    ASSERT_TRUE(CreatePatchFromRoms(PatchFormat::Bps, clean, "clean.smc", headeredModified,
                                    "modified.smc", "", &patch, &warnings, &error));
    // The pair is still made into a patch; that one side had its header taken off is told by a
    // single warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Contains(warnings[0], "only the modified")) << warnings[0];
}

// Both conditions must hold: the extension, in either case of letters, and a size 512 bytes over a
// multiple of 0x400 or more with a ROM behind it.
TEST(BpsPatch, OnlySfcAndSmcFilesHaveTheirCopierHeaderLeftOut) {
    const struct {
        const char* name;
        size_t size;
        // The number of bytes to leave out at the front. 0x8200 is 0x8000 + 512, so it gives 512
        // under a matching name; 0x8100 is only 256 over and gives 0.
        uint32_t header;
    } names[] = {
        {"rom.sfc", 0x8200, 512},
        {"dir.x/ROM.SMC", 0x10200, 512},
        {"rom.sfc", 0x8000, 0},
        {"rom.smc", 0x8100, 0},
        {"rom.bin", 0x8200, 0},
        {"rom.fig", 0x8200, 0},
        {"sfc", 0x8200, 0},
        {"rom.sfc.bin", 0x8200, 0},
        // No ROM behind the 512 bytes: the file is taken whole.
        {"rom.sfc", 0x200, 0},
    };
    for (const auto& n : names)
        EXPECT_EQ(BpsCopierHeaderOf(n.name, n.size), n.header) << n.name << " " << n.size;

    // A headered pair named .bin: the patch is of the whole files, and
    // applies to the whole file.
    Bytes clean = Cat({Bytes(512, 0x11), test_files::PatternBytes(0x8000, 4)});
    Bytes modified = clean;
    // One change in the first 512 bytes and one behind them: the first comes back only if the
    // patch covers the whole file.
    modified[3] = 0x22; // in the header
    modified[0x300] ^= 1;
    Bytes patch;
    std::string error;
    ASSERT_TRUE(CreatePatchFromRoms(PatchFormat::Bps, clean, "c.bin", modified, "m.bin", "", &patch,
                                    nullptr, &error));
    BpsInfo info;
    ASSERT_TRUE(ReadBps(patch.data(), patch.size(), &info, &error)) << error;
    EXPECT_EQ(info.sourceSize, clean.size());
    Bytes out;
    ASSERT_TRUE(ApplyPatchToRom(patch, clean, "c.bin", &out, nullptr, &error)) << error;
    EXPECT_TRUE(out == modified);
    // Named .sfc, the header stays out of it.
    ASSERT_TRUE(CreatePatchFromRoms(PatchFormat::Bps, clean, "c.sfc", modified, "m.sfc", "", &patch,
                                    nullptr, &error));
    ASSERT_TRUE(ReadBps(patch.data(), patch.size(), &info, &error)) << error;
    EXPECT_EQ(info.sourceSize, clean.size() - 512);
    // A patch for the ROM behind the header does not fit a .bin file.
    EXPECT_FALSE(ApplyPatchToRom(patch, clean, "c.bin", &out, nullptr, &error));
    EXPECT_TRUE(Contains(error, "ROM of")) << error;

    // A .sfc file of just 512 bytes, on either side of the pair, is a ROM of
    // its own: the patch gives the modified file back, whole.
    const Bytes small = test_files::PatternBytes(512, 6);
    // Taking the 512 bytes for a header would leave an empty ROM and lose their contents. The
    // pairs put such a file on the source side, the target side, and before a target of another
    // size.
    const Bytes pairs[][2] = {{small, Bytes()}, {Bytes(), small}, {small, Bytes(600, 0x5A)}};
    for (const auto& pair : pairs) {
        ASSERT_TRUE(CreatePatchFromRoms(PatchFormat::Bps, pair[0], "c.sfc", pair[1], "m.sfc", "",
                                        &patch, nullptr, &error))
            << error;
        ASSERT_TRUE(ApplyPatchToRom(patch, pair[0], "c.sfc", &out, nullptr, &error)) << error;
        EXPECT_TRUE(out == pair[1]) << pair[0].size() << " -> " << pair[1].size();
    }
}

// ---- Both, made and applied back ----------------------------------------

struct Edit {
    const char* name;
    size_t sourceSize;
    // Zero bytes put in front of the ROM, 0 or 512 of them. Changes have to stay behind them: a
    // BPS patch between .smc files leaves the header out, so an edit inside it would not come back
    // and the comparison would fail.
    size_t header;
    void (*change)(Bytes& rom, size_t header);
};

TEST(PatchRoundTrip, MadePatchesGiveTheModifiedRomBack) {
    const Edit edits[] = {
        {"first byte", 0x10000, 0, [](Bytes& r, size_t h) { r[h] ^= 1; }},
        {"middle", 0x10000, 512, [](Bytes& r, size_t) { r[r.size() / 2] ^= 1; }},
        {"last byte", 0x10000, 512, [](Bytes& r, size_t) { r.back() ^= 1; }},
        {"grown", 0x10000, 0, [](Bytes& r, size_t) { r.resize(r.size() + 0x8000, 0x33); }},
        {"cut", 0x10000, 512, [](Bytes& r, size_t) { r.resize(r.size() - 0x8000); }},
        {"thousands of scattered edits", 0x40000, 512,
         [](Bytes& r, size_t h) {
             // The step 7919 * 13 = 102947 is odd and the ROM has 0x40000 bytes, a power of two,
             // so the 3000 offsets are all different and no edit undoes another. The | 1 keeps
             // each XOR value from being 0, and adding h keeps the edits out of the header.
             Bytes noise = test_files::PatternBytes(3000, 9);
             for (size_t i = 0; i < noise.size(); ++i)
                 r[h + (i * 7919 * 13) % (r.size() - h)] ^= uint8_t(noise[i] | 1);
         }},
        {"from an empty ROM", 0, 0,
         [](Bytes& r, size_t) {
             // The same block twice over: with an empty source there is nothing to copy from
             // there, but the second half can be taken from the target already written.
             Bytes fresh = test_files::PatternBytes(0x3000, 12);
             r.insert(r.end(), fresh.begin(), fresh.end());
             r.insert(r.end(), fresh.begin(), fresh.end());
         }},
        {"padding written into", 0x20000, 0,
         [](Bytes& r, size_t) {
             // Padding of one value broken by a zero every 0x1234 bytes, so long runs and single
             // bytes alternate.
             std::fill(r.begin() + 0x10000, r.end(), 0xFF);
             for (size_t i = 0x10000; i < r.size(); i += 0x1234)
                 r[i] = 0;
         }},
        {"a block moved and one repeated", 0x20000, 0,
         [](Bytes& r, size_t) {
             // These 0x800 bytes exist in the source and can be copied from it. The fresh block
             // below does not, so its first use must be written out and its second can be copied
             // from the target.
             std::copy_n(r.begin() + 0x1000, 0x800, r.begin() + 0x9000);
             Bytes fresh = test_files::PatternBytes(0x300, 11);
             std::copy(fresh.begin(), fresh.end(), r.begin() + 0x4000);
             std::copy(fresh.begin(), fresh.end(), r.begin() + 0x6000);
         }},
    };
    for (const Edit& e : edits) {
        for (PatchFormat format : {PatchFormat::Ips, PatchFormat::Bps}) {
            SCOPED_TRACE(std::string(e.name) + " " + PatchFormatName(format));
            Bytes clean = Cat({Bytes(e.header, 0), test_files::PatternBytes(e.sourceSize, 5)});
            Bytes modified = clean;
            e.change(modified, e.header);
            Bytes patch;
            std::string error;
            ASSERT_TRUE(CreatePatchFromRoms(format, clean, "clean.smc", modified, "modified.smc",
                                            "", &patch, nullptr, &error))
                << error;
            Bytes out;
            ASSERT_TRUE(ApplyPatchToRom(patch, clean, "rom.smc", &out, nullptr, &error)) << error;
            EXPECT_TRUE(out == modified);
            if (format == PatchFormat::Bps &&
                std::string(e.name) == "a block moved and one repeated") {
                // Copies, not the bytes themselves.
                EXPECT_LT(patch.size(), 0x300u + 64);
                // The size limit above leaves room for the 0x300 fresh bytes once and 64 more for
                // everything else; the counts here show that copies of both kinds made that
                // possible.
                BpsInfo info;
                ASSERT_TRUE(ReadBps(patch.data(), patch.size(), &info, &error));
                EXPECT_GE(info.actions[BPS_SOURCE_COPY], 1u);
                EXPECT_GE(info.actions[BPS_TARGET_COPY], 1u);
            }
        }
    }
}

TEST(PatchInfo, DescribesWhatEachFormatHolds) {
    std::string text;
    std::string error;
    // A plain record of 2 bytes at offset 2 and a run of 3 at 0x100, which gives 2 + 3 = 5 bytes
    // written and an end at 0x103. The three bytes after "EOF" are 0x8000 = 32768.
    const Bytes ips = Cat({Text("PATCH"),
                           {0, 0, 2, 0, 2, 0xAA, 0xBB},
                           {0, 1, 0, 0, 0, 0, 3, 1},
                           Text("EOF"),
                           {0, 0x80, 0}});
    ASSERT_TRUE(DescribePatch(ips, &text, &error)) << error;
    EXPECT_EQ(text, "format: IPS\nrecords: 2\nplain-records: 1\nrun-length-records: 1\n"
                    "bytes-written: 5\nend-offset: 0x000103\ntruncation: 32768\n");
    Bytes bps = Bps(BPS_BODY, BPS_SOURCE, BPS_TARGET);
    // Breaks the patch's own checksum, the last four bytes. Applying such a patch is refused, but
    // describing it still succeeds and reports the failure in the text.
    bps[bps.size() - 1] ^= 0x10;
    ASSERT_TRUE(DescribePatch(bps, &text, &error)) << error;
    EXPECT_TRUE(Contains(text, "format: BPS\nsource-size: 8\ntarget-size: 18\n")) << text;
    EXPECT_TRUE(Contains(text, "(FAILS: computed ")) << text;
    EXPECT_TRUE(Contains(text, "target-copy: 1 actions, 6 bytes\n")) << text;
    EXPECT_FALSE(DescribePatch(Text("hello"), &text, &error));
    EXPECT_TRUE(Contains(error, "no patch")) << error;
}

// ---- Header checksum ----------------------------------------------------

TEST(HeaderChecksum, FixWritesTheChecksumOfTheMirroredImageWithAConsistentPair) {
    for (uint32_t size : {0x40000u, 0x30000u}) { // a power of two, and one that mirrors
        SCOPED_TRACE(size);
        Bytes image = test_files::PatternBytes(size, 7);
        PutHeader(image, LOROM_HEADER_AT, "FIX ME", 0x20, 0, 0x8000);
        BreakChecksumPair(image, LOROM_HEADER_AT);
        // The ROM starts 512 bytes into the file, and the calls below are told so; the sum is to
        // be taken over the image alone.
        Bytes file = Cat({Bytes(512, 0), image});
        RomHeaderInfo before;
        ASSERT_TRUE(FixRomChecksum(file.data(), uint32_t(file.size()), 512, &before));
        EXPECT_FALSE(before.checksumOk);
        RomHeaderInfo after;
        ASSERT_TRUE(ReadRomHeader(file.data(), uint32_t(file.size()), 512, &after));
        EXPECT_TRUE(after.checksumOk);
        // The checksum and its complement are bitwise opposites, so their four bytes add up to
        // 0x1FE whatever the value. The sum computed before the fix, while the stored pair was
        // still broken, can therefore be the one that holds after it.
        EXPECT_EQ(after.checksum, before.computed);
        // Now consistent, the plain sum of the image agrees.
        EXPECT_EQ(ComputeRomChecksum(file.data() + 512, size), after.checksum);
    }
    Bytes noise = test_files::PatternBytes(0x8000, 8);
    Bytes copy = noise;
    // No header is found in these bytes, so the call fails and must leave them untouched. The null
    // shows that the earlier header information need not be asked for.
    EXPECT_FALSE(FixRomChecksum(noise.data(), uint32_t(noise.size()), 0, nullptr));
    EXPECT_TRUE(noise == copy);
}

} // namespace
