// The prompts of the traced listing's commands: plain toolkit dialogs,
// modal over the active window.
#include "TracedViewPort.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// The length is passed along with the bytes, so the text need not end in a zero byte. Std goes the
// other way, also through UTF-8.
QString Ui(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string Std(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// A dialog titled `title` with `label` on top and OK and Cancel below
// `body`, which `fill` puts into the layout.
class Prompt : public QDialog {
public:
    // With no active window the parent is null and the dialog stands alone. The layout fills from
    // the top: the label here, then what Add is given, then the buttons from Ask, so Add has to
    // come before Ask.
    Prompt(const std::string& title, const std::string& label)
        : QDialog(QApplication::activeWindow()) {
        setObjectName(QStringLiteral("prompt"));
        setWindowTitle(Ui(title));
        m_layout = new QVBoxLayout(this);
        if (!label.empty())
            m_layout->addWidget(new QLabel(Ui(label), this));
    }
    void Add(QWidget* body) { m_layout->addWidget(body); }
    // Adds the buttons and blocks until the dialog closes. Each call adds another row of buttons,
    // so a prompt is asked once.
    bool Ask() {
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        m_layout->addWidget(buttons);
        // The keys of the traced view act while it has the focus: it gets
        // the focus back as the prompt closes.
        QPointer<QWidget> focus = QApplication::focusWidget();
        const bool accepted = exec() == QDialog::Accepted;
        // exec ran an event loop in which the widget may have been deleted; the QPointer is null
        // then.
        if (focus) {
            // Activated first, since setFocus takes effect at once only inside the active window.
            focus->activateWindow();
            focus->setFocus(Qt::OtherFocusReason);
        }
        return accepted;
    }

private:
    QVBoxLayout* m_layout;
};

// Enter while the list of completions is open but none is chosen takes
// the text as typed (the list would otherwise only close).
class EnterTakesTyped : public QObject {
public:
    // The prompt is the parent and deletes the filter with itself; both pointers are borrowed.
    EnterTakesTyped(QAbstractItemView* list, QDialog* prompt)
        : QObject(prompt), m_list(list), m_prompt(prompt) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With a valid index a name in the list is highlighted, and Enter is left to the
        // completer, whose activated signal PromptLine handles.
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || m_list->currentIndex().isValid())
            return false;
        m_list->hide();
        m_prompt->accept();
        return true;
    }

private:
    QAbstractItemView* m_list;
    QDialog* m_prompt;
};

} // namespace

// The text is written back after OK alone; cancelling leaves it as it was.
bool PromptLine(const std::string& title, const std::string& label, std::string* text,
                const std::vector<std::string>* completions) {
    Prompt prompt(title, label);
    // The prompt lives on the stack and deletes its children as the function returns, so the edit
    // is not deleted here and its text is read before that.
    auto* edit = new QLineEdit(Ui(*text), &prompt);
    edit->setObjectName(QStringLiteral("promptText"));
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40);
    // Selected, so that the first key typed replaces the old text.
    edit->selectAll();
    if (completions && !completions->empty()) {
        QStringList names;
        names.reserve(qsizetype(completions->size()));
        for (const std::string& name : *completions)
            names.append(Ui(name));
        auto* completer = new QCompleter(new QStringListModel(names, &prompt), &prompt);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        // The typed text may stand anywhere in a name, in either case: "oo" finds "LOOP" as well
        // as "Door".
        completer->setFilterMode(Qt::MatchContains);
        completer->setMaxVisibleItems(12);
        edit->setCompleter(completer);
        // The open list gets the keys first. popup() creates it with the completer's own filter,
        // and Qt runs the filter installed last before the others, so this one sees Enter before
        // the completer does.
        completer->popup()->installEventFilter(new EnterTakesTyped(completer->popup(), &prompt));
        // Enter on a name the list offers takes it at once.
        QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), &prompt,
                         [edit, &prompt](const QString& name) {
                             // Set here so that the result does not depend on whether the edit has
                             // already taken over the chosen name.
                             edit->setText(name);
                             prompt.accept();
                         });
    }
    prompt.Add(edit);
    if (!prompt.Ask())
        return false;
    *text = Std(edit->text());
    return true;
}

bool PromptLines(const std::string& title, const std::string& label, std::string* text) {
    Prompt prompt(title, label);
    auto* edit = new QPlainTextEdit(Ui(*text), &prompt);
    edit->setObjectName(QStringLiteral("promptText"));
    // Tab goes on to the buttons instead of into the text, so OK can be reached by keyboard.
    edit->setTabChangesFocus(true);
    edit->setMinimumSize(edit->fontMetrics().averageCharWidth() * 60,
                         edit->fontMetrics().height() * 6);
    edit->selectAll();
    prompt.Add(edit);
    // Enter starts a new line; Ctrl+Enter (or the OK button) takes the text.
    auto* take = new QAction(&prompt);
    // Qt tells the main Return key from the keypad's Enter, hence two sequences.
    take->setShortcuts(
        {QKeySequence(QStringLiteral("Ctrl+Return")), QKeySequence(QStringLiteral("Ctrl+Enter"))});
    QObject::connect(take, &QAction::triggered, &prompt, &QDialog::accept);
    // The shortcut fires through a widget that holds the action; being its parent is not enough.
    prompt.addAction(take);
    if (!prompt.Ask())
        return false;
    *text = Std(edit->toPlainText());
    return true;
}

int PromptChoice(const std::string& title, const std::string& label,
                 const std::vector<std::string>& items) {
    // No dialog appears when there is nothing to choose, and the caller gets the same -1 as for
    // Cancel.
    if (items.empty())
        return -1;
    Prompt prompt(title, label);
    auto* list = new QListWidget(&prompt);
    list->setObjectName(QStringLiteral("promptList"));
    // The prompt is not shown yet, so the active window is still the one beneath it.
    list->setFont(QApplication::activeWindow() ? QApplication::activeWindow()->font()
                                               : list->font());
    for (const std::string& item : items)
        list->addItem(Ui(item));
    // OK pressed straight away therefore gives 0.
    list->setCurrentRow(0);
    list->setMinimumWidth(list->fontMetrics().averageCharWidth() * 60);
    QObject::connect(list, &QListWidget::itemActivated, &prompt, &QDialog::accept);
    prompt.Add(list);
    if (!prompt.Ask())
        return -1;
    // The rows were added in the order of `items` and are not sorted, so the row is the index.
    return list->currentRow();
}

bool PromptWidths(const std::string& title, int* m, int* x) {
    Prompt prompt(title, "");
    QComboBox* boxes[2] = {};
    const char* names[2] = {"Accumulator (M):", "Index registers (X):"};
    int* values[2] = {m, x};
    for (int k = 0; k < 2; ++k) {
        prompt.Add(new QLabel(QString::fromLatin1(names[k]), &prompt));
        boxes[k] = new QComboBox(&prompt);
        boxes[k]->setObjectName(k == 0 ? QStringLiteral("promptM") : QStringLiteral("promptX"));
        boxes[k]->addItem(QStringLiteral("16 bits"));
        boxes[k]->addItem(QStringLiteral("8 bits"));
        // An entry's position is its value: 0 for 16 bits, 1 for 8. Another nonzero value, say 2,
        // shows as 8 bits and comes back as 1 after OK.
        boxes[k]->setCurrentIndex(*values[k] == 0 ? 0 : 1);
        prompt.Add(boxes[k]);
    }
    if (!prompt.Ask())
        return false;
    *m = boxes[0]->currentIndex();
    *x = boxes[1]->currentIndex();
    return true;
}
