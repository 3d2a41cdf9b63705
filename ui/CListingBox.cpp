/*
 * Paints the listing's rows and passes a double click or Enter on to PatchSelectedLine. A row's
 * text comes from the list box, its file offset from the LineStore, both under the same row index,
 * so the two must stay in step.
 */
#include "CListingBox.h"

#include "LineStore.h"

CListingBox::CListingBox() = default;

CListingBox::~CListingBox() = default;

BEGIN_MESSAGE_MAP(CListingBox, CListBox)
ON_CONTROL_REFLECT(LBN_DBLCLK, PatchSelectedLine)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CListingBox::DrawItem(LPDRAWITEMSTRUCT drawItem) {
    if (drawItem->itemID == UINT(-1))
        return; // an empty list being given the focus: nothing, not even a focus frame
    CDC dc;
    dc.Attach(drawItem->hDC);
    CRect rect(drawItem->rcItem);
    m_textColor = RGB(0, 0, 0);
    m_backColor = RGB(255, 255, 255);
    if (drawItem->itemState & (ODS_SELECTED | ODS_FOCUS)) {
        m_textColor = RGB(255, 255, 255);
        m_backColor = RGB(0, 0, 0);
    }
    CBrush brush(m_backColor);
    dc.FillRect(&rect, &brush);
    brush.DeleteObject();
    dc.SetTextColor(m_textColor);
    dc.SetBkColor(m_backColor);
    CString text;
    GetText(int(drawItem->itemID), text);
    dc.DrawText(text, &rect, DT_EXPANDTABS | DT_NOPREFIX);
    // Detached because the handle is only borrowed for this call; the CDC destructor would
    // otherwise delete it.
    dc.Detach();
}

bool CListingBox::GetLineOffset(int index, uint32_t* offset) const {
    // The local shared_ptr keeps the store alive until GetKey returns.
    const std::shared_ptr<LineStore> store = GetLineStore();
    return store && store->GetKey(index, offset);
}

void CListingBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CListingBox::OnKeyDown(UINT nChar, UINT, UINT) {
    if (nChar == VK_RETURN)
        PatchSelectedLine();
    Default(); // the arrow, page, home and end keys keep moving the selection
}
