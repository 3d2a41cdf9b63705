// The listing taken out as text: the export text of a line (what stands
// before its first 0xA0 filler byte), the three texts that "&Append", "&New"
// and "Get Raw Text" build from all lines, and the two file writes.
#pragma once

#include "CString.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

constexpr char EXPORT_CUT = char(0xA0);

// The characters of `line` before its first 0xA0; empty when it has none
// (the separator line "" among them).
std::string_view ExportText(std::string_view line);

enum class ExportKind {
    Append, // a line feed, then each export text and a line feed
    New,    // each export text and a line feed
    Raw,    // as New: each export text and a line feed (what a copy of Raw Text holds)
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

// Each of the writes below gives 1 on success, else 0 with the reason in
// `*error` (when given), such as "No such file or directory".

// "&Append": loads the existing file at `path` (it must exist and be
// readable; nothing is created), then adds `text` at its end (for which it
// must be writable). No zero byte follows the text, so the file stays text.
int AppendExportToFile(const CString& path, const CString& text, std::string* error = nullptr);

// "&New": writes exactly `text`, without a terminating zero, to the file at
// `path`, created or replaced through CSafeFileWriter: an existing file keeps
// its old contents until the new text is completely written.
int WriteExportToFile(const CString& path, const CString& text, std::string* error = nullptr);

// The two commands over the listing, in their order: Append reads the file
// first and only then takes the lines (their count among them) from
// `takeLines`; New takes the lines first and then writes the file. Both
// stream the text into the file as it is made (StreamExportText), so the
// whole text is never held; a failed Append cuts what it added back off the
// file, and New leaves the file as it was unless all of the text was written.
int AppendListingToFile(const CString& path, const std::function<ExportLines()>& takeLines,
                        std::string* error = nullptr);
// `*inPlace` (when given) receives why New wrote over the existing file
// itself instead of replacing it, empty when it did not.
int WriteListingToFile(const CString& path, const ExportLines& lines, std::string* error = nullptr,
                       std::string* inPlace = nullptr);
