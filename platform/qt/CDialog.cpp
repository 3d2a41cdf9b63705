/*
 * Builds a window of toolkit widgets from a dialog template and runs it until the dialog is ended.
 * DoModal sets the order: Create makes the window through DialogBuilder, a key filter goes onto
 * the application, OnInitDialog fills the controls, RunLoop waits, and OnDestroy and TearDown
 * finish while the result stays in the object. Widget signals return as an id and a code through
 * SendNotify, which UpdateData mutes while data moves; menu actions go to OnCommand directly. Key
 * presses are offered to PreTranslateMessage before the focused widget sees them.
 */
#include "CDialog.h"

#include "CWinApp.h"
#include "Controls.h"
#include "DialogWindow.h"
#include "LineViewWidget.h"
#include "ListBoxWidget.h"
#include "Resources.h"
#include "TextMetrics.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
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

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// Marks the multi-line edits and line views that use Return themselves.
// CDialog::PreTranslateMessage reads it and then lets the key through instead of pressing the
// default button.
static const char* const kWantReturnProperty = "zova.wantreturn";

// Computes a * b / c rounded to the nearest integer, halves away from zero, with a 64-bit product
// so that the multiplication cannot overflow. MulDiv(7, 6, 4) is (42 + 2) / 4 = 11, and MulDiv(-7,
// 6, 4) is (-42 - 2) / 4 = -11. The rounding expects a positive c.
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
    // Without a screen the size is worked out for 96 dots per inch.
    if (QGuiApplication::primaryScreen())
        dpi = int(QGuiApplication::primaryScreen()->logicalDotsPerInchY() + 0.5);
    // 10 points at 96 dots per inch give (960 + 36) / 72 = 13 pixels. The lower bound is there
    // because the toolkit rejects a pixel size of zero.
    font.setPixelSize(std::max(1, MulDiv(pointSize, dpi, 72)));
    return font;
}

namespace {

// Letters typed into the edit become capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Changes the string in place, and the line edit takes the changed string over. As the answer
    // is Acceptable for whatever is typed, nothing is refused.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// A check box with its text on the left and the box at the right edge, the
// text read left to right. The box is never larger than the control, so
// that it stays inside a row of the template's height.
class LeftTextCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        // In a control 100 wide and 12 high, a style indicator of 16 by 16 shrinks to 12. The box
        // then starts at x = 88 and the text gets 100 - 12 - 2 = 86 pixels.
        const int side =
            std::min({style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this),
                      style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, this), height()});
        QStyleOptionButton box = opt;
        box.rect = QRect(width() - side, (height() - side) / 2, side, side);
        p.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
        QRect textRect(0, 0, width() - side - 2, height());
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
    // The whole control reacts to a click. The style's own click area is laid out for a box in its
    // usual place, not for the one painted here.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A push button whose template text marks a letter with "&": Alt and that
// letter press it, and the letter is underlined in whatever caption the
// program gives the button later, where the caption holds it. The caption
// itself, as the program sets and reads it, holds no "&".
class MnemonicButton : public QPushButton {
public:
    MnemonicButton(const QString& caption, QChar letter, QWidget* parent)
        : QPushButton(caption, parent), m_letter(letter.toUpper()) {
        setShortcut(QKeySequence(QStringLiteral("Alt+") + m_letter));
        // The toolkit drops a button's shortcut with every caption that
        // marks no letter; CWnd::SetWindowText puts this one back.
        setProperty(AFX_MNEMONIC_PROPERTY, shortcut());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        QString shown = text();
        // The caption's own "&" are doubled first, so that only the mark inserted below underlines
        // anything. "Save & Exit" with the letter X becomes "Save && Exit" and then "Save &&
        // E&xit". A caption without the letter is drawn with no underline, though the shortcut
        // still works.
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const qsizetype at = shown.indexOf(m_letter, 0, Qt::CaseInsensitive);
        if (at >= 0)
            shown.insert(at, QLatin1Char('&'));
        opt.text = shown;
        p.drawControl(QStyle::CE_PushButton, opt);
    }

private:
    QChar m_letter;
};

// The letter that a "&" marks in a template text (a "&&" is a plain "&"),
// and the text without the marks.
static QChar TakeMnemonic(QString& text) {
    QChar letter;
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The first marked letter wins and later marks are only removed: "&Save && E&xit" gives S
        // and the text "Save & Exit". A single "&" at the very end has nothing to mark and stays
        // in the text.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
            if (text[i] != QLatin1Char('&') && letter.isNull())
                letter = text[i];
        }
        plain += text[i];
    }
    text = plain;
    return letter;
}

// An icon drawn from the picture that suits the screen's scale, centred in
// the control.
class IconControl : public QWidget {
public:
    // Keeps the handle without owning it, so the icon has to outlive the control. A null handle
    // paints nothing.
    IconControl(HICON icon, QWidget* parent) : QWidget(parent), m_icon(icon) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_icon)
            return;
        QPainter p(this);
        const int side = std::min(width(), height());
        m_icon->paint(&p, QRect((width() - side) / 2, (height() - side) / 2, side, side));
    }

private:
    HICON m_icon;
};

// A group box drawn as dialog templates are laid out for: the frame's top
// line runs through the middle of the caption's first text line, and the
// caption stands on it, so that the controls placed a line below the box's
// top are inside the frame.
class TemplateGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // With a text height of 16 the frame's top line lies at y = 8, half way down the caption.
        const QFontMetrics fm = fontMetrics();
        // An etched frame: a dark line with a light one beside it.
        const QRect frame = rect().adjusted(0, fm.height() / 2, -1, -1);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(frame.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::Light));
        p.drawRect(frame.adjusted(1, 1, 0, 0));
        const QString caption = title();
        if (caption.isEmpty())
            return;
        const int indent = fm.averageCharWidth();
        const QRect captionRect(indent, 0, fm.horizontalAdvance(caption) + 2, fm.height());
        // Wipes the stretch of the top line behind the caption; without it the frame would run
        // through the letters.
        p.fillRect(captionRect, palette().brush(backgroundRole()));
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
        p.drawText(captionRect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, caption);
    }
};

} // namespace

// Hands every key of the dialog's window to the pre-translation of the
// focused control's chain of windows, before the control sees it.
class DialogKeyFilter : public QObject {
public:
    explicit DialogKeyFilter(CDialog* dialog) : m_dialog(dialog) {}

protected:
    // The filter sits on the whole application, so it sees keys meant for other windows too and
    // has to pass those on untouched. Returning true swallows the event, and the widget never
    // receives it.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        // The toolkit also delivers keys to window objects that are not widgets. The cast gives
        // null for those and they are let through.
        auto* target = qobject_cast<QWidget*>(object);
        QWidget* window = m_dialog->m_dialog;
        if (!target || !window || target->window() != window)
            return false;
        // Only the first delivery of a key (to the focused control, or to
        // the widget it was sent to), not its way up to the parents.
        auto* key = static_cast<QKeyEvent*>(event);
        // The toolkit offers an ignored key to each parent in turn as the same event object. The
        // address alone proves nothing, as a later event may reuse it, so type, key and ancestry
        // are compared as well. A repeated key sent to the same widget counts as new, since a
        // widget is not its own ancestor.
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
        // With Alt held the key becomes a system key message. CDialog::PreTranslateMessage acts on
        // WM_KEYDOWN only, so Alt with Return does not press the default button.
        msg.message = event->type() == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                                        : (alt ? WM_SYSKEYUP : WM_KEYUP);
        msg.wParam = AfxVirtualKey(key->key());
        msg.event = event;
        // Climbs from the target to the dialog's window, which is asked last. Widgets with no
        // bound CWnd are passed over, and the first object that returns TRUE ends the search.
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
    // Only compared, never dereferenced: the event is gone once its delivery ends.
    QEvent* m_lastEvent = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    int m_lastKey = 0;
    // Becomes null by itself when the widget is destroyed between two keys, so that the ancestry
    // test does not touch a dead widget.
    QPointer<QWidget> m_lastTarget;
};

// Owns the CWnd objects that GetDlgItem makes for controls with no bound object. They live until
// TearDown, so a pointer to one must not be kept beyond the dialog's run.
struct CDialog::TempWnd {
    std::vector<std::unique_ptr<CWnd>> wnds;
};

// Makes no window; that is left to DoModal, so the members can be filled before it.
CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() {
    TearDown();
}

// A horizontal unit is a quarter of the average letter width, a vertical one an eighth of the text
// height. With m_baseX = 7, 50 units are (350 + 2) / 4 = 88 pixels. Valid only after Create has
// measured the font.
int CDialog::DialogUnitsToPixelsX(int units) const {
    return MulDiv(units, m_baseX, 4);
}
int CDialog::DialogUnitsToPixelsY(int units) const {
    return MulDiv(units, m_baseY, 8);
}

// Builds a dialog's window from its template: the menu bar, then one
// toolkit widget per control, each kind by a function of its own.
class DialogBuilder {
public:
    DialogBuilder(CDialog* owner, QDialog* dialog, const QFont& font)
        : m_owner(owner), m_dialog(dialog), m_font(font), m_metrics(font) {}

    // The menu bar of `menu` across `width` pixels.
    QMenuBar* MenuBar(const MenuTemplate& menu, int width);
    // The control `c` in `client`, placed at `rect` (pixels).
    QWidget* Control(const ControlTemplate& c, QWidget* client, const QRect& rect);

private:
    QWidget* Label(const ControlTemplate& c, QWidget* client);
    QWidget* Edit(const ControlTemplate& c, QWidget* client);
    QWidget* MultiLineEdit(const ControlTemplate& c, QWidget* client);
    QWidget* LineEdit(const ControlTemplate& c, QWidget* client);
    QWidget* ComboBox(const ControlTemplate& c, QWidget* client, const QRect& rect);
    QWidget* GroupBox(const ControlTemplate& c, QWidget* client);
    QWidget* CheckBox(const ControlTemplate& c, QWidget* client);
    QWidget* PushButton(const ControlTemplate& c, QWidget* client);
    QWidget* Progress(QWidget* client);
    QWidget* ListBox(const ControlTemplate& c, QWidget* client);
    QWidget* LineView(const ControlTemplate& c, QWidget* client);
    QWidget* Icon(const ControlTemplate& c, QWidget* client);

    // A control without the tab stop style takes the focus by a click only. DoModal relies on this
    // difference when it picks the first control to focus.
    static Qt::FocusPolicy Focus(const ControlTemplate& c) {
        return (c.style & CS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
    }
    static QString Text(const ControlTemplate& c) {
        return QString::fromLatin1(c.text ? c.text : "");
    }
    // The control's notification `code` reaches the dialog when `signal` fires.
    template <class Widget, class Signal>
    void Notify(Widget* w, Signal signal, UINT id, UINT code) {
        // The lambda holds this copy and not the builder, which is a local of Create and gone
        // before any signal fires. Having the dialog window as the context object ends the
        // connection when the window is deleted.
        CDialog* owner = m_owner;
        QObject::connect(w, signal, m_dialog, [owner, id, code] { owner->SendNotify(id, code); });
    }

    CDialog* m_owner;
    QDialog* m_dialog;
    QFont m_font;
    QFontMetrics m_metrics;
};

QMenuBar* DialogBuilder::MenuBar(const MenuTemplate& menu, int width) {
    auto* bar = new QMenuBar(m_dialog);
    bar->setNativeMenuBar(false);
    bar->setFont(QApplication::font());
    std::vector<QMenu*> open; // open[d] holds the items of depth d + 1
    for (int i = 0; i < menu.itemCount; ++i) {
        const MenuItemTemplate& item = menu.items[i];
        // Cuts the stack back to the ancestors of this item. After a popup at depth 0 and another
        // at depth 1 it holds two menus; a following item of depth 1 shrinks it to one and lands
        // in the first menu again. An item may be at most one level deeper than the popup before
        // it, since a gap would be filled with null.
        open.resize(size_t(item.depth));
        QMenu* into = item.depth == 0 ? nullptr : open.back();
        if (item.popup) {
            QMenu* popup = into ? into->addMenu(QString::fromLatin1(item.text))
                                : bar->addMenu(QString::fromLatin1(item.text));
            open.push_back(popup);
        } else if (!item.text) {
            // An item without text is a separator; at the level of the bar itself it is dropped.
            if (into)
                into->addSeparator();
        } else {
            QAction* action = into ? into->addAction(QString::fromLatin1(item.text))
                                   : bar->addAction(QString::fromLatin1(item.text));
            const UINT id = item.id;
            if (const char* keys = AfxFindAcceleratorKeys(menu.id, id))
                action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
            // Menu commands bypass SendNotify, so the lock that UpdateData sets does not hold them
            // back.
            CDialog* owner = m_owner;
            QObject::connect(action, &QAction::triggered, m_dialog,
                             [owner, id] { owner->OnCommand(id, 0); });
        }
    }
    bar->setGeometry(0, 0, width, bar->sizeHint().height());
    return bar;
}

QWidget* DialogBuilder::Control(const ControlTemplate& c, QWidget* client, const QRect& rect) {
    // A new CtrlKind needs a case of its own below, because the code after the switch uses the
    // pointer without a test.
    QWidget* w = nullptr;
    switch (c.kind) {
    case CtrlKind::Label:
        w = Label(c, client);
        break;
    case CtrlKind::Edit:
        w = Edit(c, client);
        break;
    case CtrlKind::ComboBox:
        w = ComboBox(c, client, rect);
        break;
    case CtrlKind::GroupBox:
        w = GroupBox(c, client);
        break;
    case CtrlKind::CheckBox:
        w = CheckBox(c, client);
        break;
    case CtrlKind::PushButton:
        w = PushButton(c, client);
        break;
    case CtrlKind::Progress:
        w = Progress(client);
        break;
    case CtrlKind::ListBox:
        w = ListBox(c, client);
        break;
    case CtrlKind::LineView:
        w = LineView(c, client);
        break;
    case CtrlKind::Icon:
        w = Icon(c, client);
        break;
    }
    // The id also tells the template's controls from widgets that the toolkit creates inside them,
    // such as a scroll bar. DoModal depends on that when it looks for the first control.
    w->setProperty(AFX_CTRLID_PROPERTY, c.id);
    if (c.kind != CtrlKind::ComboBox) // a combo box is as high as its closed field
        w->setGeometry(rect);
    return w;
}

QWidget* DialogBuilder::Label(const ControlTemplate& c, QWidget* client) {
    auto* l = new QLabel(Text(c), client);
    // Keeps the toolkit from taking text that looks like markup as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | ((c.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
    l->setFocusPolicy(Qt::NoFocus);
    return l;
}

QWidget* DialogBuilder::Edit(const ControlTemplate& c, QWidget* client) {
    QWidget* w = (c.style & ES_MULTILINE) ? MultiLineEdit(c, client) : LineEdit(c, client);
    w->setFocusPolicy(Focus(c));
    return w;
}

QWidget* DialogBuilder::MultiLineEdit(const ControlTemplate& c, QWidget* client) {
    auto* e = new QPlainTextEdit(client);
    e->setPlainText(Text(c));
    e->setReadOnly(c.style & ES_READONLY);
    // Tab moves on to the next control instead of being typed into the text.
    e->setTabChangesFocus(true);
    e->setLineWrapMode((c.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                  : QPlainTextEdit::WidgetWidth);
    e->setVerticalScrollBarPolicy((c.style & CS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAsNeeded);
    e->setProperty(kWantReturnProperty, bool(c.style & ES_WANTRETURN));
    if (!(c.style & CS_BORDER))
        e->setFrameShape(QFrame::NoFrame);
    // Connected after the template's text is in place, so that building the control sends no
    // EN_CHANGE.
    Notify(e, &QPlainTextEdit::textChanged, UINT(c.id), EN_CHANGE);
    return e;
}

QWidget* DialogBuilder::LineEdit(const ControlTemplate& c, QWidget* client) {
    auto* e = new QLineEdit(Text(c), client);
    e->setFrame(c.style & CS_BORDER);
    e->setMaxLength(32767);
    if (c.style & ES_READONLY) {
        e->setReadOnly(true);
        // A read-only field gets the window's background colour, so that it does not look like one
        // to type in.
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
        e->setPalette(pal);
    }
    if (c.style & ES_MESSAGE)
        e->setProperty(AFX_MESSAGE_PROPERTY, true);
    if (c.style & ES_RIGHT)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Digits only wins when both styles are set, as a line edit holds a single validator. The
    // pattern also matches an empty field.
    if (c.style & ES_NUMBER)
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    else if (c.style & ES_UPPERCASE)
        e->setValidator(new UpperCaseValidator(e));
    Notify(e, &QLineEdit::textChanged, UINT(c.id), EN_CHANGE);
    return e;
}

QWidget* DialogBuilder::ComboBox(const ControlTemplate& c, QWidget* client, const QRect& rect) {
    auto* b = new QComboBox(client);
    b->setEditable(false);
    for (int k = 0; k < c.itemCount; ++k)
        b->addItem(QString::fromLatin1(c.items[k]));
    // Adding the first item selects it, so the selection is cleared here and the box starts empty
    // until the program chooses.
    b->setCurrentIndex(-1);
    // The template's height is that of the open list.
    const int closed = std::min(b->sizeHint().height(), rect.height());
    // A template height of 100 with a closed field of 20 and a text height of 14 gives rows of 16
    // and (100 - 20) / 16 = 5 visible items. The bounds keep at least one row.
    const int rowHeight = std::max(1, m_metrics.height() + 2);
    b->setMaxVisibleItems(std::max(1, (rect.height() - closed) / rowHeight));
    b->setFocusPolicy(Focus(c));
    const UINT id = UINT(c.id);
    CDialog* owner = m_owner;
    // This signal fires when the user picks an entry, not when the program sets the index, so a
    // selection made in code sends no CBN_SELCHANGE.
    QObject::connect(b, &QComboBox::activated, m_dialog,
                     [owner, id](int) { owner->SendNotify(id, CBN_SELCHANGE); });
    b->setGeometry(rect.x(), rect.y(), rect.width(), closed);
    return b;
}

QWidget* DialogBuilder::GroupBox(const ControlTemplate& c, QWidget* client) {
    auto* g = new TemplateGroupBox(Text(c), client);
    g->setFocusPolicy(Qt::NoFocus);
    return g;
}

QWidget* DialogBuilder::CheckBox(const ControlTemplate& c, QWidget* client) {
    QCheckBox* b = (c.style & BS_LEFTTEXT) ? new LeftTextCheckBox(Text(c), client)
                                           : new QCheckBox(Text(c), client);
    b->setFocusPolicy(Focus(c));
    // Fires for a click but not when the program sets the check state.
    Notify(b, &QCheckBox::clicked, UINT(c.id), BN_CLICKED);
    return b;
}

QWidget* DialogBuilder::PushButton(const ControlTemplate& c, QWidget* client) {
    QString caption = Text(c);
    const QChar letter = TakeMnemonic(caption);
    // The marks are already stripped from the caption here. A missing letter, or a mark on
    // punctuation, gives a plain button without a shortcut.
    QPushButton* b = letter.isLetterOrNumber() ? new MnemonicButton(caption, letter, client)
                                               : new QPushButton(caption, client);
    // Otherwise the toolkit would make whichever button has the focus the default one, and the
    // search for the default button in PreTranslateMessage would depend on the focus.
    b->setAutoDefault(false);
    b->setDefault(c.style & BS_DEFPUSHBUTTON);
    b->setFocusPolicy(Focus(c));
    Notify(b, &QPushButton::clicked, UINT(c.id), BN_CLICKED);
    return b;
}

QWidget* DialogBuilder::Progress(QWidget* client) {
    auto* p = new QProgressBar(client);
    p->setRange(0, 100);
    p->setValue(0);
    p->setTextVisible(false);
    p->setFocusPolicy(Qt::NoFocus);
    return p;
}

QWidget* DialogBuilder::ListBox(const ControlTemplate& c, QWidget* client) {
    auto* l = new ListBoxWidget(client, c.style & LBS_OWNERDRAWFIXED);
    l->setFont(m_font);
    l->setFrameShape((c.style & CS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    l->setLineWidth(1);
    l->setFocusPolicy(Focus(c));
    // Without this style the callback stays unset and the dialog hears nothing from the list. The
    // callback belongs to the widget and goes with it.
    if (c.style & LBS_NOTIFY) {
        const UINT id = UINT(c.id);
        CDialog* owner = m_owner;
        l->notify = [owner, id](UINT code) { owner->SendNotify(id, code); };
    }
    return l;
}

QWidget* DialogBuilder::LineView(const ControlTemplate& c, QWidget* client) {
    auto* v = new LineViewWidget(client);
    v->setFrameShape((c.style & CS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    v->setLineWidth(1);
    v->setFocusPolicy(Focus(c));
    v->setProperty(kWantReturnProperty, bool(c.style & ES_WANTRETURN));
    return v;
}

QWidget* DialogBuilder::Icon(const ControlTemplate& c, QWidget* client) {
    const char* text = c.text ? c.text : "";
    // The text names the icon by number: "#12" loads the icon with the id 12. Text without the "#"
    // gives the id 0.
    const UINT id = text[0] == '#' ? UINT(std::strtoul(text + 1, nullptr, 10)) : 0;
    CWinApp* app = AfxGetApp();
    auto* w = new IconControl(app ? app->LoadIcon(id) : nullptr, client);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

// The toolkit's window flags for a template's styles.
static Qt::WindowFlags WindowFlags(const DialogTemplate& t) {
    // The customize flag switches off the title bar buttons that the toolkit would add by itself,
    // so that only those asked for by the template's styles are requested.
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    flags |= (t.style & DS_APPWINDOW) ? Qt::Window : Qt::Dialog;
    if (t.style & DS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & DS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (t.style & DS_RESIZABLE)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Fails only when the template is not found, and then before anything has been built. On success
// m_dialog is set and the window exists, but it is not shown yet.
bool CDialog::Create() {
    const DialogTemplate* t = AfxFindDialog(m_templateId);
    if (!t)
        return false;
    const bool appWindow = t->style & DS_APPWINDOW;
    QWidget* parent = m_parent ? m_parent->m_hWnd : nullptr;
    // An application window that is given a parent is run like any other dialog, through exec().
    m_appWindow = appWindow && !parent;
    if (!parent && !appWindow) {
        // Without a parent the active window becomes the owner.
        parent = QApplication::activeModalWidget();
        // Used when no modal dialog is open. It may be null as well, and the dialog then has no
        // owner.
        if (!parent)
            parent = QApplication::activeWindow();
    }
    auto* dialog = new DialogWindow(this, parent, WindowFlags(*t));
    m_dialog = dialog;
    // Binds this object to the window, so that the key filter's climb through the parents ends at
    // this dialog's PreTranslateMessage.
    Attach(dialog);
    dialog->setWindowTitle(QString::fromLatin1(t->caption ? t->caption : ""));
    dialog->setSizeGripEnabled(false);
    const QFont font = DialogFont(t->fontName, t->pointSize);
    dialog->setFont(font);
    // The base units: the average width of the letters and the text height.
    const TextMetrics metrics = AfxGetTextMetrics(font);
    // Both have to be set before the first conversion from dialog units below.
    m_baseX = metrics.averageWidth;
    m_baseY = metrics.height;

    DialogBuilder build(this, dialog, font);
    const QSize clientSize(DialogUnitsToPixelsX(t->cx), DialogUnitsToPixelsY(t->cy));
    const MenuTemplate* menu = t->menuId ? AfxFindMenu(t->menuId) : nullptr;
    QMenuBar* bar = menu ? build.MenuBar(*menu, clientSize.width()) : nullptr;
    // The controls sit on a widget of their own below the menu bar, so the template's coordinates
    // hold with or without a menu.
    auto* client = new QWidget(dialog);
    client->setGeometry(0, bar ? bar->height() : 0, clientSize.width(), clientSize.height());
    dialog->SetFrameParts(bar, client, clientSize);
    for (int i = 0; i < t->controlCount; ++i) {
        const ControlTemplate& c = t->controls[i];
        QWidget* w = build.Control(c, client,
                                   QRect(DialogUnitsToPixelsX(c.x), DialogUnitsToPixelsY(c.y),
                                         DialogUnitsToPixelsX(c.cx), DialogUnitsToPixelsY(c.cy)));
        // Registers the geometry the widget really has, as a combo box keeps its closed height and
        // not the template's rectangle.
        dialog->AddControl(w, w->geometry(), c.style & CS_SIZE_WITH_WIDTH,
                           c.style & CS_SIZE_WITH_HEIGHT, c.style & CS_MOVE_WITH_WIDTH);
    }
    if (t->style & DS_RESIZABLE)
        dialog->SetResizable(QSize(DialogUnitsToPixelsX(t->minCx), DialogUnitsToPixelsY(t->minCy)));
    dialog->ApplyInitialSize();
    return true;
}

// Called at the end of DoModal and again by the destructor, so every part tests its pointer and
// clears it. The key filter goes first because it reads m_dialog for each key in the application.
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
        // The bound objects can outlive the widgets, so they are detached while the widgets still
        // exist to be looked up.
        for (QWidget* w : children)
            if (CWnd* wnd = CWnd::FromHandlePermanent(w))
                wnd->Detach();
        QDialog* dialog = m_dialog;
        // Cleared before the delete, so that a call made while the widgets are being destroyed
        // finds no window. Deleting the window deletes its child widgets too.
        m_dialog = nullptr;
        Detach();
        delete dialog;
    }
}

// Returns -1 when this object is already running or its template is missing, otherwise the value
// given to EndDialog. The window is gone by the time it returns, so results have to be read from
// members and not from controls.
INT_PTR CDialog::DoModal() {
    if (m_dialog || !Create())
        return -1;
    m_endRequested = false;
    // Stands as the answer if the loop ends without a call of EndDialog.
    m_result = IDCANCEL;
    m_keyFilter = new DialogKeyFilter(this);
    qApp->installEventFilter(m_keyFilter);
    BOOL focusFirst = OnInitDialog();
    // OnInitDialog may already have called EndDialog, in which case the window is never shown and
    // the loop is skipped.
    if (!m_endRequested) {
        // An OnInitDialog that sets the focus itself returns FALSE to keep it from being moved
        // here.
        if (focusFirst) {
            const auto children = m_dialog->findChildren<QWidget*>();
            for (QWidget* w : children) {
                // Looks for the first enabled tab stop in the order in which the controls were
                // created, which is that of the template.
                if (w->property(AFX_CTRLID_PROPERTY).isValid() &&
                    w->focusPolicy() == Qt::StrongFocus && w->isEnabled()) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
        m_inModalLoop = true;
        RunLoop();
        m_inModalLoop = false;
    }
    // Runs before the window is torn down, so an override can still read its controls. It is also
    // reached when the loop was skipped.
    OnDestroy();
    TearDown();
    return m_result;
}

void CDialog::RunLoop() {
    if (!m_appWindow) {
        m_dialog->exec();
        return;
    }
    // An application window is the program's main window, not a modal
    // dialog: the toolkit's exec() would make it modal to the whole
    // application (and tell the window manager so). It is shown as an
    // ordinary window and its own loop runs until it is done; the dialogs
    // it opens are modal over it.
    QEventLoop loop;
    // Connected before the window is shown, so that an end during show() is not missed.
    QObject::connect(m_dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    m_dialog->setResult(0);
    m_dialog->show();
    // If the window was already finished while being shown, its signal has come and gone. A loop
    // started now would have nothing left to quit it.
    if (m_dialog->isVisible())
        loop.exec(QEventLoop::DialogExec);
}

// Stores the result and ends the loop, but deletes nothing: DoModal does that after the loop, so
// the calling handler may still use its controls. Before the loop runs only the flag is set, which
// DoModal tests. With several calls the last result counts.
void CDialog::EndDialog(int result) {
    m_result = result;
    m_endRequested = true;
    if (m_dialog && m_inModalLoop)
        m_dialog->done(result);
}

// Copies the members into the controls. An override that does not call this has to do so itself,
// or the controls keep the template's contents.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// If the data exchange fails, the dialog stays open and the user can correct the entry.
void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

// Ends without UpdateData, so the members keep the values they had.
void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

// TRUE moves the controls into the members and checks them, FALSE moves the members into the
// controls. Returns FALSE if the exchange failed or if there is no window.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (!m_dialog)
        return FALSE;
    CDataExchange dx(this, saveAndValidate);
    // The old state is restored rather than simply cleared, so that a nested call does not lift
    // the lock while the outer exchange is still running.
    const bool wasLocked = m_lockNotify;
    // Filling an edit fires its change signal. Without the lock, a handler would run while only
    // some of the controls hold their new values.
    m_lockNotify = true;
    DoDataExchange(&dx);
    m_lockNotify = wasLocked;
    return !dx.m_bFailed;
}

// Notifications that arrive during the lock are dropped, not queued for later.
void CDialog::SendNotify(UINT id, UINT code) {
    if (m_lockNotify)
        return;
    OnCommand(id, code);
}

BOOL CDialog::OnCommand(UINT id, UINT code) {
    // The message map comes first, so a handler there for IDOK or IDCANCEL takes the place of the
    // default below.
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

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (!control || !control->m_hWnd)
        return;
    control->m_hWnd->setFocus(Qt::TabFocusReason);
    // Selects the whole content, so that the next typing replaces it, for instance after a
    // rejected entry.
    if (auto* edit = qobject_cast<QLineEdit*>(control->m_hWnd))
        edit->selectAll();
}

// Has no effect before the window exists, so the earliest useful place for the call is
// OnInitDialog.
void CDialog::DragAcceptFiles(BOOL accept) {
    if (m_dialog)
        m_dialog->AcceptFileDrops(accept);
}

void CDialog::OnDropFile(const CString&) {}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN || !m_dialog)
        return FALSE;
    if (msg->wParam == VK_ESCAPE) {
        // Works without a cancel button in the template. Returning TRUE also keeps the key from
        // the toolkit's dialog, which would otherwise close itself on Escape without going through
        // OnCancel.
        OnCommand(IDCANCEL, BN_CLICKED);
        return TRUE;
    }
    if (msg->wParam != VK_RETURN)
        return FALSE;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->property(kWantReturnProperty).toBool())
        return FALSE;
    // A focused push button takes Return ahead of the default one. If it is disabled the key is
    // still used up.
    if (auto* button = qobject_cast<QPushButton*>(focus); button && button->window() == m_dialog) {
        if (button->isEnabled())
            button->click();
        return TRUE;
    }
    const auto buttons = m_dialog->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        // A disabled default button swallows Return, so the key cannot get round it through the
        // IDOK command below.
        if (b->isDefault()) {
            if (b->isEnabled())
                b->click();
            return TRUE;
        }
    }
    OnCommand(IDOK, BN_CLICKED);
    return TRUE;
}

// A control with a bound object yields that object. For an unbound one, each call makes another
// temporary object, so two calls with the same id return different pointers; both stay valid until
// TearDown.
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
