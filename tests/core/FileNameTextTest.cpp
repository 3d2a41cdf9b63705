// File names as text and back: every byte sequence is shown as valid UTF-8
// and reads back to exactly its bytes.
#include "FileNameText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct NameCase {
    const char* what;
    std::string bytes;
    std::string text;
};

const NameCase NAME_CASES[] = {
    {"plain ASCII", "game.sfc", "game.sfc"},
    {"a Latin-1 byte", "rom\xE9.sfc", "rom\\xE9.sfc"},
    {"valid UTF-8 stays", "rom\xC3\xA9.sfc", "rom\xC3\xA9.sfc"},
    {"four-byte UTF-8 stays", "\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
    {"bytes that never start UTF-8", "\xFF\xFE\xC0\xC1", "\\xFF\\xFE\\xC0\\xC1"},
    {"a stray continuation byte",
     "a\x80"
     "b",
     "a\\x80b"},
    {"an overlong slash", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
    {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"a cut-off sequence at the end", "x\xE2\x82", "x\\xE2\\x82"},
    {"a lead byte before ASCII",
     "\xC3"
     "A",
     "\\xC3A"},
    {"a backslash that would read as an escape", "a\\x41", "a\\x5Cx41"},
    {"a backslash that would not", "a\\b\\x4\\", "a\\b\\x4\\"},
    {"a path with folders", "/tmp/d\xE9/n\xE9.txt", "/tmp/d\\xE9/n\\xE9.txt"},
};

class FileNameText : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameText, ShowsAsTextAndReadsBackToTheBytes) {
    const NameCase& c = GetParam();
    EXPECT_EQ(FileNameToText(c.bytes), c.text);
    EXPECT_EQ(FileNameFromText(c.text), c.bytes);
}

// Each case named by its description, in letters and digits.
std::string CaseName(const ::testing::TestParamInfo<NameCase>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Names, FileNameText, ::testing::ValuesIn(NAME_CASES), CaseName);

// Typed escapes take either case of hex digit and give any byte, a zero
// too; an incomplete escape stays as typed.
TEST(FileNameTextTyped, EscapesInEitherCaseGiveTheirBytes) {
    EXPECT_EQ(FileNameFromText("n\\xe9\\xE9\\x2f"), "n\xE9\xE9/");
    EXPECT_EQ(FileNameFromText("\\x00"), std::string(1, '\0'));
    EXPECT_EQ(FileNameFromText("\\xG1\\x1"), "\\xG1\\x1");
}

} // namespace
