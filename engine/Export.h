// The listing taken out as text: the export text of a line (what stands
// before its first 0xA0 filler byte), the three texts that "&Append", "&New"
// and "Get Raw Text" build from all lines, and the two file writes.
#pragma once

#include "CString.h"

#include <functional>
#include <span>
#include <string_view>

constexpr char EXPORT_CUT = char(0xA0);

// The characters of `line` before its first 0xA0; empty when it has none
// (the separator line "" among them).
std::string_view ExportText(std::string_view line);

enum class ExportKind {
    Append, // a line feed, then each export text and a line feed
    New,    // each export text and a line feed
    Raw,    // each export text, a carriage return and a line feed
};

// Takes the text of one line: `length` bytes at `text`, valid for the call.
using LineTake = std::function<void(const char* text, int length)>;

// Where the lines come from: the number of lines, taken once, and their
// texts, many at a time: read(first, last, take) calls take with lines first
// to last - 1 in order. The window reads its listing; the tests hand in their own.
struct ExportLines {
    int count = 0;
    std::function<void(int first, int last, const LineTake& take)> read;
};

// Writes the export text of `lines` in order, in pieces of at most about
// EXPORT_PIECE bytes, through `write`, as it is made: the whole text is never
// held. Stops at the first piece `write` refuses; gives whether it took all.
constexpr size_t EXPORT_PIECE = size_t(1) << 18;
bool StreamExportText(ExportKind kind, const ExportLines& lines,
                      const std::function<bool(const char* data, size_t size)>& write);

CString BuildExportText(ExportKind kind, const ExportLines& lines);
CString BuildExportText(ExportKind kind, std::span<const std::string_view> lines);

// "&Append": loads the existing file at `path` (it must exist and open for
// reading and writing; nothing is created), then adds `text` and its
// terminating zero byte at its end. Gives 1 when the bytes were added.
int AppendExportToFile(const CString& path, const CString& text);

// "&New": creates the file at `path`, or empties an existing one, and
// writes exactly `text`, without a terminating zero. Gives 1 on success.
int WriteExportToFile(const CString& path, const CString& text);

// The two commands over the listing, in their order: Append reads the file
// first and only then takes the lines (their count among them) from
// `takeLines`; New takes the lines first and then creates the file. Each
// gives 1 when the file now holds the export.
int AppendListingToFile(const CString& path, const std::function<ExportLines()>& takeLines);
int WriteListingToFile(const CString& path, const ExportLines& lines);
