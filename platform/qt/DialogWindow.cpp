#include "DialogWindow.h"

#include "CDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

DialogWindow::DialogWindow(CDialog* owner, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_owner(owner) {}

void DialogWindow::SetFrameParts(QWidget* menuBar, QWidget* client, QSize clientSize) {
    m_menuBar = menuBar;
    m_client = client;
    m_clientSize = clientSize;
}

void DialogWindow::AddControl(QWidget* control, const QRect& rect, bool growWidth, bool growHeight,
                              bool moveWithWidth) {
    m_placed.push_back(Placed{control, rect, growWidth, growHeight, moveWithWidth});
}

void DialogWindow::PlaceLike(QWidget* control, QWidget* placed) {
    for (size_t i = 0; i < m_placed.size(); ++i) {
        if (m_placed[i].control == placed) {
            Placed like = m_placed[i];
            like.control = control;
            m_placed.push_back(like);
            control->setGeometry(placed->geometry());
            return;
        }
    }
}

void DialogWindow::SetResizable(QSize minimum) {
    m_resizable = true;
    const int menu = m_menuBar ? m_menuBar->height() : 0;
    setMinimumSize(minimum.width(), menu + minimum.height());
}

// Room for the window manager's frame (title bar and borders) while the
// window is not yet framed and its real frame is unknown.
QSize DialogWindow::FrameAllowance() const {
    const int line = QFontMetrics(QApplication::font()).height();
    return QSize(2 * 4, 2 * line + 2 * 4);
}

void DialogWindow::ApplyInitialSize() {
    const int menu = m_menuBar ? m_menuBar->height() : 0;
    QSize size(m_clientSize.width(), menu + m_clientSize.height());
    if (!m_resizable) {
        setFixedSize(size);
        return;
    }
    QScreen* s = screen();
    if (!s) {
        resize(size);
        return;
    }
    const QRect area = s->availableGeometry();
    const QSize room = area.size() - FrameAllowance();
    // On a screen smaller than the minimum, the minimum gives way, so
    // that the title bar stays within reach.
    setMinimumSize(minimumSize().boundedTo(room));
    size = size.boundedTo(room).expandedTo(minimumSize());
    resize(size);
    // Centred in the free area, frame included (a window's position is
    // that of its frame), rather than centred by its size alone, which
    // would put the title bar above the screen's top when the window
    // fills the screen's height.
    const QSize framed = size + FrameAllowance();
    move(area.left() + std::max(0, (area.width() - framed.width()) / 2),
         area.top() + std::max(0, (area.height() - framed.height()) / 2));
}

void DialogWindow::KeepFrameOnScreen() {
    QScreen* s = screen();
    if (!s || !isVisible())
        return;
    const QRect area = s->availableGeometry();
    QRect frame = frameGeometry();
    const QSize decoration = frame.size() - size();
    if (m_resizable && (frame.width() > area.width() || frame.height() > area.height())) {
        const QSize fitting = (area.size() - decoration).expandedTo(minimumSize());
        resize(size().boundedTo(fitting));
        frame = QRect(frame.topLeft(), size() + decoration);
    }
    // Keep the title bar within reach: the frame's top left inside the area,
    // and as much of the rest as fits.
    QPoint to = frame.topLeft();
    to.setX(std::max(area.left(), std::min(to.x(), area.right() + 1 - frame.width())));
    to.setY(std::max(area.top(), std::min(to.y(), area.bottom() + 1 - frame.height())));
    if (to != frame.topLeft())
        move(to);
}

void DialogWindow::LayOut() {
    const int menu = m_menuBar ? m_menuBar->height() : 0;
    if (m_menuBar)
        m_menuBar->setGeometry(0, 0, width(), menu);
    if (!m_client)
        return;
    m_client->setGeometry(0, menu, width(), std::max(0, height() - menu));
    const int dw = m_client->width() - m_clientSize.width();
    const int dh = m_client->height() - m_clientSize.height();
    for (const Placed& p : m_placed) {
        if (!p.control || (!p.growWidth && !p.growHeight && !p.moveWithWidth))
            continue;
        QRect r = p.rect;
        // A window narrower than its template (a small screen) leaves the
        // controls that move where the template puts them.
        if (p.moveWithWidth)
            r.moveLeft(r.left() + std::max(0, dw));
        if (p.growWidth)
            r.setWidth(std::max(0, r.width() + dw));
        if (p.growHeight)
            r.setHeight(std::max(0, r.height() + dh));
        p.control->setGeometry(r);
    }
}

void DialogWindow::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void DialogWindow::closeEvent(QCloseEvent* e) {
    e->ignore();
    CDialog* owner = m_owner;
    owner->DispatchWindowMessage(WM_CLOSE, 0, 0,
                                 [owner] { owner->OnCommand(IDCANCEL, BN_CLICKED); });
}

void DialogWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    LayOut();
}

void DialogWindow::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    // The first paint comes once the window is mapped, and so framed by
    // the window manager: only now is the frame's size known.
    if (!m_framed) {
        m_framed = true;
        QTimer::singleShot(0, this, [this] { KeepFrameOnScreen(); });
    }
}

// The one local file that a drag carries, as the file system's own bytes,
// or nothing. The bytes come from the address's percent-encoded path, not
// from its text, so a name that is not valid UTF-8 arrives whole.
static QByteArray DraggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return QByteArray();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile() ||
        (!urls.front().host().isEmpty() && urls.front().host() != QLatin1String("localhost")))
        return QByteArray();
    const QByteArray path =
        QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1());
    struct stat status;
    if (!path.startsWith('/') || path.contains('\0') || stat(path.constData(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return QByteArray();
    return path;
}

bool DialogWindow::TakesDrops() const {
    // Not while a dialog that this window opened waits for the user.
    QWidget* modal = QApplication::activeModalWidget();
    return acceptDrops() && (!modal || modal == this);
}

void DialogWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (TakesDrops() && !DraggedFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void DialogWindow::dragMoveEvent(QDragMoveEvent* e) {
    if (TakesDrops() && !DraggedFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void DialogWindow::dropEvent(QDropEvent* e) {
    const QByteArray bytes = DraggedFile(e->mimeData());
    if (bytes.isEmpty() || !TakesDrops())
        return;
    e->acceptProposedAction();
    const CString file(bytes.constData(), int(bytes.size()));
    // Loaded once the drop is over, so that the dragging program is not kept waiting.
    QTimer::singleShot(0, this, [this, file] {
        if (TakesDrops())
            m_owner->OnDropFile(file);
    });
}
