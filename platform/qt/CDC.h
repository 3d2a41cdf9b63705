// Drawing: a device context over a painter, and a solid brush, as far as
// owner-drawn rows need them.
#pragma once

#include "AfxTypes.h"
#include "CString.h"

class QRect;

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL DeleteObject();
    bool IsValid() const { return m_valid; }
    COLORREF GetColor() const { return m_color; }

private:
    COLORREF m_color = 0;
    bool m_valid = false;
};

class CDC {
public:
    HDC m_hDC = nullptr;

    BOOL Attach(HDC hdc);
    HDC Detach();

    void FillRect(LPCRECT rect, CBrush* brush);
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    // Single-line text on the background colour from the top left of
    // `rect`, clipped to it. With DT_EXPANDTABS a tab moves to the next
    // multiple of eight average character widths; without DT_NOPREFIX "&x"
    // draws x ("&&" draws "&").
    int DrawText(const CString& text, LPRECT rect, UINT format);
    int DrawText(const char* text, int count, LPRECT rect, UINT format);

    // The toolkit's rectangle over the same pixels.
    static QRect ToQRect(const RECT& rect);

private:
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
};
