#pragma once

// Moves values between a dialog's fields and its controls. Reading checks each value against its
// limits in the order the dialog exchanges them and stops at the first violation: the message is
// shown, the control gets the focus with its whole text selected, and the caller keeps the
// dialog open.

#include <QString>

#include <cstdint>
#include <string>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace platform {

class DataExchange {
public:
    enum class Direction { ToControls, FromControls };

    // caption titles the messages; empty means ApplicationTitle().
    DataExchange(QWidget* dialog, Direction direction, QString caption = QString());

    // Text as UTF-8; maxCharacters (0 = none) counts characters as the user sees them.
    void Text(QLineEdit* edit, std::string& value, int maxCharacters = 0);
    // Unsigned 32-bit number within min..max; blanks around it are allowed, a sign is not.
    void Unsigned(QLineEdit* edit, std::uint32_t& value, std::uint32_t min, std::uint32_t max);
    // Signed 32-bit number within min..max; blanks around it and one sign are allowed.
    void Signed(QLineEdit* edit, std::int32_t& value, std::int32_t min, std::int32_t max);
    void Check(QAbstractButton* box, bool& value);
    // Reading: refuses the value just read from edit with message, as a limit is refused.
    void Refuse(QLineEdit* edit, const QString& message);

    bool reading() const { return m_direction == Direction::FromControls; }
    // False once a value was refused; later calls then do nothing.
    bool ok() const { return !m_failed; }

    // The texts of the messages, also for tests.
    static QString TooLongMessage(int maxCharacters);
    static QString OutOfRangeMessage(qint64 min, qint64 max);
    static QString NotUnsignedMessage();
    static QString NotIntegerMessage();

private:
    // Reading: true with the number in value when it is one within min..max.
    bool Number(QLineEdit* edit, qint64& value, qint64 min, qint64 max, bool allowSign);
    void Fail(QLineEdit* edit, const QString& message);

    QWidget* m_dialog;
    Direction m_direction;
    QString m_caption;
    bool m_failed = false;
};

}  // namespace platform
