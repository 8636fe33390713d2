#include "platform/gui/DataExchange.h"

// Implementation notes: blanks (space, tab) around the digits are fine, anything else around them
// makes the text no number, and a value too large for 32 bits is reported out of range rather
// than as no number, since it is one. The message comes first, then the focus moves, so the box
// never covers a field whose text is already selected.

#include "platform/gui/edit_input.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <limits>

namespace platform {

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

enum class ParseOutcome { Number, NotNumber };

// Digits with blanks around them and, when allowSign, one leading sign; saturates at the 64-bit
// limit, which every caller's range lies well within.
ParseOutcome ParseDecimal(const QString& text, bool allowSign, qint64* value) {
    int at = 0;
    const int size = static_cast<int>(text.size());
    while (at < size && IsBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (allowSign && at < size && (text[at] == u'-' || text[at] == u'+')) {
        negative = text[at] == u'-';
        ++at;
    }
    const int digitsStart = at;
    qint64 magnitude = 0;
    constexpr qint64 kCap = std::numeric_limits<qint64>::max() / 10 - 10;
    while (at < size && text[at] >= u'0' && text[at] <= u'9') {
        if (magnitude < kCap) {
            magnitude = magnitude * 10 + (text[at].unicode() - u'0');
        }
        ++at;
    }
    if (at == digitsStart) {
        return ParseOutcome::NotNumber;
    }
    while (at < size && IsBlank(text[at])) {
        ++at;
    }
    if (at != size) {
        return ParseOutcome::NotNumber;
    }
    *value = negative ? -magnitude : magnitude;
    return ParseOutcome::Number;
}

}  // namespace

DataExchange::DataExchange(QWidget* dialog, Direction direction, QString caption)
    : m_dialog(dialog), m_direction(direction), m_caption(std::move(caption)) {
    if (m_caption.isEmpty()) {
        m_caption = ApplicationTitle();
    }
}

void DataExchange::Text(QLineEdit* edit, std::string& value, int maxCharacters) {
    if (m_failed) {
        return;
    }
    if (!reading()) {
        edit->setText(QString::fromStdString(value));
        return;
    }
    const QString text = edit->text();
    if (maxCharacters > 0 && CharacterCount(text) > maxCharacters) {
        Fail(edit, TooLongMessage(maxCharacters));
        return;
    }
    value = text.toStdString();
}

void DataExchange::Unsigned(QLineEdit* edit, std::uint32_t& value, std::uint32_t min,
                            std::uint32_t max) {
    qint64 number = value;
    if (Number(edit, number, min, max, false)) {
        value = static_cast<std::uint32_t>(number);
    }
}

void DataExchange::Signed(QLineEdit* edit, std::int32_t& value, std::int32_t min,
                          std::int32_t max) {
    qint64 number = value;
    if (Number(edit, number, min, max, true)) {
        value = static_cast<std::int32_t>(number);
    }
}

bool DataExchange::Number(QLineEdit* edit, qint64& value, qint64 min, qint64 max, bool allowSign) {
    if (m_failed) {
        return false;
    }
    if (!reading()) {
        edit->setText(QString::number(value));
        return false;
    }
    qint64 parsed = 0;
    if (ParseDecimal(edit->text(), allowSign, &parsed) != ParseOutcome::Number) {
        Fail(edit, allowSign ? NotIntegerMessage() : NotUnsignedMessage());
        return false;
    }
    if (parsed < min || parsed > max) {
        Fail(edit, OutOfRangeMessage(min, max));
        return false;
    }
    value = parsed;
    return true;
}

void DataExchange::Check(QAbstractButton* box, bool& value) {
    if (m_failed) {
        return;
    }
    if (reading()) {
        value = box->isChecked();
    } else {
        box->setChecked(value);
    }
}

void DataExchange::Refuse(QLineEdit* edit, const QString& message) {
    if (!m_failed && reading()) {
        Fail(edit, message);
    }
}

QString DataExchange::TooLongMessage(int maxCharacters) {
    return QStringLiteral("%1 文字以内で入力してください。").arg(maxCharacters);
}

QString DataExchange::OutOfRangeMessage(qint64 min, qint64 max) {
    return QStringLiteral("%1 から %2 までの整数を入力してください。").arg(min).arg(max);
}

QString DataExchange::NotUnsignedMessage() {
    return QStringLiteral("正の整数を入力してください。");
}

QString DataExchange::NotIntegerMessage() { return QStringLiteral("整数を入力してください。"); }

void DataExchange::Fail(QLineEdit* edit, const QString& message) {
    m_failed = true;
    ShowMessageBox(m_dialog, message, m_caption, MessageIcon::Exclamation, MessageButtons::Ok);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

}  // namespace platform
