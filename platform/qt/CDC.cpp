/*
 * Paints filled rectangles and single lines of text through a QPainter that the device context
 * borrows between Attach and Detach and never ends or deletes. Without a painter the drawing calls
 * do nothing. The text and background colours live in the context, not in the painter, so they can
 * be set before Attach and survive Detach.
 */
#include "CDC.h"

#include "CWnd.h"
#include "TextMetrics.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstring>

static QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    m_color = color;
    m_valid = true;
    return TRUE;
}

// There is no system object to free: the brush is only marked invalid, and FillRect ignores it
// until a colour is set again.
BOOL CBrush::DeleteObject() {
    BOOL was = m_valid;
    m_valid = false;
    return was;
}

BOOL CDC::Attach(HDC hdc) {
    // A second painter is refused until the first is detached.
    if (!hdc || m_hDC)
        return FALSE;
    m_hDC = hdc;
    return TRUE;
}

HDC CDC::Detach() {
    HDC hdc = m_hDC;
    m_hDC = nullptr;
    return hdc;
}

QRect CDC::ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
    if (!m_hDC || !rect || !brush || !brush->IsValid())
        return;
    m_hDC->fillRect(ToQRect(*rect), ToQColor(brush->GetColor()));
}

COLORREF CDC::SetTextColor(COLORREF color) {
    COLORREF old = m_textColor;
    m_textColor = color;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
    COLORREF old = m_bkColor;
    m_bkColor = color;
    return old;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
    return DrawText(text.c_str(), text.GetLength(), rect, format);
}

// Returns the height of the text line, also for empty text, or 0 when nothing could be drawn. A
// negative count means that the text ends at its NUL.
int CDC::DrawText(const char* text, int count, LPRECT rect, UINT format) {
    if (!m_hDC || !rect || !text)
        return 0;
    if (count < 0)
        count = int(std::strlen(text));
    QPainter* p = m_hDC;
    const QFontMetrics fm(p->font());
    const QRect box = ToQRect(*rect);
    const TextMetrics metrics = AfxGetTextMetrics(p->font());
    // At least one pixel, because the tab step below divides by it.
    const int tabWidth = 8 * std::max(1, metrics.averageWidth);
    const int baseline = box.top() + metrics.ascent;

    // Lay out the text: runs between tabs, each at its own x position.
    QString line = CWnd::ToQString(text, count);
    if (!(format & DT_NOPREFIX)) {
        QString plain;
        for (qsizetype i = 0; i < line.size(); ++i) {
            // A "&" at the very end has no character to mark and is kept.
            if (line[i] == QLatin1Char('&') && i + 1 < line.size())
                ++i;
            plain += line[i];
        }
        line = plain;
    }
    p->save();
    p->setClipRect(box, Qt::IntersectClip);
    p->setPen(ToQColor(m_textColor));
    int x = box.left();
    qsizetype start = 0;
    auto drawRun = [&](qsizetype end) {
        if (end <= start)
            return;
        QString run = line.mid(start, end - start);
        int width = fm.horizontalAdvance(run);
        p->fillRect(QRect(x, box.top(), width, metrics.height + 1), ToQColor(m_bkColor));
        p->drawText(QPoint(x, baseline), run);
        x += width;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('\t') && (format & DT_EXPANDTABS)) {
            drawRun(i);
            // Tab stops count from the left edge of the box. With a tab width of 56, text that
            // ends 60 pixels in goes on at (60 / 56 + 1) * 56 = 112, and text that ends exactly at
            // 56 also moves to 112.
            int next = box.left() + ((x - box.left()) / tabWidth + 1) * tabWidth;
            p->fillRect(QRect(x, box.top(), next - x, metrics.height + 1), ToQColor(m_bkColor));
            x = next;
            start = i + 1;
        }
    }
    drawRun(line.size());
    p->restore();
    return metrics.height;
}
