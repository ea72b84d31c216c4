#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <span>

class QPlainTextEdit;
class QWidget;

// Dialogs built from templates: the controls' ids, kinds, rectangles in
// dialog units, texts and order are data. A dialog unit is a quarter of the
// dialog font's average letter width horizontally and an eighth of its
// height vertically (the 52 letters A-Z, a-z measured), so the layout scales
// with the font as the templates expect. Controls are created in template
// order, which is also the tab order.

enum class ControlKind {
    pushButton,
    defaultPushButton,
    groupBox,
    label,         // static text, left aligned
    edit,          // single-line edit
    numberEdit,    // single-line edit that takes only digits
    multiLineEdit, // plain text, both scroll bars, no wrapping
    listBox,       // sorted list with a vertical scroll bar
    radioButton,   // automatic: one of the dialog's radio buttons is checked
    checkBox,      // automatic
};

constexpr int kNoControlId = -1;

struct ControlTemplate {
    int id; // kNoControlId for controls nobody addresses
    ControlKind kind;
    int x, y, width, height; // dialog units
    const char* text;
};

struct DialogTemplate {
    const char* caption;
    int width, height; // client area, dialog units
    int pointSize;     // of the dialog font (the system sans family)
    std::span<const ControlTemplate> controls;
};

// How a control reports activity to the dialog's command handler.
enum class ControlNotice { clicked, selectionChanged, textChanged };

// The system sans-serif font at pointSize: the dialog font.
QFont dialogFont(int pointSize);

// Dialog-unit conversion for one font.
struct DialogUnits {
    int baseX = 4; // average letter width in pixels
    int baseY = 8; // font height in pixels

    explicit DialogUnits(const QFont& font);
    DialogUnits(int x, int y) : baseX(x), baseY(y) {}
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QRect toPixels(int x, int y, int width, int height) const;
};

// The controls of a built dialog by id (controls without an id are not
// listed). Text access works for every kind that shows a text.
class DialogControls {
public:
    QWidget* item(int id) const;
    template <class T> T* itemAs(int id) const { return dynamic_cast<T*>(item(id)); }
    void setItemText(int id, const QString& text) const;
    QString itemText(int id) const;
    void add(int id, QWidget* widget) { items_[id] = widget; }

private:
    std::map<int, QWidget*> items_;
};

// Sets the dialog's font, caption (when the template has one) and fixed
// client size, and creates the template's controls as its children in
// order. Buttons report clicked, list boxes selectionChanged and edits
// textChanged to onCommand (may be empty). A default push button becomes the
// dialog's default when dialog is a QDialog. Multi-line edits are made by
// makeTextEdit when given (a QPlainTextEdit of the caller's kind, a child of
// dialog), else as plain QPlainTextEdits.
DialogControls
buildDialog(QWidget& dialog, const DialogTemplate& dialogTemplate,
            const std::function<void(int id, ControlNotice notice)>& onCommand,
            const std::function<QPlainTextEdit*(QWidget& dialog)>& makeTextEdit = {});
