/*
 * Edits the stored log settings: whether old log files are deleted after a day count, and which
 * result kinds are kept. The stored values are read into the members on first showing and moved to
 * the controls with UpdateData. On OK they are read back, validated and written as one
 * LogSettings. The click slots only keep the controls consistent with each other: the day edit is
 * enabled with the delete box, and the all-results box mirrors the four result boxes.
 */
#include "console/LogSettingsDialog.h"

#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace {

QCheckBox* NewBox(const QString& text, const char* id, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(id));
    return box;
}

}  // namespace

CLogSettingsDialog::CLogSettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ログ設定"));

    auto* spanGroup = new QGroupBox(QStringLiteral("ログファイルの保存期間"), this);
    m_deleteBox = NewBox(QStringLiteral("ログファイルを削除する。"), "1041", spanGroup);
    m_daysEdit = new QLineEdit(spanGroup);
    m_daysEdit->setObjectName(QStringLiteral("1040"));
    m_daysEdit->setAlignment(Qt::AlignRight);
    platform::SetDigitsOnly(m_daysEdit);
    // The edit is capped at eight '0' widths of its own font, so it stays narrow however the row
    // stretches.
    m_daysEdit->setMaximumWidth(m_daysEdit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8);
    auto* daysLabel = new QLabel(QStringLiteral("日経過したログファイルを削除"), spanGroup);
    daysLabel->setObjectName(QStringLiteral("1042"));
    auto* spanLayout = new QVBoxLayout(spanGroup);
    spanLayout->addWidget(m_deleteBox);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(m_daysEdit);
    daysRow->addWidget(daysLabel, 1);
    spanLayout->addLayout(daysRow);

    auto* resultGroup = new QGroupBox(QStringLiteral("保存対象の実行結果"), this);
    m_allBox = NewBox(QStringLiteral("全ての結果"), "1045", resultGroup);
    m_failureBox = NewBox(QStringLiteral("失敗"), "1047", resultGroup);
    m_successBox = NewBox(QStringLiteral("成功"), "1048", resultGroup);
    m_warningBox = NewBox(QStringLiteral("警告"), "1049", resultGroup);
    m_otherBox = NewBox(QStringLiteral("その他(不明、結果無し、etc...)"), "1050", resultGroup);
    auto* resultLayout = new QGridLayout(resultGroup);
    resultLayout->addWidget(m_allBox, 0, 0, 1, 2);
    resultLayout->addWidget(m_failureBox, 1, 1);
    resultLayout->addWidget(m_successBox, 2, 1);
    resultLayout->addWidget(m_warningBox, 3, 1);
    resultLayout->addWidget(m_otherBox, 4, 1);
    // An empty first column, at least 16 pixels wide, indents the four result boxes under the
    // all-results box, which spans both columns.
    resultLayout->setColumnMinimumWidth(0, 16);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setText(QStringLiteral("ｷｬﾝｾﾙ"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(spanGroup);
    layout->addWidget(resultGroup);
    layout->addWidget(buttons);

    connect(m_deleteBox, &QCheckBox::clicked, this, &CLogSettingsDialog::OnDeleteLogClicked);
    connect(m_allBox, &QCheckBox::clicked, this, &CLogSettingsDialog::OnAllResultsClicked);
    for (QCheckBox* box : {m_failureBox, m_successBox, m_warningBox, m_otherBox}) {
        connect(box, &QCheckBox::clicked, this, &CLogSettingsDialog::OnResultClicked);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &CLogSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLogSettingsDialog::reject);
}

void CLogSettingsDialog::setVisible(bool visible) {
    // The stored settings are loaded the first time the dialog is shown, not in the constructor,
    // and never again, so showing the same dialog again keeps what the controls held.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CLogSettingsDialog::OnInitDialog() {
    const LogSettings settings = ReadLogSettings();
    m_deleteLog = settings.deleteLog;
    // A stored span beyond 32 bits shows as the largest number; it only matters when ticked.
    m_days = static_cast<std::int32_t>(std::min<std::uint32_t>(settings.deleteLogSpan, INT32_MAX));
    m_success = (settings.logResult & kLogResultSuccess) != 0;
    m_warning = (settings.logResult & kLogResultWarning) != 0;
    m_failure = (settings.logResult & kLogResultFailure) != 0;
    m_other = (settings.logResult & kLogResultOther) != 0;
    // The all box is derived, ticked only when all four kinds are kept; it is not a stored setting
    // of its own.
    m_all = m_success && m_warning && m_failure && m_other;
    UpdateData(false);
    UpdateEnabledStates();
}

bool CLogSettingsDialog::UpdateData(bool reading) {
    platform::DataExchange exchange(this, reading ? platform::DataExchange::Direction::FromControls
                                                  : platform::DataExchange::Direction::ToControls);
    // The delete box is exchanged first, so when reading, the condition below tests the state just
    // taken from the box.
    exchange.Check(m_deleteBox, m_deleteLog);
    // A disabled count is neither used nor written, so it must not block OK.
    if (!reading || m_deleteLog) {
        // When writing to the controls the count is always shown, even with deletion off, so the
        // disabled edit still holds the stored value.
        exchange.Signed(m_daysEdit, m_days, static_cast<std::int32_t>(kMinLogSpanDays),
                        static_cast<std::int32_t>(kMaxLogSpanDaysAllowed));
    }
    exchange.Check(m_allBox, m_all);
    exchange.Check(m_failureBox, m_failure);
    exchange.Check(m_otherBox, m_other);
    exchange.Check(m_successBox, m_success);
    exchange.Check(m_warningBox, m_warning);
    return exchange.ok();
}

void CLogSettingsDialog::UpdateEnabledStates() { m_daysEdit->setEnabled(m_deleteBox->isChecked()); }

void CLogSettingsDialog::OnDeleteLogClicked() {
    // Only the box itself: the count is checked when OK is pressed, not on every click.
    m_deleteLog = m_deleteBox->isChecked();
    UpdateEnabledStates();
}

void CLogSettingsDialog::OnAllResultsClicked() {
    const bool all = m_allBox->isChecked();
    // setChecked does not emit clicked, so setting the four boxes here does not run
    // OnResultClicked for each of them.
    for (QCheckBox* box : {m_failureBox, m_otherBox, m_successBox, m_warningBox}) {
        box->setChecked(all);
    }
}

void CLogSettingsDialog::OnResultClicked() {
    // Ticking the last of the four ticks the all box, and clearing any one of them clears it.
    m_allBox->setChecked(m_failureBox->isChecked() && m_otherBox->isChecked() &&
                         m_successBox->isChecked() && m_warningBox->isChecked());
}

void CLogSettingsDialog::accept() {
    // On a failed read the dialog stays open and nothing is written.
    if (!UpdateData(true)) {
        return;
    }
    LogSettings settings;
    settings.deleteLog = m_deleteLog;
    // With deletion off the edit was not read, so the count kept in m_days is written as it was.
    settings.deleteLogSpan = static_cast<std::uint32_t>(m_days);
    // Each ticked kind adds its flag; with none ticked logResult is 0.
    settings.logResult = (m_success ? kLogResultSuccess : 0) | (m_warning ? kLogResultWarning : 0) |
                         (m_failure ? kLogResultFailure : 0) | (m_other ? kLogResultOther : 0);
    WriteLogSettings(settings);
    QDialog::accept();
}
