// CString: 8-bit text whose bytes survive unchanged, with bounded access.
#include "CString.h"

#include <gtest/gtest.h>

TEST(String, EveryByteValueSurvives) {
    std::string all;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
    for (int byte = 0; byte < 256; ++byte)
        all += char(byte);
    // The length is passed because the first byte is 0; text measured up to its terminator would
    // be empty.
    CString text(all.data(), int(all.size()));
    ASSERT_EQ(text.GetLength(), 256);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(uint8_t(text[byte]), byte);
    // Two more 0xA0 bytes make that value occur at 160, 256 and 257, so the forward and backward
    // searches must give different answers.
    CString copy = text + CString("\xA0\xA0");
    EXPECT_EQ(copy.GetLength(), 258);
    EXPECT_EQ(copy.Find(char(0xA0)), 0xA0);
    EXPECT_EQ(copy.ReverseFind(char(0xA0)), 257);
    EXPECT_EQ(std::string(copy.c_str(), 256), all);
    EXPECT_EQ(copy.c_str()[258], '\0');
}

TEST(String, AccessOutsideTextIsHarmless) {
    CString text("abc");
    EXPECT_EQ(text.GetAt(3), '\0');
    EXPECT_EQ(text.GetAt(-1), '\0');
    EXPECT_EQ(text[100], '\0');
    // Index 3 is the terminator's place: a write there must be dropped, or the text would lose its
    // end.
    text.SetAt(3, 'x');
    text.SetAt(-1, 'x');
    EXPECT_EQ(text, "abc");
    text.SetAt(1, 'B');
    EXPECT_EQ(text, "aBc");
    EXPECT_EQ(CString(nullptr, 5), "");
    EXPECT_EQ(CString(nullptr), "");
    text.Append(nullptr, 4);
    EXPECT_EQ(text, "aBc");
}

TEST(String, PiecesAreBounded) {
    CString text("ABCDEF");
    struct Case {
        CString got;
        const char* expected;
    };
    const Case cases[] = {
        {text.Left(2), "AB"},   {text.Left(0), ""},      {text.Left(99), "ABCDEF"},
        {text.Right(2), "EF"},  {text.Right(-1), ""},    {text.Right(99), "ABCDEF"},
        {text.Mid(2, 2), "CD"}, {text.Mid(-3, 2), "AB"}, {text.Mid(5, 9), "F"},
        {text.Mid(6, 1), ""},   {text.Mid(1, 0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(text.Find('C', 3), -1);
    EXPECT_EQ(text.Find('C', -1), -1);
    EXPECT_EQ(text.Find('F', 5), 5);
    CString edited = text;
    // Two characters remain from index 4, so a count of 10 leaves ABCD. Deleting at 9 removes
    // nothing, inserting at 99 appends and at -2 prepends; each call returns the resulting length.
    EXPECT_EQ(edited.Delete(4, 10), 4);
    EXPECT_EQ(edited.Delete(9), 4);
    EXPECT_EQ(edited.Insert(99, 'Z'), 5);
    EXPECT_EQ(edited.Insert(-2, 'a'), 6);
    EXPECT_EQ(edited, "aABCDZ");
    edited.MakeUpper();
    EXPECT_EQ(edited, "AABCDZ");
}
