/*
 * Strips blanks (space, tab and U+3000 ideographic space) from text one QChar at a time. The
 * std::string form converts to QString and back as UTF-8.
 */
#include "modulekit/gui/blank_text.h"

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x3000); }

}  // namespace

QString WithoutBlanks(const QString& text) {
    QString result;
    for (QChar c : text) {
        if (!IsBlank(c)) {
            result += c;
        }
    }
    return result;
}

std::string RemoveBlanks(const std::string& text) {
    return WithoutBlanks(QString::fromStdString(text)).toStdString();
}
