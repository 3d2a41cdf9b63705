#include "CRawTextDialog.h"

#include "Export.h"
#include "LineStore.h"
#include "LineViewWidget.h"

#include <algorithm>
#include <vector>

namespace {

// The rows of a copy of the listing, each cut before its first 0xA0.
class ExportViewLines : public ViewLines {
public:
    explicit ExportViewLines(std::unique_ptr<const LineStore> rows) : m_rows(std::move(rows)) {}
    int Count() const override { return m_rows->Count(); }
    void Read(int first, int last,
              const std::function<void(const char*, int)>& take) const override {
        m_rows->ForEachText(first, last, [&](const char* text, int length) {
            const std::string_view cut = ExportText(std::string_view(text, size_t(length)));
            // The length goes along with the pointer, so the cut text needs no terminating zero.
            take(cut.data(), int(cut.size()));
        });
    }

private:
    std::unique_ptr<const LineStore> m_rows;
};

// Lines held as texts.
class TextViewLines : public ViewLines {
public:
    explicit TextViewLines(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    int Count() const override { return int(m_lines.size()); }
    void Read(int first, int last,
              const std::function<void(const char*, int)>& take) const override {
        for (int i = first; i < last; ++i)
            take(m_lines[size_t(i)].data(), int(m_lines[size_t(i)].size()));
    }

private:
    std::vector<std::string> m_lines;
};

} // namespace

CRawTextDialog::CRawTextDialog(CWnd* parent, UINT templateId) : CDialog(templateId, parent) {}

std::shared_ptr<const ViewLines> CRawTextDialog::TextLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return std::make_shared<TextViewLines>(std::move(lines));
}

CRawTextDialog::~CRawTextDialog() = default;

std::shared_ptr<const ViewLines> CRawTextDialog::ListingLines(const LineStore& listing) {
    // The returned object is the sole owner of the copy.
    return std::make_shared<ExportViewLines>(listing.Copy());
}

void CRawTextDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RAW_TEXT, m_textView);
}

BOOL CRawTextDialog::OnInitDialog() {
    // Binds m_textView to its control, so it must precede SetLines.
    CDialog::OnInitDialog();
    m_textView.SetLines(m_lines);
    return TRUE;
}
