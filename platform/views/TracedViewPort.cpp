// The traced view in the main window: placed over the listing, its menus
// built from the window's table of commands.
#include "TracedViewPort.h"

#include "CDialog.h"
#include "DialogWindow.h"
#include "ListBoxWidget.h"
#include "TracedView.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <map>

namespace {

// UTF-8 with its length given, as the command table's texts are compared with the menus' own
// texts.
QString Ui(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The menu of the bar titled `title`, made (before "Help") when there is none.
QMenu* MenuOf(QMenuBar* bar, const QString& title) {
    QAction* help = nullptr;
    for (QAction* a : bar->actions()) {
        // Titles are compared with their "&", so "&View" does not find a menu titled "View".
        if (a->menu() && a->text() == title)
            return a->menu();
        // text() returns a copy, so removing the "&" leaves the menu's title alone.
        if (a->menu() && a->text().remove('&') == QStringLiteral("Help"))
            help = a;
    }
    auto* menu = new QMenu(title, bar);
    // With bar menus File and Help, a new one lands between them; without Help the pointer is null
    // and it goes to the end.
    bar->insertMenu(help, menu);
    return menu;
}

// Matches the exact text, "&" included; on null the caller's insert appends to the menu.
QAction* ItemOf(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The widgets and actions belong to the window, not to the port, so they are held by QPointer and
// tested before use: once the window has deleted them, calls do nothing or give "none".
class Port final : public TracedViewPort {
public:
    Port(QWidget* listing, TracedView* view, std::vector<ViewCommand> commands)
        : m_listing(listing), m_view(view), m_commands(std::move(commands)) {}

    // Run once, after construction. It keeps m_actions in step with m_commands, one entry for each
    // command, because UpdateCommands pairs them by index.
    void BuildMenus(QMenuBar* bar) {
        std::map<int, QActionGroup*> groups;
        for (size_t i = 0; i < m_commands.size(); ++i) {
            const ViewCommand& c = m_commands[i];
            QMenu* menu = MenuOf(bar, Ui(c.menu));
            // Looked up afresh for each command, so items added earlier in this loop are found
            // too. Several commands naming the same item end up before it in table order.
            QAction* before = c.before.empty() ? nullptr : ItemOf(menu, Ui(c.before));
            if (c.text.empty()) {
                menu->insertSeparator(before);
                // The empty entry keeps the indices of the later commands right.
                m_actions.emplace_back();
                continue;
            }
            auto* action = new QAction(Ui(c.text), menu);
            QList<QKeySequence> keys;
            // "G|Ctrl+G" gives two shortcuts, an empty string none.
            for (const QString& k : Ui(c.keys).split('|', Qt::SkipEmptyParts))
                keys.append(QKeySequence(k));
            action->setShortcuts(keys);
            if (c.inView) {
                action->setShortcutContext(Qt::WidgetShortcut);
                // A widget shortcut fires while a widget holding the action has the focus, so the
                // view has to be given it as well as the menu.
                m_view->addAction(action);
            } else {
                action->setShortcutContext(Qt::WindowShortcut);
            }
            if (c.checked)
                action->setCheckable(true);
            if (c.radioGroup > 0) {
                // The reference is into the map: the first command of a group finds null there and
                // stores the new group for the rest. A QActionGroup is exclusive unless told
                // otherwise.
                QActionGroup*& group = groups[c.radioGroup];
                if (!group)
                    group = new QActionGroup(menu);
                group->addAction(action);
            }
            menu->insertAction(before, action);
            // Copied into the lambda, so the connection does not refer to the command table.
            const auto run = c.run;
            QObject::connect(action, &QAction::triggered, menu, [run] {
                if (run)
                    run();
            });
            m_actions.emplace_back(action);
            // Each menu is connected once, however many commands it holds. These lambdas capture
            // the port itself, so it must exist for as long as the menus can open.
            if (!m_menus.contains(menu)) {
                m_menus.append(menu);
                // Greyed where the command does nothing now while the menu
                // is open; the keys stay live (the commands check for
                // themselves), since nothing updates the states otherwise.
                QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { UpdateCommands(); });
                QObject::connect(menu, &QMenu::aboutToHide, menu, [this] { EnableAll(); });
            }
        }
        // Sets the check marks and the enabled states; EnableAll then undoes the greying alone,
        // since a disabled action's shortcut does not fire.
        UpdateCommands();
        EnableAll();
    }

    void ShowTraced(bool traced) override {
        if (!m_view || !m_listing)
            return;
        // Read before either widget is hidden, because hiding the focused one moves the focus
        // away.
        const bool hadFocus = m_view->hasFocus() || m_listing->hasFocus();
        m_view->setVisible(traced);
        m_listing->setVisible(!traced);
        // The traced view takes the focus whenever it is shown; the listing gets it back only if
        // one of the two had it.
        if (hadFocus || traced)
            (traced ? static_cast<QWidget*>(m_view) : m_listing.data())->setFocus();
        UpdateCommands();
        EnableAll();
    }
    // isHidden tells the view's own state; isVisible would also be false while the window around
    // it is hidden.
    bool TracedShown() const override { return m_view && !m_view->isHidden(); }
    void SetRows(std::shared_ptr<const RowSource> rows) override {
        if (m_view)
            m_view->SetRows(std::move(rows));
    }
    const RowSource* Rows() const override { return m_view ? m_view->Rows() : nullptr; }
    int CurrentRow() const override { return m_view ? m_view->CurrentRow() : -1; }
    // Caret 7 and anchor 3 give 3 and 7; without rows or a view both are -1.
    void Selection(int* first, int* last) const override {
        const int caret = CurrentRow();
        const int anchor = m_view ? m_view->AnchorRow() : -1;
        *first = std::min(caret, anchor);
        *last = std::max(caret, anchor);
    }
    void GoToRow(int row) override {
        if (m_view)
            m_view->GoToRow(row);
    }
    int TopRow() const override { return m_view ? m_view->TopRow() : 0; }
    void SetTopRow(int row) override {
        if (m_view)
            m_view->SetTopRow(row);
    }
    void Focus() override {
        if (m_view)
            m_view->setFocus();
    }
    void UpdateCommands() override {
        for (size_t i = 0; i < m_actions.size(); ++i) {
            QAction* a = m_actions[i];
            // Null for a separator, and for an action deleted with its menu.
            if (!a)
                continue;
            const ViewCommand& c = m_commands[i];
            a->setEnabled(!c.enabled || c.enabled());
            // setChecked does not emit triggered, so bringing the mark up to date does not run the
            // command.
            if (c.checked)
                a->setChecked(c.checked());
        }
    }

private:
    void EnableAll() {
        for (const QPointer<QAction>& a : m_actions)
            if (a)
                a->setEnabled(true);
    }

    QPointer<QWidget> m_listing;
    QPointer<TracedView> m_view;
    std::vector<ViewCommand> m_commands;
    std::vector<QPointer<QAction>> m_actions; // one per command, null for separators
    QList<QMenu*> m_menus;
};

} // namespace

std::unique_ptr<TracedViewPort> InstallTracedView(CDialog& dialog, int listingId,
                                                  std::vector<ViewCommand> commands,
                                                  TracedViewEvents events) {
    auto* window = dynamic_cast<DialogWindow*>(dialog.m_hWnd);
    CWnd* item = dialog.GetDlgItem(listingId);
    // Tested before anything is created, so a null result leaves the dialog unchanged.
    if (!window || !item || !item->m_hWnd)
        return nullptr;
    QWidget* listing = item->m_hWnd;
    // A sibling of the listing, owned by their common parent.
    auto* view = new TracedView(listing->parentWidget());
    view->setObjectName(QStringLiteral("tracedView"));
    view->setFont(listing->font());
    // Takes the list box's row height, so both listings have the same row pitch; for another kind
    // of control the view's default stays.
    if (auto* box = dynamic_cast<ListBoxWidget*>(listing))
        view->SetRowHeight(box->GetItemHeight());
    view->events = std::move(events);
    window->PlaceLike(view, listing);
    QWidget::setTabOrder(listing, view);
    view->hide();
    auto port = std::make_unique<Port>(listing, view, std::move(commands));
    // BuildMenus already calls the commands' `enabled` and `checked`, before the caller has
    // received the port, so those must cope without it. With no menu bar no actions are made, and
    // the commands' keys are missing too.
    if (auto* bar = window->findChild<QMenuBar*>())
        port->BuildMenus(bar);
    return port;
}
