#include "platform/gui/edit_input.h"

#include <QLineEdit>
#include <QValidator>

namespace platform {

namespace {

// QLineEdit::setMaxLength would cut text set by the program and counts UTF-16 units, so the
// limits are validators: they only refuse typing that would go past them.
class DigitsValidator : public QValidator {
public:
    explicit DigitsValidator(QObject* parent) : QValidator(parent) {}
    State validate(QString& input, int&) const override {
        for (QChar c : input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        return Acceptable;
    }
};

class LengthValidator : public QValidator {
public:
    LengthValidator(QObject* parent, int maxCharacters)
        : QValidator(parent), m_maxCharacters(maxCharacters) {}
    State validate(QString& input, int&) const override {
        return CharacterCount(input) <= m_maxCharacters ? Acceptable : Invalid;
    }

private:
    int m_maxCharacters;
};

}  // namespace

void SetDigitsOnly(QLineEdit* edit) { edit->setValidator(new DigitsValidator(edit)); }

void LimitTextLength(QLineEdit* edit, int maxCharacters) {
    edit->setValidator(new LengthValidator(edit, maxCharacters));
}

int CharacterCount(const QString& text) {
    int count = 0;
    for (QChar c : text) {
        if (!c.isLowSurrogate()) {
            ++count;
        }
    }
    return count;
}

}  // namespace platform
