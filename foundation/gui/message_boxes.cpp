#include "message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QString caption() {
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QApplication::applicationName() : name;
}

} // namespace

SaveChangesAnswer askSaveChanges(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, caption(), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChangesAnswer::save;
    case QMessageBox::Discard:
        return SaveChangesAnswer::discard;
    default:
        return SaveChangesAnswer::cancel;
    }
}

void showErrorMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption(), text, QMessageBox::Ok, parent);
    box.exec();
}

void showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption(), text, QMessageBox::Ok, parent);
    box.exec();
}
