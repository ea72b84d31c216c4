/*
 * Converts between a QTextDocument's plain text and script file text, which uses CR LF line ends
 * and, in file form, one Latin-1 byte per character. Reading converts the document to Latin-1 or
 * UTF-8 bytes and turns each newline into CR LF. Writing drops the CR of each CR LF pair and
 * clears the modified flag. scriptTextProblem finds the first character Latin-1 cannot hold so a
 * caller can report it before saving.
 */
#include "map_editor_lib/script_text.h"

#include <QPlainTextDocumentLayout>
#include <QTextDocument>

namespace {

// The document's lines as CR LF lines.
std::string withCrLf(const QByteArray& bytes) {
    std::string text;
    text.reserve(static_cast<std::size_t>(bytes.size()) + 64);
    for (char c : bytes) {
        if (c == '\n')
            text += "\r\n";
        else
            text += c;
    }
    return text;
}

} // namespace

QTextDocument* newScriptTextDocument(QObject* parent) {
    auto* text = new QTextDocument(parent);
    // A plain text layout, as QPlainTextEdit requires of its document.
    text->setDocumentLayout(new QPlainTextDocumentLayout(text));
    return text;
}

std::string scriptFileText(const QTextDocument& text) {
    // Characters above U+00FF have no Latin-1 byte; scriptTextProblem is the way to find them
    // first.
    return withCrLf(text.toPlainText().toLatin1());
}

void setScriptFileText(QTextDocument& text, const std::string& crlfText) {
    std::string plain;
    plain.reserve(crlfText.size());
    for (std::size_t i = 0; i < crlfText.size(); ++i) {
        // Only CR directly followed by LF is dropped: "a\r\nb\rc" becomes "a\nb\rc", keeping the
        // lone CR.
        if (crlfText[i] == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n')
            continue; // the document holds lines, not CR LF pairs
        plain += crlfText[i];
    }
    text.setPlainText(QString::fromLatin1(plain.data(), static_cast<qsizetype>(plain.size())));
    // Freshly set text counts as unmodified, so the editor's title shows no star.
    text.setModified(false);
}

std::string scriptTextAsUtf8(const QTextDocument& text) {
    return withCrLf(text.toPlainText().toUtf8());
}

void setScriptTextFromUtf8(QTextDocument& text, const std::string& utf8) {
    QString plain = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Only CR LF pairs become LF; a lone CR stays in the text.
    plain.replace("\r\n", "\n");
    text.setPlainText(plain);
    text.setModified(false);
}

QString scriptTextProblem(const QTextDocument& document) {
    const QString text = document.toPlainText();
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == '\n')
            ++line;
        if (c.unicode() <= 0xff)
            continue;
        // A surrogate pair is combined into its code point, so a character beyond U+FFFF is
        // reported whole and with five or more hex digits.
        const char32_t code = c.isHighSurrogate() && i + 1 < text.size()
                                  ? QChar::surrogateToUcs4(c, text.at(i + 1))
                                  : c.unicode();
        return QString("line %1 holds \"%2\" (U+%3), which a script file cannot hold: it keeps "
                       "one byte per character (Latin-1). Change that character and save again")
            .arg(line)
            .arg(QString::fromUcs4(&code, 1))
            .arg(QString::number(code, 16).toUpper().rightJustified(4, '0'));
    }
    // An empty string means every character fits in Latin-1.
    return {};
}
