/*
 * Builds Qt menus and application shortcuts from flat tables and routes every activation to one id
 * handler. CommandMenu keeps each item's action by id and each popup by its table text, so the
 * handler can find them later and set the check marks itself. buildMenuBar walks the table with a
 * stack of open popups, and installAccelerators makes one QShortcut per row.
 */
#include "foundation_gui/command_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalBlocker>

QAction* CommandMenu::action(int id) const {
    const auto found = actions_.find(id);
    // An unknown id gives null, so isChecked reads false and setChecked does nothing.
    return found == actions_.end() ? nullptr : found->second;
}

bool CommandMenu::isChecked(int id) const {
    QAction* found = action(id);
    return found != nullptr && found->isChecked();
}

void CommandMenu::setChecked(int id, bool checked) const {
    if (QAction* found = action(id)) {
        // The blocker stops this programmatic change from emitting toggled. Making the action
        // checkable here lets any item take a mark on first use.
        const QSignalBlocker blocker(found);
        found->setCheckable(true);
        found->setChecked(checked);
    }
}

bool CommandMenu::toggleChecked(int id) const {
    // For an unknown id this returns true, although nothing gets marked.
    const bool checked = !isChecked(id);
    setChecked(id, checked);
    return checked;
}

QMenu* CommandMenu::popup(const QString& text) const {
    const auto found = popups_.find(text);
    return found == popups_.end() ? nullptr : found->second;
}

CommandMenu buildMenuBar(QMenuBar& bar, std::span<const MenuEntry> entries,
                         const std::function<void(int id)>& onCommand) {
    CommandMenu menu;
    // The open popups, innermost last.
    std::vector<QMenu*> open;
    QMenu* popup = nullptr;
    for (const MenuEntry& entry : entries) {
        const QString text = entry.text != nullptr ? QString::fromUtf8(entry.text) : QString();
        switch (entry.kind) {
        case MenuEntry::Kind::popup:
            // A popup opened inside another becomes its submenu; at top level it goes on the bar.
            // With duplicate texts, the later popup replaces the earlier one in lookup.
            popup = popup != nullptr ? popup->addMenu(text) : bar.addMenu(text);
            open.push_back(popup);
            menu.addPopup(text, popup);
            break;
        case MenuEntry::Kind::endPopup:
            // An unmatched endPopup is ignored. After the pop, the enclosing popup is current
            // again, or the bar when none is left.
            if (!open.empty())
                open.pop_back();
            popup = open.empty() ? nullptr : open.back();
            break;
        case MenuEntry::Kind::separator:
            // Separators outside any popup are dropped.
            if (popup != nullptr)
                popup->addSeparator();
            break;
        case MenuEntry::Kind::item: {
            QAction* action = popup != nullptr ? popup->addAction(text) : bar.addAction(text);
            const int id = entry.id;
            action->setData(id);
            // The action is the connection's context, so the handler goes away with the action.
            // onCommand is captured by value, so it outlives the caller's function object.
            QObject::connect(action, &QAction::triggered, action, [action, id, onCommand](bool) {
                // A checkable action has flipped its own mark: undo that, the
                // command decides.
                if (action->isCheckable()) {
                    const QSignalBlocker blocker(action);
                    action->setChecked(!action->isChecked());
                }
                if (onCommand)
                    onCommand(id);
            });
            // With duplicate ids the last action wins the lookup, though every action still
            // dispatches.
            menu.add(id, action);
            break;
        }
        }
    }
    return menu;
}

std::vector<QShortcut*> installAccelerators(QWidget& owner,
                                            std::span<const AcceleratorEntry> entries,
                                            const std::function<void(int id)>& onCommand) {
    std::vector<QShortcut*> shortcuts;
    for (const AcceleratorEntry& entry : entries) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromUtf8(entry.key)), &owner);
        shortcut->setContext(Qt::ApplicationShortcut);
        shortcut->setAutoRepeat(true);
        const int id = entry.id;
        // owner is the context, so these handlers stop when owner is destroyed.
        QObject::connect(shortcut, &QShortcut::activated, &owner, [id, onCommand] {
            if (onCommand)
                onCommand(id);
        });
        shortcuts.push_back(shortcut);
    }
    return shortcuts;
}
