/*
 * Implements the link label and the browser launch it uses. The label keeps its text colour in its
 * palette, set again whenever enter and leave events switch the hover flag, and it reads its
 * address afresh for each tooltip. A left-button release inside the label opens the address.
 * Opening tries the desktop's URL handler first and then falls back to a command line built from
 * $BROWSER.
 */
#include "console/HyperLinkStatic.h"

#include "platform/process.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QUrl>

#include <cstdlib>

CHyperLinkStatic::CHyperLinkStatic(QWidget* parent) : QLabel(parent) {
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
    // Puts the link colour into the palette; until this call the label has the inherited text
    // colour.
    SetHovering(false);
}

QString CHyperLinkStatic::address() const { return m_address.isEmpty() ? text() : m_address; }

void CHyperLinkStatic::SetAddress(const QString& address) {
    m_address = address;
    if (text().isEmpty()) {
        setText(address);
    }
    setToolTip(this->address());
}

bool CHyperLinkStatic::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Set again here as well as in SetAddress, because address() follows the shown text when
        // no address was set.
        setToolTip(address());
    }
    return QLabel::event(event);
}

void CHyperLinkStatic::SetHovering(bool hovering) {
    m_hovering = hovering;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, textColour());
    setPalette(colours);
    repaint();
}

void CHyperLinkStatic::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    SetHovering(true);
}

void CHyperLinkStatic::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    SetHovering(false);
}

void CHyperLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release outside the label means the press was dragged off it, and then nothing opens.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        OpenWebAddress(address());
    }
}

QString BrowserCommandLine(const QString& browserVariable, const QString& address) {
    // Only the part before the first ':' is used. Example: "browser %s:other" gives "browser %s",
    // which is cut at "%s" to "browser", and the result is browser "address".
    QString command = browserVariable.section(QLatin1Char(':'), 0, 0).trimmed();
    if (command.isEmpty()) {
        return {};
    }
    // The quoted form is tried first, so its opening quote goes with it: 'br "%s"' becomes 'br'.
    for (const QString& placeholder : {QStringLiteral("\"%s\""), QStringLiteral("%s")}) {
        const qsizetype at = command.indexOf(placeholder);
        if (at >= 0) {
            command.truncate(at);
            break;
        }
    }
    return command.trimmed() + QStringLiteral(" \"") + address + QLatin1Char('"');
}

bool OpenWebAddress(const QString& address) {
    if (QDesktopServices::openUrl(QUrl(address))) {
        return true;
    }
    const char* browser = std::getenv("BROWSER");
    const QString command = BrowserCommandLine(
        browser != nullptr ? QString::fromLocal8Bit(browser) : QString(), address);
    return !command.isEmpty() && platform::StartDetached(command.toStdString());
}
