#pragma once

#include <QString>

#include <functional>
#include <map>
#include <span>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QShortcut;
class QWidget;

// Menus and keyboard accelerators from tables, dispatching command ids to one
// handler (as a window's command procedure does).

struct MenuEntry {
    enum class Kind {
        popup, // opens a menu of the bar (inside a popup: a submenu of it);
               // entries up to its endPopup belong to it
        endPopup,
        item, // a command of the open popup, or of the bar itself outside a popup
        separator,
    };
    Kind kind;
    const char* text; // '&' marks the mnemonic; a tab separates the shortcut text shown
    int id;           // command id of an item, 0 otherwise
};

// The built menu. Check marks are the program's business: choosing an item
// never toggles its mark by itself; the command handler reads and sets marks
// through isChecked / setChecked, whether the command came from the menu or
// from an accelerator.
class CommandMenu {
public:
    QAction* action(int id) const;
    bool isChecked(int id) const;
    void setChecked(int id, bool checked) const;
    // Flips the mark and returns the new state.
    bool toggleChecked(int id) const;
    void add(int id, QAction* action) { actions_[id] = action; }
    // The popup the table names text (its text as written there, '&'
    // included); null when there is none.
    QMenu* popup(const QString& text) const;
    void addPopup(const QString& text, QMenu* menu) { popups_[text] = menu; }

private:
    std::map<int, QAction*> actions_;
    std::map<QString, QMenu*> popups_;
};

// Fills bar from the table. Every item dispatches its id to onCommand.
CommandMenu buildMenuBar(QMenuBar& bar, std::span<const MenuEntry> entries,
                         const std::function<void(int id)>& onCommand);

struct AcceleratorEntry {
    const char* key; // in QKeySequence's portable form: "Ctrl+N", "Alt+1", "F1"
    int id;
};

// One application-wide shortcut per row, owned by owner: works whichever of
// the program's windows has the focus, except while a modal dialog is open.
std::vector<QShortcut*> installAccelerators(QWidget& owner,
                                            std::span<const AcceleratorEntry> entries,
                                            const std::function<void(int id)>& onCommand);
