// The measures of a font as the dialog framework uses them: the average
// width of the 52 letters, the text height, and the ascent at which a line
// of text is drawn from the top of its rectangle.
#pragma once

class QFont;

struct TextMetrics {
    int averageWidth; // (width of "A".."Z" "a".."z" / 26 + 1) / 2
    int height;       // the text height: the em height in pixels
    int ascent;       // from the top of a text line to its baseline
};

// The text height is the font's em height in pixels (13 for 10 points at 96
// dots per inch), not ascent plus descent as the toolkit reports them: the
// Courier-metric faces on this platform reserve room above and below for
// accented capitals (18 pixels at 10 points), and with that height neither
// the window nor the 14-pixel rows of the listing would keep the
// proportions the window was laid out for (a cell of 8 x 13 pixels).
// The ascent is the highest ink of the printable ASCII characters plus one
// pixel, limited by the toolkit's ascent, so that a line with its
// descenders fits into `height` + 1 pixels.
TextMetrics AfxGetTextMetrics(const QFont& font);
