// The one walk through each of its sinks gives what the window lists: the
// lines of zova-dis's listing and text formats, and the instructions and
// separators of the ca65 source, for the cc65 fixture and a random ROM, in
// every notation and range mode.
#include "Ca65Writer.h"
#include "ConsoleView.h"
#include "FormatTables.h"
#include "ListingRows.h"
#include "Notation.h"
#include "RecordingView.h"
#include "TableSet.h"
#include "Walk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using test_files::ReadFile;
using test_files::ReadText;

class TextSink : public Ca65Sink {
public:
    bool Write(const char* text, size_t length) override {
        out.append(text, length);
        return true;
    }
    std::string out;
};

// Instruction lines as their file offsets in hexadecimal, separators as "".
std::vector<std::string> FromListing(const RecordingView& view) {
    std::vector<std::string> out;
    for (size_t i = 0; i < view.lines.size(); ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06X", unsigned(view.lineOffsets[i]));
        out.push_back(view.lines[i].empty() ? std::string() : hex);
    }
    return out;
}

// The same from the ca65 source: every instruction or data line carries its
// file offset first in its comment; an empty line is a separator.
std::vector<std::string> FromSource(const std::string& source) {
    std::vector<std::string> out;
    bool started = false;
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        std::string line = source.substr(at, end - at);
        at = end + 1;
        size_t comment = line.find("; ");
        if (line.rfind("        ", 0) == 0 && comment != std::string::npos) {
            started = true;
            out.push_back(line.substr(comment + 2, line.find(' ', comment + 2) - comment - 2));
        } else if (line.empty() && started) {
            out.push_back("");
        }
    }
    return out;
}

void DropTrailingSeparator(std::vector<std::string>* lines) {
    if (!lines->empty() && lines->back().empty())
        lines->pop_back();
}

class WalkSinks : public ::testing::Test {
protected:
    void TearDown() override {
        g_offsetMode = OFFSET_DECIMAL;
        g_runBindings = RunBindings();
    }

    // Every sink over one range of the loaded ROM, against the window's run.
    void Compare(unsigned notation, int rangeMode, const std::string& start, const std::string& end,
                 int m, int x, const std::string& what) {
        SCOPED_TRACE(what + " notation " + std::to_string(notation) + " range " +
                     std::to_string(rangeMode) + " start " + start + " end " + end + " m" +
                     std::to_string(m) + " x" + std::to_string(x));
        RecordingView window;
        window.offsetMode = int(notation);
        window.rangeMode = rangeMode;
        window.startText = start;
        window.endText = end;
        window.accIs8Bit = m;
        window.indexIs8Bit = x;
        window.Install();
        DisassemblyThread(&g_runBindings);
        g_runBindings = RunBindings();
        ASSERT_GT(window.lines.size(), 10u);

        RangeRequest request;
        request.startText = start.c_str();
        request.rangeMode = rangeMode;
        request.endText = end.c_str();
        request.notation = notation;
        const RomBytes rom = RomBytes::Of(g_romImage);
        ResolvedRange range;
        ASSERT_EQ(ResolveRange(request, rom, &range), RANGE_ACCEPTED);

        auto tables = std::make_unique<const ListingRenderer>();
        std::string listing, text;
        for (const std::string& line : window.lines) {
            listing += line + "\n";
            // zova-dis's text: the export text without the blank behind an
            // operand-less mnemonic.
            std::string exported = RecordingView::ExportText(line);
            while (!exported.empty() && exported.back() == ' ')
                exported.pop_back();
            text += exported + "\n";
        }
        for (OutputFormat format : {OutputFormat::Listing, OutputFormat::Text}) {
            DisOptions options;
            options.format = format;
            options.notation = int(notation);
            options.m8 = m != 0;
            options.x8 = x != 0;
            const std::string path = m_dir.File("out");
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            {
                ConsoleView view(options, fd, -1, 4096, tables.get());
                WalkLinear(tables->Tables(), rom, range, m, x, view);
                EXPECT_TRUE(view.Flush());
            }
            ::close(fd);
            EXPECT_EQ(ReadText(path), format == OutputFormat::Listing ? listing : text);
        }

        request.headerOffsets = true;
        ASSERT_EQ(ResolveRange(request, rom, &range), RANGE_ACCEPTED);
        Ca65Range decoding;
        decoding.m = m;
        decoding.x = x;
        decoding.notation = notation;
        TextSink source;
        ASSERT_EQ(WriteCa65Source(range, decoding, source), CA65_WRITTEN);
        // The source ends with the range where the listing ends with the
        // instruction that holds its last byte, and so may lack its separator.
        std::vector<std::string> expected = FromListing(window), got = FromSource(source.out);
        DropTrailingSeparator(&expected);
        DropTrailingSeparator(&got);
        EXPECT_EQ(got, expected);
    }

    // Every notation and range mode over the loaded ROM of `size` bytes.
    void CompareAll(uint32_t size, const std::string& what) {
        const uint32_t start = 0x10;
        for (unsigned notation = OFFSET_DECIMAL; notation <= OFFSET_LOROM; ++notation) {
            g_offsetMode = uint8_t(notation);
            const std::string startText = FormatOffset(start, 6).str();
            const std::string endText = FormatOffset(size * 2 / 3, 6).str();
            g_offsetMode = OFFSET_DECIMAL;
            const int flags = int(notation);
            Compare(notation, RANGE_END_OFFSET, startText, endText, flags & 1, flags >> 1, what);
            Compare(notation, RANGE_BYTE_COUNT, startText, std::to_string(size / 2), flags >> 1,
                    flags & 1, what);
            Compare(notation, RANGE_OPCODE_COUNT, startText, "99999", 1 - (flags & 1), 0, what);
        }
    }

    ScratchDir m_dir;
};

TEST_F(WalkSinks, GiveTheWindowsListing) {
    ASSERT_TRUE(LoadShippedTables());
    const ByteVector fixture = ReadFile(std::string(ZOVA_FIXTURES) + "/cc65/program.bin");
    ASSERT_GT(fixture.size(), 64u);
    ASSERT_TRUE(LoadRom(m_dir.Path(), fixture));
    CompareAll(uint32_t(fixture.size()), "fixture");

    std::mt19937 random(2024);
    ByteVector bytes(0x8000 + 512 + 3);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    ASSERT_TRUE(LoadRom(m_dir.Path(), bytes, 512));
    CompareAll(uint32_t(bytes.size() - 512), "random");
}

} // namespace
