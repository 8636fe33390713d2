/*
 * A settings page for one path value. OnInitPage loads the stored string, or its default, into
 * m_path and shows it. The browse button replaces m_path with the picker's choice. OnPageOk reads
 * the edit back and writes the value. UpdateData moves text in either direction through
 * DataExchange with a 260-character cap.
 */
#include "console/PathSetupPage.h"

#include "common/registry_access.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kPathMaxCharacters = 260;

}  // namespace

CPathSetupPage::CPathSetupPage(Setup setup, QWidget* parent)
    : CSettingsPage(setup.caption, parent), m_setup(std::move(setup)) {
    auto* group = new QGroupBox(m_setup.groupTitle, this);
    m_edit = new QLineEdit(group);
    m_edit->setObjectName(QLatin1String(m_setup.editId));
    platform::LimitTextLength(m_edit, kPathMaxCharacters);
    m_browse = new QPushButton(QStringLiteral("参照(&R)"), group);
    m_browse->setObjectName(QStringLiteral("1037"));
    m_browse->setAutoDefault(false);
    auto* row = new QHBoxLayout(group);
    row->addWidget(m_edit, 1);
    row->addWidget(m_browse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(m_browse, &QPushButton::clicked, this, &CPathSetupPage::OnBrowse);
}

bool CPathSetupPage::UpdateData(bool reading) {
    platform::DataExchange exchange(this, reading ? platform::DataExchange::Direction::FromControls
                                                  : platform::DataExchange::Direction::ToControls);
    exchange.Text(m_edit, m_path, kPathMaxCharacters);
    return exchange.ok();
}

void CPathSetupPage::OnInitPage() {
    // With readOnly set, the path can change only through the browse button.
    m_edit->setReadOnly(m_setup.readOnly);
    m_path = ReadRegString(m_setup.valueName, m_setup.defaultValue);
    UpdateData(false);
}

void CPathSetupPage::OnBrowse() {
    const QString chosen = m_picker(this, m_setup.request);
    // An empty answer from the picker leaves the current path and the edit as they were.
    if (!chosen.isEmpty()) {
        m_path = chosen.toStdString();
        UpdateData(false);
    }
}

void CPathSetupPage::OnPageOk() {
    // The edit is read first so that text typed into it reaches the store.
    UpdateData(true);
    WriteRegString(m_setup.valueName, m_path);
}
