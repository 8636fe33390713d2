/*
 * Builds the modal dialog that edits the HTTP task's POST switch, POST parameters and login, and
 * moves them to and from the public string fields through platform::DataExchange. The fields go
 * into the controls once, on the first show. They come back with validation on OK and on each
 * click of the POST box. The parameter row follows the box's state, so callers set the fields
 * before exec() and read them after an accepted result.
 */
#include "checks/http/gui/HttpOptionsDialog.h"

#include "modulekit/gui/login_group.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The edit's typing limit and the exchange's length check both use this value, so the two cannot
// disagree.
constexpr int kPostOptionMax = 512;

}  // namespace

CHttpOptionsDialog::CHttpOptionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("送信ｵﾌﾟｼｮﾝ設定"));
    auto* layout = new QVBoxLayout(this);

    auto* postGroup = new QGroupBox(QStringLiteral("POST送信"), this);
    auto* postLayout = new QVBoxLayout(postGroup);
    m_postBox = new QCheckBox(QStringLiteral("POST送信を利用する"), postGroup);
    m_postBox->setObjectName(QStringLiteral("1003"));
    m_parameterLabel = new QLabel(
        QStringLiteral("パラメータ ( 書式: param1=value1&&param2=value2 ) :"), postGroup);
    m_parameterLabel->setObjectName(QStringLiteral("1025"));
    m_parameterEdit = new QLineEdit(postGroup);
    m_parameterEdit->setObjectName(QStringLiteral("1026"));
    // Makes the edit about fifty 'x' widths wide, so a typical parameter string shows without
    // scrolling.
    m_parameterEdit->setMinimumWidth(m_parameterEdit->fontMetrics().horizontalAdvance('x') * 50);
    platform::LimitTextLength(m_parameterEdit, kPostOptionMax);
    m_parameterLabel->setBuddy(m_parameterEdit);
    postLayout->addWidget(m_postBox);
    postLayout->addWidget(m_parameterLabel);
    postLayout->addWidget(m_parameterEdit);
    layout->addWidget(postGroup);

    // NewLoginGroup fills m_userEdit and m_passwordEdit through these pointers, and ExchangeLogin
    // relies on them later; this must run before any data exchange.
    layout->addWidget(NewLoginGroup(this, &m_userEdit, &m_passwordEdit));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    // The dialog takes the size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttons, &QDialogButtonBox::accepted, this, &CHttpOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CHttpOptionsDialog::reject);
    // clicked, not toggled: setChecked during a data exchange does not emit clicked, so only the
    // user's clicks re-read the controls.
    connect(m_postBox, &QCheckBox::clicked, this, &CHttpOptionsDialog::OnClickPost);
}

void CHttpOptionsDialog::setVisible(bool visible) {
    // The caller sets the fields after construction, so the first show copies them into the
    // controls, not the constructor; later shows keep what the user has typed.
    if (visible && !m_initialised) {
        m_initialised = true;
        UpdateData(false);
        UpdateEnabled();
    }
    QDialog::setVisible(visible);
}

bool CHttpOptionsDialog::UpdateData(bool saveAndValidate) {
    using platform::DataExchange;
    DataExchange dx(this, saveAndValidate ? DataExchange::Direction::FromControls
                                          : DataExchange::Direction::ToControls);
    DoDataExchange(dx);
    // dx.ok() is false when any control failed its check; accept depends on this result to stay
    // open.
    return dx.ok();
}

void CHttpOptionsDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Check(m_postBox, m_usePost);
    dx.Text(m_parameterEdit, m_postOption, kPostOptionMax);
    ExchangeLogin(dx, m_userEdit, m_userId, m_passwordEdit, m_password);
}

void CHttpOptionsDialog::UpdateEnabled() {
    const bool post = m_postBox->isChecked();
    m_parameterLabel->setEnabled(post);
    m_parameterEdit->setEnabled(post);
}

void CHttpOptionsDialog::OnClickPost() {
    // Reads every control back so the fields match the screen, then enables the parameter row by
    // the box's new state.
    UpdateData(true);
    UpdateEnabled();
}

void CHttpOptionsDialog::accept() {
    if (UpdateData(true)) {
        QDialog::accept();
    }
}
