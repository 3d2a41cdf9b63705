// The main window on a real X display under a window manager, at the
// screen size and scale factor that run-on-desktop.sh sets: it opens within
// the screen's free area with its title bar on it, the listing takes what
// the window gains, long lines are drawn whole, the group box, check boxes,
// text and icon are drawn at the scale, and a dropped ROM loads.
#include "GuiTestSupport.h"

#include "FormatTables.h"
#include "WindowRunView.h"

#include <QAbstractScrollArea>
#include <QApplication>

#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunGlobals();
        g_romImage.Unload();
    }
    void TearDown() override { ResetRunGlobals(); }
};

// The window manager's frame around `window` in screen coordinates, from
// the frame extents it has set on the window (Qt's own idea of the frame
// can lag behind); an empty rectangle while there are none.
QRect WindowManagerFrame(QWidget* window) {
    const std::string command =
        "xprop -id " + std::to_string(window->winId()) + " _NET_FRAME_EXTENTS 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return QRect();
    char text[256] = {};
    const size_t n = fread(text, 1, sizeof text - 1, out);
    pclose(out);
    int left = 0, right = 0, top = 0, bottom = 0;
    const char* equals = std::strchr(text, '=');
    if (n == 0 || !equals ||
        std::sscanf(equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return QRect();
    // The extents are in the screen's pixels; the window's geometry in the
    // toolkit's (device independent) ones.
    const double scale = window->devicePixelRatioF();
    return window->geometry().adjusted(int(-left / scale), int(-top / scale),
                                       int(std::ceil(right / scale)),
                                       int(std::ceil(bottom / scale)));
}

// Shows the main window and waits until the window manager has framed it
// and the window has settled on the screen; then runs `body` with the frame.
void OnDesktop(const std::function<void(CMainDialog&, QWidget*, QRect)>& body) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        QWidget* window = dlg.m_hWnd;
        QRect frame;
        int steady = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const QRect now = WindowManagerFrame(window);
                steady = !now.isEmpty() && now == frame ? steady + 1 : 0;
                frame = now;
                Pump(20);
                return steady >= 8;
            },
            20000))
            << "no window manager framed the window";
        body(dlg, window, frame);
    });
}

// The window's _NET_WM_STATE as xprop prints it.
std::string WindowManagerState(QWidget* window) {
    const std::string command =
        "xprop -id " + std::to_string(window->winId()) + " _NET_WM_STATE 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return std::string();
    std::string text;
    char piece[256];
    size_t n = 0;
    while ((n = fread(piece, 1, sizeof piece, out)) > 0)
        text.append(piece, n);
    pclose(out);
    return text;
}

// Whether a pixel differs clearly from the background colour `back`.
bool Ink(QRgb pixel, QRgb back) {
    return std::abs(qGray(pixel) - qGray(back)) > 40;
}

// The bounding box of what is drawn in `image` on `back`.
QRect InkBox(const QImage& image, QRgb back) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Ink(image.pixel(x, y), back))
                box |= QRect(x, y, 1, 1);
    return box;
}

double Scale() {
    return qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
}

} // namespace

TEST_F(DesktopWindow, OpensWithinTheScreensFreeAreaTitleBarIncluded) {
    OnDesktop([](CMainDialog& dlg, QWidget* window, QRect frame) {
        const QRect area = window->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(frame))
            << "frame " << frame.y() << "+" << frame.height() << " on an area of " << area.height();
        const QSize decoration = frame.size() - window->size();
        const int menu = window->findChild<QMenuBar*>()->height();
        const QSize full(dlg.DialogUnitsToPixelsX(260), menu + dlg.DialogUnitsToPixelsY(454));
        if (area.height() >= full.height() + decoration.height())
            EXPECT_EQ(window->size(), full) // the template's size where it fits
                << "frame " << frame.width() << "x" << frame.height() << ", area " << area.height();
        else
            EXPECT_LT(window->height(), full.height());
        // The smallest size fits the screen too, frame and all.
        EXPECT_LE(window->minimumHeight() + decoration.height(), area.height());
        EXPECT_LE(window->minimumWidth() + decoration.width(), area.width());
    });
}

TEST_F(DesktopWindow, MaximisedTheListingTakesTheRoomAndDrawsWholeLines) {
    OnDesktop([](CMainDialog& dlg, QWidget* window, QRect) {
        QWidget* listing = Control(dlg, IDC_LISTING);
        const QRect before = listing->geometry();
        const QRect startBefore = Control(dlg, IDC_START)->geometry();
        const QRect messageBefore = Control(dlg, IDC_MESSAGE)->geometry();
        const std::string line(150, 'W');
        dlg.m_listing.AddString(line.c_str());
        window->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return listing->width() > before.width() + 100; }, 5000))
            << "the window did not grow";
        Pump(200);
        EXPECT_EQ(listing->x(), before.x());
        EXPECT_EQ(listing->y(), before.y());
        EXPECT_GT(listing->height(), before.height() - 1);
        // The message line takes the new width too, and Start stays at its
        // right, at the window's right edge.
        QWidget* message = Control(dlg, IDC_MESSAGE);
        const int gained = listing->width() - before.width();
        EXPECT_EQ(Control(dlg, IDC_START)->geometry(), startBefore.translated(gained, 0));
        EXPECT_EQ(message->width(), messageBefore.width() + gained);
        EXPECT_LT(message->geometry().right(), Control(dlg, IDC_START)->x());
        // The row is drawn across the whole new width, past the old one.
        auto* view = static_cast<QAbstractScrollArea*>(listing)->viewport();
        const QImage image = view->grab().toImage();
        const int row = int(LISTING_ROW_HEIGHT * Scale() / 2);
        int last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, row)) < 128)
                last = x;
        EXPECT_GT(last / image.devicePixelRatio(), before.width())
            << "the line ends at the old width";
    });
}

TEST_F(DesktopWindow, GroupBoxCheckBoxesTextAndIconAtTheScreensScale) {
    OnDesktop([](CMainDialog& dlg, QWidget* window, QRect) {
        const double scale = Scale();
        EXPECT_DOUBLE_EQ(window->devicePixelRatioF(), scale);
        const QRgb back = window->palette().color(QPalette::Window).rgb();

        // The group box's frame: its top line lies half a text line down,
        // above the first check box, and no line crosses the check boxes.
        auto* group = window->findChild<QGroupBox*>();
        ASSERT_NE(group, nullptr);
        const QImage box = group->grab().toImage();
        const int column = int((group->width() - 6) * scale);
        int top = -1;
        for (int y = 0; y < box.height() && top < 0; ++y)
            if (Ink(box.pixel(column, y), back))
                top = y;
        const int lineHeight = group->fontMetrics().height();
        EXPECT_NEAR(top / scale, lineHeight / 2.0, 2.0);
        auto* first = ControlAs<QCheckBox>(dlg, IDC_INDEX_8BIT);
        const int firstTop = first->geometry().top() - group->geometry().top();
        EXPECT_LT(top / scale, firstTop);
        // Between "8-bit" and "0x10:" the row holds only blanks.
        const int avg = first->fontMetrics().averageCharWidth();
        const QImage row = first->grab().toImage();
        for (int y = 0; y < row.height(); ++y)
            for (int x = int(10 * avg * scale); x < int(14 * avg * scale); ++x)
                ASSERT_FALSE(Ink(row.pixel(x, y), back)) << "a line through the check box row";

        // Each check box is drawn whole inside its row: its box has a top
        // and a bottom edge.
        for (int id : {IDC_INDEX_8BIT, IDC_ACC_8BIT}) {
            const QImage image = ControlAs<QCheckBox>(dlg, id)->grab().toImage();
            const int side = std::min(image.height(), int(14 * scale));
            const QRect ink =
                InkBox(image.copy(image.width() - side, 0, side, image.height()), back);
            ASSERT_FALSE(ink.isEmpty()) << id;
            for (int y : {ink.top(), ink.bottom()}) {
                int drawn = 0;
                for (int x = ink.left(); x <= ink.right(); ++x)
                    drawn += Ink(image.pixel(image.width() - side + x, y), back);
                EXPECT_GT(drawn, ink.width() / 2) << id << " edge at row " << y << " is cut off";
            }
        }

        // Text: the ink of a label is as large as the font's, times the scale.
        QLabel* label = nullptr;
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->text() == "Offset Mode:")
                label = l;
        ASSERT_NE(label, nullptr);
        const QRect text = InkBox(label->grab().toImage(), back);
        const QRect expected = label->fontMetrics().tightBoundingRect(label->text());
        EXPECT_NEAR(text.height(), expected.height() * scale, 2.0 + scale);
        EXPECT_NEAR(text.width(), expected.width() * scale, 2.0 + 2 * scale);

        // The window's icon at 16 pixels comes from a picture at least as
        // large as the screen needs, never from a smaller one scaled up.
        const QIcon icon = window->windowIcon();
        const int needed = int(std::ceil(16 * scale));
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), scale);
        EXPECT_EQ(pixmap.width(), needed);
        bool source = false;
        for (const QSize s : icon.availableSizes())
            source = source || s.width() >= needed;
        EXPECT_TRUE(source);
        // Not the 16-pixel picture scaled up, as the icon was when it had only that one.
        const QImage upscaled =
            QImage(":/zova/zova16.png")
                .scaled(needed, needed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        if (needed > 16) {
            EXPECT_NE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), upscaled);
        }
    });
}

TEST_F(DesktopWindow, ARomDroppedOnTheWindowLoads) {
    test_files::TempDir dir("desktop");
    const std::string rom = dir / "dropped.sfc";
    ASSERT_TRUE(test_files::WriteFile(rom, SeededBytes(0x8000)));
    OnDesktop([&](CMainDialog& dlg, QWidget* window, QRect) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(rom))});
        const QPoint at = Control(dlg, IDC_LISTING)->geometry().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        EXPECT_TRUE(drop.isAccepted());
        ASSERT_TRUE(WaitUntil([] { return g_romImage.IsLoaded() != 0; }, 5000));
        EXPECT_EQ(g_romImage.GetPath(), rom.c_str());
    });
    g_romImage.Unload();
}

// The main window is the application's window, not a modal dialog: the
// window manager is not told it is modal. A dialog it opens is.
TEST_F(DesktopWindow, TheMainWindowIsNotModalItsDialogsAre) {
    OnDesktop([&](CMainDialog& dlg, QWidget* window, QRect) {
        const std::string state = WindowManagerState(window);
        ASSERT_NE(state.find("_NET_WM_STATE"), std::string::npos) << state;
        EXPECT_EQ(state.find("_NET_WM_STATE_MODAL"), std::string::npos) << state;

        std::string aboutState;
        QTimer::singleShot(0, [&] {
            QWidget* about = nullptr;
            WaitUntil(
                [&] {
                    about = QApplication::activeModalWidget();
                    return about && about->isVisible() &&
                           WindowManagerState(about).find("_NET_WM_STATE_MODAL") !=
                               std::string::npos;
                },
                5000);
            if (about) {
                aboutState = WindowManagerState(about);
                about->close();
            }
        });
        dlg.OnAppAbout();
        EXPECT_NE(aboutState.find("_NET_WM_STATE_MODAL"), std::string::npos) << aboutState;
    });
}
