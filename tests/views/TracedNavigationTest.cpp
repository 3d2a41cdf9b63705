// Moving around the traced rows without a window: what a Go To text names,
// hexadecimal byte texts, the byte and text searches going round the end,
// and the places visited.
#include "TracedNavigation.h"
#include "Notation.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Rows of fixed texts, each one byte at its row number.
class FixedRows : public RowSource {
public:
    explicit FixedRows(std::vector<std::string> texts) : m_texts(std::move(texts)) {}
    int Count() const override { return int(m_texts.size()); }
    // Row must lie from 0 to Count() - 1, since it indexes the vector directly.
    std::string Text(int row) const override { return m_texts[size_t(row)]; }
    RowKind Kind(int) const override { return RowKind::INSTRUCTION; }
    uint32_t OffsetOf(int row) const override { return uint32_t(row); }
    uint32_t LengthOf(int) const override { return 1; }
    // Offsets and rows are the same numbers here, so the lookup is only a range check: with five
    // texts, offset 4 gives row 4 and offset 5 gives -1.
    int RowOf(uint32_t offset) const override { return offset < m_texts.size() ? int(offset) : -1; }

private:
    std::vector<std::string> m_texts;
};

} // namespace

TEST(TracedNavigationTest, GoToTextsNameLabelsOffsetsAndEveryMirror) {
    const std::map<std::string, uint32_t> labels = {{"Reset", 0x10}, {"BEEF", 0x20}};
    // Stands in for the label lookup ParseGoTo is handed. It lowers copies of both names when case
    // is ignored, so the map stays as it is, and writes the offset only on a match.
    auto find = [&](std::string_view name, bool ignoreCase, uint32_t* at) {
        for (const auto& [n, o] : labels) {
            std::string a(n), b(name);
            if (ignoreCase)
                for (std::string* s : {&a, &b})
                    for (char& c : *s)
                        c = char(std::tolower(static_cast<unsigned char>(c)));
            if (a == b) {
                *at = o;
                return true;
            }
        }
        return false;
    };
    struct Case {
        const char* text;
        unsigned notation;
        RomMap map;
        bool ok;
        uint32_t offset;
    };
    // 1 MiB, so 0xFFFFF is the last valid offset and 0x100000 the first one refused.
    const uint32_t size = 0x100000;
    // LoROM maps 32 KiB a bank: $018000 is bank 1, so 1 * 0x8000 + 0 = 0x8000, and bank 80 mirrors
    // bank 00. HiROM maps 64 KiB a bank, with C0 and 40 both starting at offset 0. BEEF would also
    // be a valid hexadecimal offset within the size, so only the label's precedence gives 0x20.
    const Case cases[] = {
        {"Reset", OFFSET_HEX, ROM_MAP_LOROM, true, 0x10},
        {" reset ", OFFSET_DECIMAL, ROM_MAP_LOROM, true, 0x10}, // case and blanks
        {"BEEF", OFFSET_HEX, ROM_MAP_LOROM, true, 0x20},        // a label before a number
        {"100", OFFSET_DECIMAL, ROM_MAP_LOROM, true, 100},
        {"100", OFFSET_HEX, ROM_MAP_LOROM, true, 0x100},
        {"$1F0", OFFSET_HEX, ROM_MAP_LOROM, true, 0x1F0},
        {"00/8056", OFFSET_LOROM, ROM_MAP_LOROM, true, 0x56},
        {"80:8056", OFFSET_LOROM, ROM_MAP_LOROM, true, 0x56}, // FastROM mirror
        {"$018000", OFFSET_LOROM, ROM_MAP_LOROM, true, 0x8000},
        {"C0/1234", OFFSET_HIROM, ROM_MAP_HIROM, true, 0x1234},
        {"40:1234", OFFSET_HIROM, ROM_MAP_HIROM, true, 0x1234},
        {"00/9234", OFFSET_HIROM, ROM_MAP_HIROM, true, 0x9234},
        {"7E/0000", OFFSET_LOROM, ROM_MAP_LOROM, false, 0}, // RAM
        {"00/1000", OFFSET_LOROM, ROM_MAP_LOROM, false, 0}, // the low half of a LoROM bank
        {"100000", OFFSET_HEX, ROM_MAP_LOROM, false, 0},    // the ROM's end
        {"12AB", OFFSET_DECIMAL, ROM_MAP_LOROM, false, 0},
        {"Nowhere", OFFSET_HEX, ROM_MAP_LOROM, false, 0},
        {"", OFFSET_HEX, ROM_MAP_LOROM, false, 0},
    };
    for (const Case& c : cases) {
        // No case expects this value, so a success that leaves the offset unwritten fails the
        // comparison below.
        uint32_t offset = 0xDEAD;
        std::string error;
        const bool ok = ParseGoTo(c.text, c.notation, c.map, size, find, &offset, &error);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << error;
        if (ok && c.ok) {
            EXPECT_EQ(offset, c.offset) << c.text;
        }
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(TracedNavigationTest, HexBytesAndTheirSearchGoRoundTheEnd) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ParseHexBytes("A9 00 8d", &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xA9, 0x00, 0x8D}));
    EXPECT_TRUE(ParseHexBytes("$a9,$00", &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xA9, 0x00}));
    // Digits must come in whole pairs: a lone digit, a pair split by a blank and an empty text are
    // all refused.
    for (const char* bad : {"", "A", "A 9", "G0", "A9 0"})
        EXPECT_FALSE(ParseHexBytes(bad, &bytes)) << bad;

    // A copier header of two bytes in front: offsets count behind it.
    const std::vector<uint8_t> file = {0xA9, 0x00, 1, 0xA9, 0x00, 2, 3, 0xA9, 0x00, 0xA9};
    // The base of 2 leaves an image of 8 bytes. The needle at file index 3 is therefore offset 1
    // and the one at index 7 is offset 5, while the copy inside the header must never be found.
    const RomBytes rom{file.data(), file.size(), 2};
    const std::vector<uint8_t> needle = {0xA9, 0x00};
    uint32_t at = 0;
    ASSERT_TRUE(FindBytes(rom, needle, 0, true, &at));
    EXPECT_EQ(at, 1u);
    // The search begins past the given offset, so a match at 1 is not found again and repeated
    // calls move on.
    ASSERT_TRUE(FindBytes(rom, needle, 1, true, &at));
    EXPECT_EQ(at, 5u);
    ASSERT_TRUE(FindBytes(rom, needle, 5, true, &at)); // round the end
    EXPECT_EQ(at, 1u);
    ASSERT_TRUE(FindBytes(rom, needle, 1, false, &at)); // backward, round the start
    EXPECT_EQ(at, 5u);
    ASSERT_TRUE(FindBytes(rom, needle, 5, false, &at));
    EXPECT_EQ(at, 1u);
    EXPECT_FALSE(FindBytes(rom, {0x55}, 0, true, &at));
    // Nine bytes would fit the ten of the file but not the eight behind the header.
    EXPECT_FALSE(FindBytes(rom, std::vector<uint8_t>(9, 0), 0, true, &at)); // longer than the image
}

TEST(TracedNavigationTest, TextSearchIgnoresCaseAndGoesRound) {
    const FixedRows rows({"Reset:", "  LDA #$00", "  sta $2100", "Loop:", "  STA $2100"});
    EXPECT_EQ(FindRowText(rows, 0, "STA $21", true), 2);
    EXPECT_EQ(FindRowText(rows, 2, "STA $21", true), 4);
    EXPECT_EQ(FindRowText(rows, 4, "STA $21", true), 2);
    // The last argument is the direction, not case sensitivity: backward from row 2 passes rows 1
    // and 0, then comes round to row 4, whose capitals still match.
    EXPECT_EQ(FindRowText(rows, 2, "sta $21", false), 4);
    EXPECT_EQ(FindRowText(rows, 0, "reset", true), 0); // only itself: found on coming round
    EXPECT_EQ(FindRowText(rows, 0, "JSR", true), -1);
}

TEST(TracedNavigationTest, BackAndForwardRetraceThePlacesVisited) {
    PlaceHistory h;
    uint32_t to = 0;
    EXPECT_FALSE(h.Back(1, &to));
    h.Leave(10); // 10 -> 20
    h.Leave(20); // 20 -> 30
    // Back takes the place being left, 30, so that Forward could return to it.
    ASSERT_TRUE(h.Back(30, &to));
    EXPECT_EQ(to, 20u);
    ASSERT_TRUE(h.Back(20, &to));
    EXPECT_EQ(to, 10u);
    EXPECT_FALSE(h.CanGoBack());
    ASSERT_TRUE(h.Forward(10, &to));
    EXPECT_EQ(to, 20u);
    h.Leave(20); // a new place forgets what lay forward
    EXPECT_FALSE(h.CanGoForward());
    // Ten more places than the history holds, so the oldest must be dropped.
    for (uint32_t k = 0; k < PlaceHistory::LIMIT + 10; ++k)
        h.Leave(k + 1000);
    size_t back = 0;
    // Each step back uses up one remembered place, so the count of successes is the number that
    // were kept.
    while (h.Back(0, &to))
        ++back;
    EXPECT_EQ(back, PlaceHistory::LIMIT);
}
