#include "Export.h"

#include "CFileImage.h"
#include "SafeFileWriter.h"

std::string_view ExportText(std::string_view line) {
    const size_t cut = line.find(EXPORT_CUT);
    return cut == std::string_view::npos ? std::string_view() : line.substr(0, cut);
}

bool StreamExportText(ExportKind kind, const ExportLines& lines,
                      const std::function<bool(const char* data, size_t size)>& write) {
    std::string piece;
    piece.reserve(EXPORT_PIECE + 256);
    if (kind == ExportKind::Append)
        piece += '\n';
    bool ok = true;
    // Lines are taken a batch at a time; a piece goes out once it is full.
    constexpr int BATCH = 4096;
    for (int first = 0; ok && lines.read && first < lines.count; first += BATCH) {
        const int last = lines.count - first > BATCH ? first + BATCH : lines.count;
        lines.read(first, last, [&](const char* text, int length) {
            const std::string_view cut =
                ExportText(std::string_view(text, length > 0 ? size_t(length) : 0));
            piece.append(cut);
            piece += '\n';
        });
        if (piece.size() >= EXPORT_PIECE) {
            ok = write(piece.data(), piece.size());
            piece.clear();
        }
    }
    if (ok && !piece.empty())
        ok = write(piece.data(), piece.size());
    return ok;
}

CString BuildExportText(ExportKind kind, const ExportLines& lines) {
    std::string text;
    StreamExportText(kind, lines, [&](const char* data, size_t size) {
        text.append(data, size);
        return true;
    });
    return CString(std::move(text));
}

CString BuildExportText(ExportKind kind, std::span<const std::string_view> lines) {
    return BuildExportText(
        kind, ExportLines{int(lines.size()), [&](int first, int last, const LineTake& take) {
                              for (int i = first; i < last; ++i)
                                  take(lines[size_t(i)].data(), int(lines[size_t(i)].size()));
                          }});
}

namespace {

// Keeps the reason of a failure where the caller asked for it; gives 0.
int Failed(std::string* error, const std::string& reason) {
    if (error)
        *error = reason;
    return 0;
}

// The text alone at the end of the loaded file: the file stays text, with
// no zero byte behind it.
int AppendText(CFileImage& file, const CString& text) {
    return file.AppendDataChecked(reinterpret_cast<const uint8_t*>(text.c_str()),
                                  uint32_t(text.GetLength()));
}

// The file must exist and be readable: nothing is created, and the text is
// not even made when it is not. `append` adds it once the file has been read.
int AppendTo(const CString& path, const std::function<int(CFileImage& file)>& append,
             std::string* error) {
    CFileImage file;
    file.SetPath(path);
    if (!file.Load() || !append(file))
        return Failed(error, file.GetError());
    return 1;
}

} // namespace

int AppendExportToFile(const CString& path, const CString& text, std::string* error) {
    return AppendTo(
        path, [&text](CFileImage& file) { return AppendText(file, text); }, error);
}

int AppendListingToFile(const CString& path, const std::function<ExportLines()>& takeLines,
                        std::string* error) {
    // The text goes to the file as it is made.
    return AppendTo(
        path,
        [&takeLines](CFileImage& file) {
            return file.AppendStream([&](const CFileImage::AppendWrite& write) {
                return StreamExportText(
                    ExportKind::Append, takeLines(),
                    [&](const char* data, size_t size) { return write(data, uint32_t(size)); });
            });
        },
        error);
}

int WriteListingToFile(const CString& path, const ExportLines& lines, std::string* error,
                       std::string* inPlace) {
    // The text goes into the writer as it is made; the file takes it only
    // when all of it is written (see CSafeFileWriter). The writer is told
    // the text's length first, from a pass that makes the text without
    // keeping it: where it must write over the file itself, it reserves the
    // room before it writes, so a full disk fails before the old text is
    // touched.
    uint64_t size = 0;
    StreamExportText(ExportKind::New, lines, [&](const char*, size_t piece) {
        size += piece;
        return true;
    });
    CSafeFileWriter writer;
    if (!writer.Open(path.c_str(), size) ||
        !StreamExportText(
            ExportKind::New, lines,
            [&](const char* data, size_t count) { return writer.Write(data, count); }) ||
        !writer.Commit())
        return Failed(error, writer.Error());
    if (inPlace)
        *inPlace = writer.InPlaceReason();
    return 1;
}

int WriteExportToFile(const CString& path, const CString& text, std::string* error) {
    CSafeFileWriter writer;
    const auto size = uint64_t(text.GetLength());
    if (!writer.Open(path.c_str(), size) || !writer.Write(text.c_str(), size_t(size)) ||
        !writer.Commit())
        return Failed(error, writer.Error());
    return 1;
}
