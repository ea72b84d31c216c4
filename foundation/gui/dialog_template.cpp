/*
 * Turns a DialogTemplate into live Qt widgets. dialogFont picks the font, and DialogUnits measures
 * it to convert the template's dialog units into pixels. buildDialog sizes the dialog, then for
 * each control creates a child widget, places it, connects its signal to the handler with a notice
 * kind and records it by id. DialogControls then looks widgets up by id, and its text getter and
 * setter dispatch on each widget's actual type.
 */
#include "foundation_gui/dialog_template.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <cmath>

QFont dialogFont(int pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Rounded average advance of the 52 letters: if they span 364 pixels, baseX = 7.
    baseX = static_cast<int>(std::lround(metrics.horizontalAdvance(letters) / 52.0));
    baseY = metrics.height();
    // Both bases are clamped to at least 1, so conversions never collapse to zero for a degenerate
    // font.
    if (baseX < 1)
        baseX = 1;
    if (baseY < 1)
        baseY = 1;
}

int DialogUnits::toPixelsX(int units) const {
    // Four units per average letter width: with baseX 7, 10 units = lround(17.5) = 18 pixels.
    // Position and width round separately, so a right edge can be a pixel off from converting the
    // sum.
    return static_cast<int>(std::lround(units * baseX / 4.0));
}

int DialogUnits::toPixelsY(int units) const {
    // Eight units per font height: with baseY 16, 12 units = 24 pixels.
    return static_cast<int>(std::lround(units * baseY / 8.0));
}

QRect DialogUnits::toPixels(int x, int y, int width, int height) const {
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
}

QWidget* DialogControls::item(int id) const {
    const auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second;
}

void DialogControls::setItemText(int id, const QString& text) const {
    QWidget* widget = item(id);
    // QAbstractButton is tried first and covers push, radio and check buttons. An unknown id gives
    // null, which fails every cast, so nothing changes. List boxes match no case and are left
    // alone.
    if (auto* button = dynamic_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* label = dynamic_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* line = dynamic_cast<QLineEdit*>(widget))
        line->setText(text);
    else if (auto* plain = dynamic_cast<QPlainTextEdit*>(widget))
        plain->setPlainText(text);
    else if (auto* group = dynamic_cast<QGroupBox*>(widget))
        group->setTitle(text);
}

QString DialogControls::itemText(int id) const {
    QWidget* widget = item(id);
    if (auto* button = dynamic_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = dynamic_cast<QLabel*>(widget))
        return label->text();
    if (auto* line = dynamic_cast<QLineEdit*>(widget))
        return line->text();
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(widget))
        return plain->toPlainText();
    if (auto* group = dynamic_cast<QGroupBox*>(widget))
        return group->title();
    // Unknown ids and list boxes give an empty string.
    return {};
}

DialogControls buildDialog(QWidget& dialog, const DialogTemplate& dialogTemplate,
                           const std::function<void(int id, ControlNotice notice)>& onCommand,
                           const std::function<QPlainTextEdit*(QWidget& dialog)>& makeTextEdit) {
    const QFont font = dialogFont(dialogTemplate.pointSize);
    dialog.setFont(font);
    const DialogUnits units(font);
    if (dialogTemplate.caption != nullptr)
        dialog.setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    // The template size is the client area, fixed so the user cannot resize the dialog.
    dialog.setFixedSize(units.toPixelsX(dialogTemplate.width),
                        units.toPixelsY(dialogTemplate.height));

    DialogControls controls;
    // notify holds its own copy of onCommand, and every signal lambda copies notify. An empty
    // handler is simply skipped.
    auto notify = [onCommand](int id, ControlNotice notice) {
        if (onCommand)
            onCommand(id, notice);
    };
    for (const ControlTemplate& control : dialogTemplate.controls) {
        const QString text = control.text != nullptr ? QString::fromUtf8(control.text) : QString();
        const int id = control.id;
        QWidget* widget = nullptr;
        switch (control.kind) {
        case ControlKind::pushButton:
        case ControlKind::defaultPushButton: {
            auto* button = new QPushButton(text, &dialog);
            // Other push buttons lose auto-default, so Enter goes only to the template's default
            // button and not to whichever button has focus.
            if (control.kind == ControlKind::defaultPushButton)
                button->setDefault(true);
            else
                button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, &dialog,
                             [notify, id] { notify(id, ControlNotice::clicked); });
            widget = button;
            break;
        }
        case ControlKind::groupBox:
            widget = new QGroupBox(text, &dialog);
            break;
        case ControlKind::label:
            widget = new QLabel(text, &dialog);
            break;
        case ControlKind::edit:
        case ControlKind::numberEdit: {
            auto* line = new QLineEdit(text, &dialog);
            if (control.kind == ControlKind::numberEdit)
                line->setValidator(
                    new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line));
            // textEdited fires only for user edits, not for setText, so setItemText on a line edit
            // sends no notice.
            QObject::connect(line, &QLineEdit::textEdited, &dialog,
                             [notify, id] { notify(id, ControlNotice::textChanged); });
            widget = line;
            break;
        }
        case ControlKind::multiLineEdit: {
            QPlainTextEdit* plain =
                makeTextEdit ? makeTextEdit(dialog) : new QPlainTextEdit(&dialog);
            plain->setPlainText(text);
            plain->setLineWrapMode(QPlainTextEdit::NoWrap);
            plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // The connection comes after setPlainText, so the template text sends no notice.
            // textChanged does fire for later programmatic changes, including setItemText.
            QObject::connect(plain, &QPlainTextEdit::textChanged, &dialog,
                             [notify, id] { notify(id, ControlNotice::textChanged); });
            widget = plain;
            break;
        }
        case ControlKind::listBox: {
            auto* list = new QListWidget(&dialog);
            // With sorting on, the row that currentRowChanged reports is a position in sorted
            // order.
            list->setSortingEnabled(true);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            QObject::connect(list, &QListWidget::currentRowChanged, &dialog,
                             [notify, id] { notify(id, ControlNotice::selectionChanged); });
            widget = list;
            break;
        }
        case ControlKind::radioButton:
        case ControlKind::checkBox: {
            // Every radio button has the dialog as parent, so Qt's auto-exclusivity makes them all
            // one group, even when a group box surrounds them.
            QAbstractButton* button =
                control.kind == ControlKind::radioButton
                    ? static_cast<QAbstractButton*>(new QRadioButton(text, &dialog))
                    : new QCheckBox(text, &dialog);
            QObject::connect(button, &QAbstractButton::clicked, &dialog,
                             [notify, id] { notify(id, ControlNotice::clicked); });
            widget = button;
            break;
        }
        }
        // Every kind in the switch sets widget, so it is non-null here.
        widget->setGeometry(units.toPixels(control.x, control.y, control.width, control.height));
        // Controls without an id still exist as children but cannot be looked up; with a duplicate
        // id, the last control wins.
        if (id != kNoControlId)
            controls.add(id, widget);
    }
    return controls;
}
