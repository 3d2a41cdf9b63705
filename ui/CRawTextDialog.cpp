/*
 * Shows a snapshot of the listing through a line view that pulls its text on demand. ListingLines
 * wraps a copy of the rows in ExportViewLines, and OnInitDialog hands m_lines to the view, which
 * reads it through Count and Read.
 */
#include "CRawTextDialog.h"

#include "Export.h"
#include "LineStore.h"
#include "LineViewWidget.h"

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

} // namespace

CRawTextDialog::CRawTextDialog(CWnd* parent) : CDialog(IDD, parent) {}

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
