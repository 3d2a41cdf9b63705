// The listing view's drawing: the colours of ordinary, selected and focused
// rows, the empty list with the focus, tabs and "&", taken from a grab of
// the real view.
#include "GuiTestSupport.h"

#include "FormatTables.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QScrollBar>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

constexpr int H = LISTING_ROW_HEIGHT;

QImage Grab(CMainDialog& dlg) {
    auto* list = static_cast<QAbstractScrollArea*>(Control(dlg, IDC_LISTING));
    Pump(30);
    return list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of one colour, and of any other, within a row's band.
struct Census {
    int match = 0;
    int other = 0;
};
Census Count(const QImage& image, int row, QRgb colour, int x0 = 0, int x1 = -1) {
    Census c;
    if (x1 < 0)
        x1 = image.width();
    for (int y = row * H; y < (row + 1) * H && y < image.height(); ++y)
        for (int x = x0; x < x1; ++x)
            (image.pixel(x, y) == colour ? c.match : c.other)++;
    return c;
}

// Text is drawn with smoothed edges: its pixels count as dark or light.
int Dark(const QImage& image, int row) {
    int n = 0;
    for (int y = row * H; y < (row + 1) * H; ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 96;
    return n;
}
int Light(const QImage& image, int row) {
    int n = 0;
    for (int y = row * H; y < (row + 1) * H; ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) > 160;
    return n;
}

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
// (a row's text is its dark pixels on white, its light pixels on black)

// The first column at or after x0 with a pixel other than `background` in the row.
int FirstInk(const QImage& image, int row, QRgb background, int x0) {
    for (int x = x0; x < image.width(); ++x)
        for (int y = row * H; y < (row + 1) * H; ++y)
            if (image.pixel(x, y) != background)
                return x;
    return -1;
}

class ListingViewTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRunGlobals(); }
};

} // namespace

TEST_F(ListingViewTest, OrdinaryRowsAreBlackOnWhiteSelectedAndFocusedWhiteOnBlack) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        const char line[] = "00/8000: A9 34 12\tLDA #$1234\xA0\xA0\xA0\tM:0 X:1";
        dlg.m_listing.AddString(line);
        dlg.m_listing.AddString("");
        dlg.m_listing.AddString(line);
        dlg.m_listing.AddString(line);
        // Focus elsewhere; row 2 selected.
        Control(dlg, IDC_START_OFFSET)->setFocus();
        dlg.m_listing.SetCurSel(2);
        QImage image = Grab(dlg);
        const int right = image.width() - 1;

        // Ordinary row: white across the whole width, with black text.
        EXPECT_EQ(image.pixel(right, 0 * H + 1), kWhite);
        EXPECT_GT(Dark(image, 0), 40); // the text
        EXPECT_GT(Count(image, 0, kWhite).match, Dark(image, 0));
        // The empty separator line is an empty white row.
        EXPECT_EQ(Count(image, 1, kWhite).other, 0);
        // The selected row: black background across the width, white text.
        EXPECT_EQ(image.pixel(right, 2 * H + 1), kBlack);
        EXPECT_EQ(image.pixel(0, 2 * H), kBlack);
        EXPECT_GT(Light(image, 2), 40); // the text
        EXPECT_GT(Count(image, 2, kBlack).match, Light(image, 2));
        // The row after it is ordinary again.
        EXPECT_EQ(image.pixel(right, 3 * H + 1), kWhite);

        // The separator selected: an empty black bar.
        dlg.m_listing.SetCurSel(1);
        image = Grab(dlg);
        EXPECT_EQ(Count(image, 1, kBlack).other, 0);
        EXPECT_EQ(image.pixel(right, 2 * H + 1), kWhite);

        // With the focus in the view and the selection kept, it stays white on black.
        Control(dlg, IDC_LISTING)->setFocus();
        image = Grab(dlg);
        EXPECT_EQ(Count(image, 1, kBlack).other, 0);
        Control(dlg, IDC_START_OFFSET)->setFocus();
        image = Grab(dlg);
        EXPECT_EQ(Count(image, 1, kBlack).other, 0); // focus lost, still selected
    });
}

TEST_F(ListingViewTest, FocusedRowWithoutSelectionIsWhiteOnBlack) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        dlg.m_listing.AddString("first");
        dlg.m_listing.AddString("second");
        EXPECT_EQ(dlg.m_listing.GetCurSel(), -1);
        Control(dlg, IDC_LISTING)->setFocus();
        QImage image = Grab(dlg);
        EXPECT_EQ(image.pixel(image.width() - 1, 1), kBlack); // the caret row, row 0
        EXPECT_EQ(image.pixel(image.width() - 1, H + 1), kWhite);
    });
}

TEST_F(ListingViewTest, EmptyListingWithTheFocusDrawsNothing) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        Control(dlg, IDC_LISTING)->setFocus();
        QImage image = Grab(dlg);
        int notWhite = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                notWhite += image.pixel(x, y) != kWhite;
        EXPECT_EQ(notWhite, 0);
    });
}

TEST_F(ListingViewTest, TabsExpandToEightCharacterCellsAndAmpersandIsPlain) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        const int cell = dlg.BaseUnitX(); // every character is one cell of a Courier-metric face
        dlg.m_listing.AddString("A\tB");
        dlg.m_listing.AddString("ABCDEFGHI\tJ");
        dlg.m_listing.AddString("A&B");
        Control(dlg, IDC_START_OFFSET)->setFocus();
        QImage image = Grab(dlg);
        // "B" after a tab stands in the second tab column (eight cells).
        int b = FirstInk(image, 0, kWhite, 2 * cell);
        EXPECT_GE(b, 8 * cell);
        EXPECT_LT(b, 9 * cell);
        // Past the first tab position, the tab goes to the next one.
        int j = FirstInk(image, 1, kWhite, 10 * cell);
        EXPECT_GE(j, 16 * cell);
        EXPECT_LT(j, 17 * cell);
        // "&" is drawn as a character: three cells hold ink, not two.
        for (int k = 0; k < 3; ++k)
            EXPECT_GT(Count(image, 2, kWhite, k * cell, (k + 1) * cell).other, 0) << k;
        EXPECT_EQ(Count(image, 2, kWhite, 3 * cell, 6 * cell).other, 0);
    });
}

TEST_F(ListingViewTest, RowsAreFourteenPixelsAndTheScrollBarIsAlwaysThere) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        auto* list = static_cast<QAbstractScrollArea*>(Control(dlg, IDC_LISTING));
        QScrollBar* bar = list->verticalScrollBar();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_FALSE(bar->isEnabled()); // all rows fit
        dlg.m_listing.AddString("x");
        dlg.m_listing.SetCurSel(0);
        Control(dlg, IDC_START_OFFSET)->setFocus();
        QImage image = Grab(dlg);
        EXPECT_EQ(image.pixel(image.width() - 1, H - 1), kBlack);
        EXPECT_EQ(image.pixel(image.width() - 1, H), kWhite);
        for (int i = 0; i < 200; ++i)
            dlg.m_listing.AddString("y");
        Pump(10);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->isEnabled());
        EXPECT_EQ(bar->maximum(), 201 - list->viewport()->height() / H);
    });
}
