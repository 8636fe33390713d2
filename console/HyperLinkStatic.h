#pragma once

// A text that looks and acts like a web link: underlined, blue (purple while the pointer is over
// it), with the address as tooltip; a click opens the address in the web browser.

#include <QColor>
#include <QLabel>
#include <QString>

class CHyperLinkStatic : public QLabel {
    Q_OBJECT

public:
    explicit CHyperLinkStatic(QWidget* parent = nullptr);

    // What a click opens; the shown text when no address was set. Setting an address on a link
    // without text shows the address.
    QString address() const;
    void SetAddress(const QString& address);
    bool hovering() const { return m_hovering; }
    // The colour the text has now.
    QColor textColour() const { return m_hovering ? m_hoverColour : m_linkColour; }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetHovering(bool hovering);

    bool m_hovering = false;
    QColor m_linkColour{0, 0, 255};
    QColor m_hoverColour{128, 0, 255};
    QString m_address;
};

// Opens address in the desktop's web browser, else with the command of $BROWSER; false when
// neither could start.
bool OpenWebAddress(const QString& address);

// The command line that opens address with the browser variable's first command: a "%s" in it
// (quoted or not) and all after it are dropped, then the address is appended in quotes. Empty for
// an empty variable.
QString BrowserCommandLine(const QString& browserVariable, const QString& address);
