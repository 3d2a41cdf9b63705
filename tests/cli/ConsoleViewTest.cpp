// The console view: export texts cut before the first 0xA0 for lines of
// every length, output through a small buffer, progress only when asked.
#include "ConsoleView.h"
#include "TableSet.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using test_files::ReadText;

// The views write to plain descriptors, which each test opens on files in `dir` and closes itself
// before reading the files back.
class ConsoleViewTest : public ::testing::Test {
protected:
    int Open(const char* name) {
        return ::open(dir.File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    ScratchDir dir;
};

TEST_F(ConsoleViewTest, ExportTextOfLinesOfEveryLength) {
    std::mt19937 random(7);
    DisOptions text;
    DisOptions listing;
    listing.format = OutputFormat::Listing;
    int textFd = Open("text");
    int listingFd = Open("listing");
    std::string expectedText, expectedListing;
    {
        // The views live in an inner block so that they are gone before their descriptors are
        // closed. Only textView is flushed by hand; the listing's last lines have to be written
        // when its view is destroyed.
        ConsoleView textView(text, textFd, -1, 4096);
        ConsoleView listingView(listing, listingFd, -1, 4096);
        // Lengths just below, at and above 16, 32, 48, 64 and 128, and two lines longer than the
        // 4096 given to the views.
        for (size_t length : {0,  1,  7,  8,  15, 16,  17,  31,  32,   33,  47,
                              48, 49, 63, 64, 65, 127, 128, 129, 5000, 9000}) {
            for (int variant = 0; variant < 40; ++variant) {
                std::string line(length, 'x');
                for (char& c : line)
                    c = char('A' + random() % 26);
                // None, one or two fillers anywhere.
                int fillers = variant % 3;
                // The length check also avoids a remainder by zero. Two fillers may fall on the
                // same place.
                for (int f = 0; f < fillers && length > 0; ++f)
                    line[random() % length] = '\xA0';
                size_t cut = line.find('\xA0');
                // A line without a filler gives an empty text line, not the whole line: "AB\xA0C"
                // becomes "AB", but "ABC" becomes "".
                expectedText += (cut == std::string::npos ? "" : line.substr(0, cut)) + "\n";
                expectedListing += line + "\n";
                textView.AddLine(line.data(), int(line.size()));
                listingView.AddLine(line.data(), int(line.size()));
            }
        }
        EXPECT_TRUE(textView.Flush());
        EXPECT_EQ(textView.LinesWritten(), 21u * 40u);
    }
    ::close(textFd);
    ::close(listingFd);
    EXPECT_EQ(ReadText(dir.File("text")), expectedText);
    EXPECT_EQ(ReadText(dir.File("listing")), expectedListing);
}

TEST_F(ConsoleViewTest, ProgressWhenChangedThenTheTime) {
    int progressFd = Open("progress");
    {
        DisOptions o;
        ConsoleView view(o, -1, progressFd);
        // Seven calls, but only the four changes of value are printed. The time then repeats the
        // last percentage and ends the line.
        for (int p : {0, 0, 0, 33, 33, 66, 100})
            view.Progress(p);
        view.Elapsed("000153");
    }
    ::close(progressFd);
    EXPECT_EQ(ReadText(dir.File("progress")), "\rzova-dis:   0%\rzova-dis:  33%\rzova-dis:  66%"
                                              "\rzova-dis: 100%\rzova-dis: 100%, 000153 ms\n");
}

// A failed write ends the walk early.
TEST_F(ConsoleViewTest, FailedWriteStopsTheWalk) {
    // Creates the file, so that the read-only open below finds it.
    int fd = Open("target");
    ::close(fd);
    fd = ::open(dir.File("target").c_str(), O_RDONLY); // every write fails
    ASSERT_GE(fd, 0);
    DisOptions o;
    o.format = OutputFormat::Listing;
    ConsoleView view(o, fd, -1, 4096);
    std::string line(100, 'x');
    // 41 lines of 101 bytes with their newline already exceed 4096, so a write must fail within
    // the loop, before any Flush. The bound of 100 keeps a view that never stops from hanging the
    // test.
    for (int i = 0; i < 100 && !view.Stopped(); ++i)
        view.AddLine(line.data(), int(line.size()));
    EXPECT_TRUE(view.Stopped());
    EXPECT_FALSE(view.Flush());
    EXPECT_NE(view.WriteError(), 0);
    ::close(fd);
}

} // namespace
