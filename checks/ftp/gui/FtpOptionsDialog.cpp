/*
 * Builds the options dialog's controls and moves its five public fields in and out of them through
 * one DataExchange pass. The fields reach the controls only on the first show, not in the
 * constructor, so the owner sets them between construction and exec. Clicking the upload test
 * reads the controls, copies the upload flag into the delete flag and writes all back. OK reads
 * with validation and closes only when every exchange passed.
 */
#include "checks/ftp/gui/FtpOptionsDialog.h"

#include "modulekit/gui/login_group.h"
#include "platform/gui/DataExchange.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFtpOptionsDialog::CFtpOptionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("送信ｵﾌﾟｼｮﾝ設定"));
    auto* layout = new QVBoxLayout(this);

    // NewLoginGroup fills m_userEdit and m_passwordEdit through the pointers, so the width line
    // below must come after it.
    layout->addWidget(NewLoginGroup(this, &m_userEdit, &m_passwordEdit));
    m_userEdit->setMinimumWidth(m_userEdit->fontMetrics().horizontalAdvance('x') * 30);

    auto* testGroup = new QGroupBox(QStringLiteral("追加テスト項目"), this);
    auto* testLayout = new QVBoxLayout(testGroup);
    m_putBox = new QCheckBox(QStringLiteral("URLに指定したフォルダへ書込み(転送)テストを行う。"),
                             testGroup);
    m_putBox->setObjectName(QStringLiteral("1001"));
    m_delBox =
        new QCheckBox(QStringLiteral("書込み(転送)テストしたファイルを削除する。"), testGroup);
    m_delBox->setObjectName(QStringLiteral("1002"));
    testLayout->addWidget(m_putBox);
    testLayout->addWidget(m_delBox);
    layout->addWidget(testGroup);

    auto* connectionGroup = new QGroupBox(QStringLiteral("接続"), this);
    auto* connectionLayout = new QVBoxLayout(connectionGroup);
    m_passiveBox = new QCheckBox(QStringLiteral("パッシブモードを使用する。"), connectionGroup);
    m_passiveBox->setObjectName(QStringLiteral("1003"));
    connectionLayout->addWidget(m_passiveBox);
    layout->addWidget(connectionGroup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFtpOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFtpOptionsDialog::reject);
    connect(m_putBox, &QCheckBox::clicked, this, &CFtpOptionsDialog::OnClickPutTest);
}

// m_initialised makes the load happen once: a later hide and show would otherwise overwrite what
// the user had typed with the fields' old values.
void CFtpOptionsDialog::setVisible(bool visible) {
    if (visible && !m_initialised) {
        m_initialised = true;
        UpdateData(false);
        UpdateEnabled();
    }
    QDialog::setVisible(visible);
}

// True reads the controls into the fields and returns whether every exchange passed; false writes
// the fields into the controls, and its result is not used by the callers here.
bool CFtpOptionsDialog::UpdateData(bool saveAndValidate) {
    using platform::DataExchange;
    DataExchange dx(this, saveAndValidate ? DataExchange::Direction::FromControls
                                          : DataExchange::Direction::ToControls);
    DoDataExchange(dx);
    return dx.ok();
}

void CFtpOptionsDialog::DoDataExchange(platform::DataExchange& dx) {
    ExchangeLogin(dx, m_userEdit, m_userId, m_passwordEdit, m_password);
    dx.Check(m_putBox, m_putTest);
    dx.Check(m_delBox, m_delTest);
    dx.Check(m_passiveBox, m_usePassive);
}

void CFtpOptionsDialog::UpdateEnabled() { m_delBox->setEnabled(m_putBox->isChecked()); }

// The read must come first so m_putTest already holds the new tick when it is copied; the write
// back then shows the delete box in the same state, and UpdateEnabled greys it out when unticked.
void CFtpOptionsDialog::OnClickPutTest() {
    UpdateData(true);
    m_delTest = m_putTest;
    UpdateData(false);
    UpdateEnabled();
}

void CFtpOptionsDialog::accept() {
    if (UpdateData(true)) {
        QDialog::accept();
    }
}
