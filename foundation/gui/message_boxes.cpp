/*
 * Implements the programs' message boxes on QMessageBox: each builds a modal box captioned by
 * caption() and runs it with exec(). For the save question, it maps the button pressed to an
 * answer. showErrorList takes its box text from listedErrorText and adds the whole list as details
 * only when the list is longer than the box shows. shownName turns raw name bytes into displayable
 * text, escaping whatever could break or hide the box's lines.
 */
#include "foundation_gui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

#include "foundation/utf8.h"

namespace {

// The display name when one is set, else the application name.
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
    // Cancel, Escape and closing the box by its frame all end up here.
    default:
        return SaveChangesAnswer::cancel;
    }
}

void showErrorMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption(), text, QMessageBox::Ok, parent);
    box.exec();
}

QString listedErrorText(const QString& text, const QStringList& entries) {
    QString shown = text;
    // For example, 8 entries give 5 lines, then "... and 3 more (see the details)".
    const qsizetype listed = std::min<qsizetype>(entries.size(), kListedInBox);
    for (qsizetype i = 0; i < listed; ++i)
        shown += "\n" + entries[i];
    if (entries.size() > listed)
        shown += QString("\n... and %1 more (see the details)").arg(entries.size() - listed);
    return shown;
}

void showErrorList(QWidget* parent, const QString& text, const QStringList& entries) {
    QMessageBox box(QMessageBox::Warning, caption(), listedErrorText(text, entries),
                    QMessageBox::Ok, parent);
    // With five entries or fewer, all of them are already in the text, so no details area is
    // added.
    if (entries.size() > kListedInBox)
        box.setDetailedText(entries.join('\n'));
    box.exec();
}

void showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption(), text, QMessageBox::Ok, parent);
    box.exec();
}

QString shownName(std::string_view bytes) {
    QString shown;
    shown.reserve(static_cast<qsizetype>(bytes.size()));
    auto escape = [&shown](unsigned value) {
        shown += QString("\\x%1").arg(value, 2, 16, QChar('0'));
    };
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t code = 0;
        // A length of 0 means the byte at i starts no sequence utf8Sequence accepts; that byte
        // alone is escaped and the scan moves on by one.
        const std::size_t length = utf8Sequence(bytes, i, code);
        if (length == 0) {
            escape(static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        // For example, U+0085 is written as \xc2\x85.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            // C0 and C1 controls: for C1 the two bytes of its UTF-8 form.
            for (std::size_t k = 0; k < length; ++k)
                escape(static_cast<unsigned char>(bytes[i + k]));
        } else if ((code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
                   (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF) {
            // Line separators and the marks that reorder or hide text.
            shown += QString("\\u%1").arg(static_cast<unsigned>(code), 4, 16, QChar('0'));
        } else {
            shown += QString::fromUcs4(&code, 1);
        }
        // Moves past all the bytes of the decoded sequence.
        i += length;
    }
    return shown;
}
