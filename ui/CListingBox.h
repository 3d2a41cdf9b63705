// The listing view: owner-drawn rows of one fixed height, black on white, or
// white on black for the selected or focused row. A double click or Enter
// starts the patch flow on the selected row.
#pragma once

#include "Afx.h"

#include <functional>

constexpr int LISTING_ROW_HEIGHT = 14;

class CListingBox : public CListBox {
public:
    CListingBox();
    ~CListingBox() override;

    COLORREF m_textColor = 0; // of the row being drawn
    COLORREF m_backColor = 0;

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void MeasureItem(LPMEASUREITEMSTRUCT measureItem) override;

    // The patch flow on the selected row.
    void PatchSelectedLine();
    // The file offset of the instruction of a row, as the run kept it with
    // the row; false when there is no such row.
    bool GetLineOffset(int index, uint32_t* offset) const;
    // Called once a patch has been written into the ROM image.
    std::function<void()> m_onPatched;

protected:
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);

    DECLARE_MESSAGE_MAP()
};
