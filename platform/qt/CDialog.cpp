#include "CDialog.h"

#include "Controls.h"
#include "LineViewWidget.h"
#include "ListBoxWidget.h"
#include "Resources.h"
#include "TextMetrics.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <memory>
#include <vector>

static const char* const kWantReturnProperty = "zova.wantreturn";

static int MulDiv(int a, int b, int c) {
    long long p = (long long)a * b;
    long long q = p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
    return int(q);
}

static QFont DialogFont(const char* name, int pointSize) {
    QFont font(QString::fromLatin1(name ? name : "Courier"));
    font.setStyleHint(QFont::TypeWriter);
    // Points become whole pixels at the screen's logical resolution.
    int dpi = 96;
    if (QGuiApplication::primaryScreen())
        dpi = int(QGuiApplication::primaryScreen()->logicalDotsPerInchY() + 0.5);
    font.setPixelSize(std::max(1, MulDiv(pointSize, dpi, 72)));
    return font;
}

namespace {

// Letters typed into the edit become capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// A check box with its text on the left and the box at the right edge, the
// text read left to right.
class LeftTextCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
        const int indicatorH = style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, this);
        QStyleOptionButton box = opt;
        box.rect = QRect(width() - indicator, (height() - indicatorH) / 2, indicator, indicatorH);
        p.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
        QRect textRect(0, 0, width() - indicator - 2, height());
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = p.boundingRect(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace

// The toolkit window of a dialog. The dialog keys are handled by the
// pre-translation, so the window itself never acts on Enter or Escape.
class DialogWidget : public QDialog {
public:
    DialogWidget(CDialog* owner, QWidget* parent, Qt::WindowFlags flags)
        : QDialog(parent, flags), m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        int key = e->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            e->accept();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        CDialog* owner = m_owner;
        owner->DispatchWindowMessage(WM_CLOSE, 0, 0,
                                     [owner] { owner->OnCommand(IDCANCEL, BN_CLICKED); });
    }

private:
    CDialog* m_owner;
};

// Hands every key of the dialog's window to the pre-translation of the
// focused control's chain of windows, before the control sees it.
class DialogKeyFilter : public QObject {
public:
    explicit DialogKeyFilter(CDialog* dialog) : m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* target = qobject_cast<QWidget*>(object);
        QWidget* window = m_dialog->m_dialog;
        if (!target || !window || target->window() != window)
            return false;
        // Only the first delivery of a key (to the focused control, or to
        // the widget it was sent to), not its way up to the parents.
        auto* key = static_cast<QKeyEvent*>(event);
        if (event == m_lastEvent && event->type() == m_lastType && key->key() == m_lastKey &&
            m_lastTarget && target->isAncestorOf(m_lastTarget))
            return false;
        m_lastEvent = event;
        m_lastType = event->type();
        m_lastKey = key->key();
        m_lastTarget = target;
        const bool alt = key->modifiers() & Qt::AltModifier;
        MSG msg;
        msg.hwnd = target;
        msg.message = event->type() == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                                        : (alt ? WM_SYSKEYUP : WM_KEYUP);
        msg.wParam = AfxVirtualKey(key->key());
        msg.event = event;
        for (QWidget* w = target; w; w = w->parentWidget()) {
            CWnd* wnd = CWnd::FromHandlePermanent(w);
            if (wnd && wnd->PreTranslateMessage(&msg))
                return true;
            if (w == window)
                break;
        }
        return false;
    }

private:
    CDialog* m_dialog;
    QEvent* m_lastEvent = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    int m_lastKey = 0;
    QPointer<QWidget> m_lastTarget;
};

struct CDialog::TempWnd {
    std::vector<std::unique_ptr<CWnd>> wnds;
};

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() {
    TearDown();
}

int CDialog::DialogUnitsToPixelsX(int units) const {
    return MulDiv(units, m_baseX, 4);
}
int CDialog::DialogUnitsToPixelsY(int units) const {
    return MulDiv(units, m_baseY, 8);
}

bool CDialog::Create() {
    const DialogTemplate* t = AfxFindDialog(m_templateId);
    if (!t)
        return false;
    const bool appWindow = t->style & DS_APPWINDOW;
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    flags |= appWindow ? Qt::Window : Qt::Dialog;
    if (t->style & DS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t->style & DS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    QWidget* parent = m_parent ? m_parent->m_hWnd : nullptr;
    if (!parent && !appWindow) {
        // Without a parent the active window becomes the owner.
        parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
    }
    auto* dialog = new DialogWidget(this, parent, flags);
    m_dialog = dialog;
    Attach(dialog);
    dialog->setWindowTitle(QString::fromLatin1(t->caption ? t->caption : ""));
    dialog->setSizeGripEnabled(false);
    const QFont font = DialogFont(t->fontName, t->pointSize);
    dialog->setFont(font);
    // The base units: the average width of the letters and the text height.
    const TextMetrics metrics = AfxGetTextMetrics(font);
    m_baseX = metrics.averageWidth;
    m_baseY = metrics.height;

    int menuHeight = 0;
    if (const MenuTemplate* menu = t->menuId ? AfxFindMenu(t->menuId) : nullptr) {
        auto* bar = new QMenuBar(dialog);
        bar->setNativeMenuBar(false);
        bar->setFont(QApplication::font());
        std::vector<QMenu*> open; // open[d] holds the items of depth d + 1
        for (int i = 0; i < menu->itemCount; ++i) {
            const MenuItemTemplate& item = menu->items[i];
            open.resize(size_t(item.depth));
            QMenu* into = item.depth == 0 ? nullptr : open.back();
            if (item.popup) {
                QMenu* popup = into ? into->addMenu(QString::fromLatin1(item.text))
                                    : bar->addMenu(QString::fromLatin1(item.text));
                open.push_back(popup);
            } else if (!item.text) {
                if (into)
                    into->addSeparator();
            } else {
                QAction* action = into ? into->addAction(QString::fromLatin1(item.text))
                                       : bar->addAction(QString::fromLatin1(item.text));
                const UINT id = item.id;
                QObject::connect(action, &QAction::triggered, dialog,
                                 [this, id] { OnCommand(id, 0); });
            }
        }
        menuHeight = bar->sizeHint().height();
        bar->setGeometry(0, 0, DialogUnitsToPixelsX(t->cx), menuHeight);
    }

    auto* client = new QWidget(dialog);
    client->setGeometry(0, menuHeight, DialogUnitsToPixelsX(t->cx), DialogUnitsToPixelsY(t->cy));
    const QFontMetrics fm(font);
    for (int i = 0; i < t->controlCount; ++i) {
        const ControlTemplate& c = t->controls[i];
        const QString text = QString::fromLatin1(c.text ? c.text : "");
        const QRect rect(DialogUnitsToPixelsX(c.x), DialogUnitsToPixelsY(c.y),
                         DialogUnitsToPixelsX(c.cx), DialogUnitsToPixelsY(c.cy));
        const bool tabStop = c.style & CS_TABSTOP;
        const UINT id = UINT(c.id);
        QWidget* w = nullptr;
        switch (c.kind) {
        case CtrlKind::Label: {
            auto* l = new QLabel(text, client);
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(Qt::AlignLeft |
                            ((c.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
            l->setFocusPolicy(Qt::NoFocus);
            w = l;
            break;
        }
        case CtrlKind::Edit: {
            if (c.style & ES_MULTILINE) {
                auto* e = new QPlainTextEdit(client);
                e->setPlainText(text);
                e->setReadOnly(c.style & ES_READONLY);
                e->setTabChangesFocus(true);
                e->setLineWrapMode((c.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                              : QPlainTextEdit::WidgetWidth);
                e->setVerticalScrollBarPolicy((c.style & CS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
                e->setProperty(kWantReturnProperty, bool(c.style & ES_WANTRETURN));
                if (!(c.style & CS_BORDER))
                    e->setFrameShape(QFrame::NoFrame);
                QObject::connect(e, &QPlainTextEdit::textChanged, dialog,
                                 [this, id] { SendNotify(id, EN_CHANGE); });
                w = e;
            } else {
                auto* e = new QLineEdit(text, client);
                e->setFrame(c.style & CS_BORDER);
                e->setMaxLength(32767);
                if (c.style & ES_READONLY) {
                    e->setReadOnly(true);
                    QPalette pal = e->palette();
                    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
                    e->setPalette(pal);
                }
                if (c.style & ES_RIGHT)
                    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (c.style & ES_NUMBER)
                    e->setValidator(new QRegularExpressionValidator(
                        QRegularExpression(QStringLiteral("[0-9]*")), e));
                else if (c.style & ES_UPPERCASE)
                    e->setValidator(new UpperCaseValidator(e));
                QObject::connect(e, &QLineEdit::textChanged, dialog,
                                 [this, id] { SendNotify(id, EN_CHANGE); });
                w = e;
            }
            w->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            break;
        }
        case CtrlKind::ComboBox: {
            auto* b = new QComboBox(client);
            b->setEditable(false);
            for (int k = 0; k < c.itemCount; ++k)
                b->addItem(QString::fromLatin1(c.items[k]));
            b->setCurrentIndex(-1);
            // The template's height is that of the open list.
            int closed = std::min(b->sizeHint().height(), rect.height());
            int rowHeight = std::max(1, fm.height() + 2);
            b->setMaxVisibleItems(std::max(1, (rect.height() - closed) / rowHeight));
            b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            QObject::connect(b, &QComboBox::activated, dialog,
                             [this, id](int) { SendNotify(id, CBN_SELCHANGE); });
            b->setGeometry(rect.x(), rect.y(), rect.width(), closed);
            w = b;
            break;
        }
        case CtrlKind::GroupBox: {
            auto* g = new QGroupBox(text, client);
            g->setFocusPolicy(Qt::NoFocus);
            w = g;
            break;
        }
        case CtrlKind::CheckBox: {
            QCheckBox* b = (c.style & BS_LEFTTEXT) ? new LeftTextCheckBox(text, client)
                                                   : new QCheckBox(text, client);
            b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            QObject::connect(b, &QCheckBox::clicked, dialog,
                             [this, id] { SendNotify(id, BN_CLICKED); });
            w = b;
            break;
        }
        case CtrlKind::PushButton: {
            auto* b = new QPushButton(text, client);
            b->setAutoDefault(false);
            b->setDefault(c.style & BS_DEFPUSHBUTTON);
            b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            QObject::connect(b, &QPushButton::clicked, dialog,
                             [this, id] { SendNotify(id, BN_CLICKED); });
            w = b;
            break;
        }
        case CtrlKind::Progress: {
            auto* p = new QProgressBar(client);
            p->setRange(0, 100);
            p->setValue(0);
            p->setTextVisible(false);
            p->setFocusPolicy(Qt::NoFocus);
            w = p;
            break;
        }
        case CtrlKind::LineView: {
            auto* v = new LineViewWidget(client);
            v->setFrameShape((c.style & CS_BORDER) ? QFrame::Box : QFrame::NoFrame);
            v->setLineWidth(1);
            v->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            v->setProperty(kWantReturnProperty, bool(c.style & ES_WANTRETURN));
            w = v;
            break;
        }
        case CtrlKind::ListBox: {
            auto* l = new ListBoxWidget(client, c.style & LBS_OWNERDRAWFIXED);
            l->setFont(font);
            l->setFrameShape((c.style & CS_BORDER) ? QFrame::Box : QFrame::NoFrame);
            l->setLineWidth(1);
            l->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            if (c.style & LBS_NOTIFY)
                l->notify = [this, id](UINT code) { SendNotify(id, code); };
            w = l;
            break;
        }
        }
        w->setProperty(AFX_CTRLID_PROPERTY, c.id);
        if (c.kind != CtrlKind::ComboBox)
            w->setGeometry(rect);
    }
    dialog->setFixedSize(DialogUnitsToPixelsX(t->cx), menuHeight + DialogUnitsToPixelsY(t->cy));
    return true;
}

void CDialog::TearDown() {
    if (m_keyFilter) {
        qApp->removeEventFilter(m_keyFilter);
        delete m_keyFilter;
        m_keyFilter = nullptr;
    }
    if (m_temps) {
        delete m_temps;
        m_temps = nullptr;
    }
    if (m_dialog) {
        // Every control object lets go of its window, as the window goes.
        const auto children = m_dialog->findChildren<QWidget*>();
        for (QWidget* w : children)
            if (CWnd* wnd = CWnd::FromHandlePermanent(w))
                wnd->Detach();
        QDialog* dialog = m_dialog;
        m_dialog = nullptr;
        Detach();
        delete dialog;
    }
}

INT_PTR CDialog::DoModal() {
    if (m_dialog || !Create())
        return -1;
    m_endRequested = false;
    m_result = IDCANCEL;
    m_keyFilter = new DialogKeyFilter(this);
    qApp->installEventFilter(m_keyFilter);
    BOOL focusFirst = OnInitDialog();
    if (!m_endRequested) {
        if (focusFirst) {
            const auto children = m_dialog->findChildren<QWidget*>();
            for (QWidget* w : children) {
                if (w->property(AFX_CTRLID_PROPERTY).isValid() &&
                    w->focusPolicy() == Qt::StrongFocus && w->isEnabled()) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
        m_inModalLoop = true;
        m_dialog->exec();
        m_inModalLoop = false;
    }
    OnDestroy();
    TearDown();
    return m_result;
}

void CDialog::EndDialog(int result) {
    m_result = result;
    m_endRequested = true;
    if (m_dialog && m_inModalLoop)
        m_dialog->done(result);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (!m_dialog)
        return FALSE;
    CDataExchange dx(this, saveAndValidate);
    const bool wasLocked = m_lockNotify;
    m_lockNotify = true;
    DoDataExchange(&dx);
    m_lockNotify = wasLocked;
    return !dx.m_bFailed;
}

void CDialog::SendNotify(UINT id, UINT code) {
    if (m_lockNotify)
        return;
    OnCommand(id, code);
}

BOOL CDialog::OnCommand(UINT id, UINT code) {
    if (CWnd::OnCommand(id, code))
        return TRUE;
    if (code == BN_CLICKED && id == UINT(IDOK)) {
        OnOK();
        return TRUE;
    }
    if (code == BN_CLICKED && id == UINT(IDCANCEL)) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN || !m_dialog)
        return FALSE;
    if (msg->wParam == VK_ESCAPE) {
        OnCommand(IDCANCEL, BN_CLICKED);
        return TRUE;
    }
    if (msg->wParam != VK_RETURN)
        return FALSE;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->property(kWantReturnProperty).toBool())
        return FALSE;
    if (auto* button = qobject_cast<QPushButton*>(focus); button && button->window() == m_dialog) {
        if (button->isEnabled())
            button->click();
        return TRUE;
    }
    const auto buttons = m_dialog->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->isDefault()) {
            if (b->isEnabled())
                b->click();
            return TRUE;
        }
    }
    OnCommand(IDOK, BN_CLICKED);
    return TRUE;
}

CWnd* CDialog::GetDlgItem(int id) {
    QWidget* w = FindControl(m_dialog, id);
    if (!w)
        return nullptr;
    if (CWnd* bound = CWnd::FromHandlePermanent(w))
        return bound;
    if (!m_temps)
        m_temps = new TempWnd;
    auto temp = std::make_unique<CWnd>();
    temp->m_hWnd = w; // a temporary object, not bound to the window
    m_temps->wnds.push_back(std::move(temp));
    return m_temps->wnds.back().get();
}
