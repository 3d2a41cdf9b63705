#include "Export.h"

#include "CFileImage.h"

std::string_view ExportText(std::string_view line) {
    const size_t cut = line.find(EXPORT_CUT);
    return cut == std::string_view::npos ? std::string_view() : line.substr(0, cut);
}

namespace {

template <typename LineAt> CString BuildText(ExportKind kind, int count, LineAt&& lineAt) {
    const char* end = kind == ExportKind::Raw ? "\r\n" : "\n";
    CString text;
    if (kind == ExportKind::Append)
        text += '\n';
    for (int i = 0; i < count; ++i) {
        const CString line = lineAt(i);
        const std::string_view cut = ExportText(line.view());
        text.Append(cut.data(), int(cut.size()));
        text += end;
    }
    return text;
}

} // namespace

CString BuildExportText(ExportKind kind, const ExportLines& lines) {
    if (!lines.lineAt)
        return BuildText(kind, 0, [](int) { return CString(); });
    return BuildText(kind, lines.count, lines.lineAt);
}

CString BuildExportText(ExportKind kind, std::span<const std::string_view> lines) {
    return BuildText(kind, int(lines.size()), [&](int i) { return CString(lines[size_t(i)]); });
}

namespace {

// The text and its terminating zero byte, at the end of the loaded file.
int AppendWithZero(CFileImage& file, const CString& text) {
    return file.AppendDataChecked(reinterpret_cast<const uint8_t*>(text.c_str()),
                                  uint32_t(text.GetLength()) + 1);
}

} // namespace

int AppendExportToFile(const CString& path, const CString& text) {
    CFileImage file;
    file.SetPath(path);
    if (!file.Load())
        return 0;
    return AppendWithZero(file, text);
}

int AppendListingToFile(const CString& path, const std::function<ExportLines()>& takeLines) {
    CFileImage file;
    file.SetPath(path);
    // The file must exist and open for reading and writing: nothing is
    // created, and the listing is not even read when it does not. The
    // listing is the one that stands once the file has been read.
    if (!file.Load())
        return 0;
    return AppendWithZero(file, BuildExportText(ExportKind::Append, takeLines()));
}

int WriteListingToFile(const CString& path, const ExportLines& lines) {
    return WriteExportToFile(path, BuildExportText(ExportKind::New, lines));
}

int WriteExportToFile(const CString& path, const CString& text) {
    CFileImage file;
    file.SetPath(path);
    if (!file.CreateForWrite(uint32_t(text.GetLength())))
        return 0;
    file.SetText(text);
    return file.Save();
}
