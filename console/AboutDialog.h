#pragma once

// The About box: the program's picture, the versions of the installed check modules and the link
// to the support web page.

#include <QDialog>
#include <QString>

class CHyperLinkStatic;
class QPlainTextEdit;

class CAboutDialog : public QDialog {
    Q_OBJECT

public:
    // versionText: one module version per line ("\r\n" or "\n" between them).
    explicit CAboutDialog(const QString& versionText, QWidget* parent = nullptr);

    // The address the support link opens.
    static QString SupportAddress();
    CHyperLinkStatic* link() const { return m_link; }
    QString versionText() const { return m_versionText; }

private:
    CHyperLinkStatic* m_link = nullptr;
    QString m_versionText;
    QPlainTextEdit* m_versionEdit = nullptr;
};
