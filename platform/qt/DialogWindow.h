// The toolkit window of a dialog: its menu bar and client area, the
// controls that follow a resizable window's size, its place on the screen,
// and files dropped on it. The dialog keys are handled by the dialog's
// pre-translation, so the window itself never acts on Enter or Escape.
#pragma once

#include <QDialog>
#include <QPointer>

#include <vector>

class CDialog;

class DialogWindow : public QDialog {
public:
    DialogWindow(CDialog* owner, QWidget* parent, Qt::WindowFlags flags);

    // The menu bar across the top (may be null) and the client area below
    // it, laid out for a client of `clientSize` pixels.
    void SetFrameParts(QWidget* menuBar, QWidget* client, QSize clientSize);
    // A control at `rect` of the client laid out for the template's size;
    // it takes `growWidth` and `growHeight` of what the window gains over
    // that size (or loses, down to the minimum), or with `moveWithWidth`
    // moves right by what it gains in width.
    void AddControl(QWidget* control, const QRect& rect, bool growWidth, bool growHeight,
                    bool moveWithWidth = false);
    // `control` takes the place of the control `placed`, and follows the
    // window's size as it does (another view shown in its stead).
    void PlaceLike(QWidget* control, QWidget* placed);
    // A window that the user can resize, down to a client of `minimum` pixels.
    void SetResizable(QSize minimum);
    // The window's own size: the template's, made smaller where it would
    // not fit into the available area of the screen it opens on.
    void ApplyInitialSize();

    // Gives dropped local files to the owner's OnDropFiles.
    void AcceptFileDrops(bool accept) { setAcceptDrops(accept); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    struct Placed {
        QPointer<QWidget> control;
        QRect rect;
        bool growWidth;
        bool growHeight;
        bool moveWithWidth;
    };
    void LayOut();
    // Once the window manager has framed the window: frame and all within
    // the screen's available area.
    void KeepFrameOnScreen();
    QSize FrameAllowance() const;
    bool TakesDrops() const;

    CDialog* m_owner;
    QPointer<QWidget> m_menuBar;
    QPointer<QWidget> m_client;
    QSize m_clientSize;
    std::vector<Placed> m_placed;
    bool m_resizable = false;
    bool m_framed = false;
};
