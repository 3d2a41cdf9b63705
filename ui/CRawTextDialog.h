// "Raw Text": the listing as plain text, to be read, selected and copied.
// The text is never built whole: the view asks for the lines it shows, and
// a copy builds the selected text when it is made. The lines are those of
// the listing when the window opened, each cut before its first 0xA0.
#pragma once

#include "Afx.h"
#include "resource.h"

#include <memory>
#include <string>

class LineStore;
class ViewLines;

class CRawTextDialog : public CDialog {
public:
    // `templateId`: another dialog of read-only lines built as "Raw Text"
    // is (its control IDC_RAW_TEXT), such as "ROM Information".
    explicit CRawTextDialog(CWnd* parent = nullptr, UINT templateId = IDD);
    ~CRawTextDialog() override;

    enum { IDD = IDD_RAWTEXT_DIALOG };

    CLineView m_textView;
    std::shared_ptr<const ViewLines> m_lines; // set by its user before the dialog is shown

    // The export texts of the rows of `listing` as they stand now, kept apart
    // from the listing's later changes.
    static std::shared_ptr<const ViewLines> ListingLines(const LineStore& listing);
    // The lines of `text` (each ended by a line feed).
    static std::shared_ptr<const ViewLines> TextLines(const std::string& text);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
};
