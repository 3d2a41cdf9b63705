/*
 * Measures a font on the first request and answers later requests for the same font key from a
 * cache.
 */
#include "TextMetrics.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QString>

#include <algorithm>

TextMetrics AfxGetTextMetrics(const QFont& font) {
    // Measured once per font (drawing asks for every row); window thread only.
    static QHash<QString, TextMetrics> cache;
    const QString key = font.key();
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QFontMetrics fm(font);
    TextMetrics m;
    int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounds to the nearest pixel: 52 letters of 8 pixels are 416 wide, 416 / 26 = 16, and (16 +
    // 1) / 2 = 8.
    m.averageWidth = (letters / 26 + 1) / 2;
    int pixels = QFontInfo(font).pixelSize();
    m.height = pixels > 0 ? pixels : fm.height();
    QString printable;
    for (char c = 0x21; c < 0x7F; ++c)
        printable += QLatin1Char(c);
    // The rectangle's top is negative above the baseline: -10 gives 10 of ink and an ascent of 11,
    // if the font's ascent allows it.
    int ink = -fm.tightBoundingRect(printable).top();
    m.ascent = std::clamp(ink + 1, 1, std::max(1, fm.ascent()));
    cache.insert(key, m);
    return m;
}
