// The export text of a line and the bytes that Append, New and Raw produce,
// in memory and in files.
#include "Export.h"
#include "CommandsFixture.h"

#include <gtest/gtest.h>

using namespace commands_test;

namespace {

const std::string A0 = std::string(1, char(0xA0));
// Two instruction lines around a separator, as a run writes them.
const std::string LINE_A = "00/0000: EA\tNOP " + A0 + A0 + "\tM:1 X:1";
const std::string LINE_B = "00/0001: 60\tRTS " + A0 + "x" + A0 + "\tM:1 X:1";
const std::string TEXT_A = "00/0000: EA\tNOP ";
const std::string TEXT_B = "00/0001: 60\tRTS ";

std::string Join(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& p : parts)
        s += p;
    return s;
}

TEST(ExportText, CutsBeforeTheFirstFiller) {
    EXPECT_EQ(ExportText(LINE_A), TEXT_A);
    EXPECT_EQ(ExportText(LINE_B), TEXT_B); // only the first 0xA0 counts
    EXPECT_EQ(ExportText(""), "");
    EXPECT_EQ(ExportText("no filler here\tM:1 X:1"), ""); // no 0xA0: nothing
    EXPECT_EQ(ExportText(A0 + "abc"), "");
}

TEST(ExportText, EachKindFramesTheLinesItsWay) {
    const std::string_view lines[] = {LINE_A, "", LINE_B};
    struct {
        ExportKind kind;
        std::string three; // the three lines above
        std::string none;  // an empty listing
    } cases[] = {
        {ExportKind::Append, Join({"\n", TEXT_A, "\n", "\n", TEXT_B, "\n"}), "\n"},
        {ExportKind::New, Join({TEXT_A, "\n", "\n", TEXT_B, "\n"}), ""},
        {ExportKind::Raw, Join({TEXT_A, "\n", "\n", TEXT_B, "\n"}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(BuildExportText(c.kind, lines).str(), c.three);
        EXPECT_EQ(BuildExportText(c.kind, std::span<const std::string_view>()).str(), c.none);
        // Streamed in pieces through a line source, as the window exports
        // its listing: 60000 lines make several pieces, none much longer
        // than EXPORT_PIECE, and give the same text as the lines one by one.
        const int count = 60000;
        ExportLines source{count, [&](int first, int last, const LineTake& take) {
                               for (int i = first; i < last; ++i)
                                   take(lines[i % 3].data(), int(lines[i % 3].size()));
                           }};
        std::string streamed;
        int pieces = 0;
        EXPECT_TRUE(StreamExportText(c.kind, source, [&](const char* data, size_t size) {
            EXPECT_LE(size, EXPORT_PIECE + 65536);
            streamed.append(data, size);
            ++pieces;
            return true;
        }));
        std::string expected = c.kind == ExportKind::Append ? "\n" : "";
        for (int i = 0; i < count; ++i) {
            const std::string_view one[] = {lines[i % 3]};
            expected += BuildExportText(c.kind == ExportKind::Append ? ExportKind::New : c.kind,
                                        std::span<const std::string_view>(one))
                            .str();
        }
        EXPECT_EQ(streamed, expected);
        EXPECT_GT(pieces, 1);
        // A refused piece stops the export.
        pieces = 0;
        EXPECT_FALSE(StreamExportText(c.kind, source, [&](const char*, size_t) {
            ++pieces;
            return false;
        }));
        EXPECT_EQ(pieces, 1);
    }
}

// Each Append adds a line feed and the lines, and nothing behind them: no
// zero byte, so the file stays text.
TEST(ExportFiles, TwoAppendsAddTheirTextAlone) {
    TempDir dir;
    const std::string path = dir / "out.txt";
    ASSERT_TRUE(WriteText(path, "X"));
    const std::string_view lines[] = {LINE_A};
    const CString text = BuildExportText(ExportKind::Append, lines);
    EXPECT_EQ(AppendExportToFile(CString(path), text), 1);
    EXPECT_EQ(AppendExportToFile(CString(path), text), 1);
    EXPECT_EQ(ReadText(path), "X\n" + TEXT_A + "\n\n" + TEXT_A + "\n");
}

TEST(ExportFiles, AppendOfAnEmptyListingAddsALineFeed) {
    TempDir dir;
    const std::string path = dir / "out.txt";
    ASSERT_TRUE(WriteText(path, "abc"));
    const CString text = BuildExportText(ExportKind::Append, std::span<const std::string_view>());
    EXPECT_EQ(AppendExportToFile(CString(path), text), 1);
    EXPECT_EQ(ReadText(path), "abc\n");
}

TEST(ExportFiles, AppendToAMissingFileCreatesNothing) {
    TempDir dir;
    const std::string path = dir / "missing.txt";
    EXPECT_EQ(AppendExportToFile(CString(path), CString("\nA\n")), 0);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(AppendExportToFile(CString(dir.Path()), CString("\nA\n")), 0); // a folder

    // Through the listing: the lines are not even taken when the file is
    // missing, and are taken (their count too) once the file has been read.
    int taken = 0;
    auto takeLines = [&] {
        ++taken;
        return ExportLines{1, [](int first, int last, const LineTake& take) {
                               for (int i = first; i < last; ++i)
                                   take(LINE_A.data(), int(LINE_A.size()));
                           }};
    };
    EXPECT_EQ(AppendListingToFile(CString(path), takeLines), 0);
    EXPECT_EQ(taken, 0);
    EXPECT_FALSE(Exists(path));
    ASSERT_TRUE(WriteText(path, "X"));
    EXPECT_EQ(AppendListingToFile(CString(path), takeLines), 1);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(ReadText(path), "X\n" + TEXT_A + "\n");
}

TEST(ExportFiles, NewReplacesAnExistingFileExactly) {
    TempDir dir;
    const std::string path = dir / "out.txt";
    ASSERT_TRUE(WriteText(path, std::string(1000, 'Z')));
    const std::string_view lines[] = {LINE_A, "", LINE_B};
    EXPECT_EQ(WriteExportToFile(CString(path), BuildExportText(ExportKind::New, lines)), 1);
    EXPECT_EQ(ReadText(path), TEXT_A + "\n\n" + TEXT_B + "\n");

    // An empty listing leaves an empty file.
    EXPECT_EQ(
        WriteExportToFile(CString(path),
                          BuildExportText(ExportKind::New, std::span<const std::string_view>())),
        1);
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(ReadFile(path).size(), 0u);

    // A path that cannot be created writes nothing.
    EXPECT_EQ(WriteExportToFile(CString(dir / "no/such/folder.txt"), CString("A\n")), 0);
}

} // namespace
