/*
 * Builds the whole About box in its constructor. It is a fixed-size vertical stack: picture, title
 * line, a read-only list of module versions, the support link row and an OK button that accepts
 * the dialog. The version text is changed to "\n" line ends before it is shown, and the list is
 * sized to exactly six lines. Numeric strings set as object names let code find each widget with
 * findChild.
 */
#include "console/AboutDialog.h"

#include "console/HyperLinkStatic.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr int kShownLines = 6;  // the suite's six check modules

}  // namespace

CAboutDialog::CAboutDialog(const QString& versionText, QWidget* parent)
    : QDialog(parent), m_versionText(versionText) {
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("Korvane のﾊﾞｰｼﾞｮﾝ情報"));

    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap(QStringLiteral(":/kv/about.png")));
    picture->setAlignment(Qt::AlignCenter);
    auto* line = new QLabel(QStringLiteral("Korvane Version 1.0"), this);
    line->setAlignment(Qt::AlignCenter);
    auto* versionsLabel =
        new QLabel(QStringLiteral("ｲﾝｽﾄｰﾙされている追加ﾓｼﾞｭｰﾙのﾊﾞｰｼﾞｮﾝ情報 :"), this);
    m_versionEdit = new QPlainTextEdit(this);
    m_versionEdit->setObjectName(QStringLiteral("1039"));
    m_versionEdit->setReadOnly(true);
    m_versionEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_versionEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QString shown = versionText;
    // "\r\n" is replaced first, so each Windows line end becomes one newline before any lone "\r"
    // is turned into one; in the other order "a\r\nb" would show as "a", an empty line and "b".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_versionEdit->setPlainText(shown);
    // Tall enough for a line per module of the suite, margins and frame included; the edit
    // counts its last line as shown only with a pixel to spare below it.
    const int margins =
        2 * (m_versionEdit->frameWidth() + qCeil(m_versionEdit->document()->documentMargin())) + 1;
    // qCeil rounds a fractional document margin up. Example: spacing 17, frame 1, margin 4 gives
    // margins 2*(1+4)+1 = 11 and a height of 17*6+11 = 113.
    m_versionEdit->setFixedHeight(m_versionEdit->fontMetrics().lineSpacing() * kShownLines +
                                  margins);
    versionsLabel->setBuddy(m_versionEdit);

    auto* supportLabel = new QLabel(QStringLiteral("ｻﾎﾟｰﾄURL  : "), this);
    m_link = new CHyperLinkStatic(this);
    m_link->setObjectName(QStringLiteral("1059"));
    // The link has no text yet, so SetAddress also shows the address as its text.
    m_link->SetAddress(SupportAddress());
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(supportLabel);
    linkRow->addWidget(m_link);
    linkRow->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(line);
    layout->addSpacing(6);
    layout->addWidget(versionsLabel);
    layout->addWidget(m_versionEdit);
    layout->addLayout(linkRow);
    layout->addWidget(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Focus starts on OK rather than on the version list.
    ok->setFocus();
}

QString CAboutDialog::SupportAddress() {
    // A reserved example domain: the product has no public support site.
    return QStringLiteral("https://korvane.example/support/");
}
