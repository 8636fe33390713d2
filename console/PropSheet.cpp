/*
 * Shows the five settings pages as tabs and sets each page up the first time it is shown.
 * OnTabChanged validates the page being left and puts the tab back when that page refuses.
 * m_current holds the page the sheet treats as shown, because the tab widget has already switched
 * before the handler runs. accept validates the top page, then commits every page. reject asks
 * each page to cancel and gathers the failures into one message.
 */
#include "console/PropSheet.h"

#include "console/AlarmSetupPage.h"
#include "console/ExtProgramSetupPage.h"
#include "console/MailBodySetupPage.h"
#include "console/MailSetupPage.h"
#include "console/SettingsPage.h"
#include "console/SmtpSetupPage.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

CPropSheet::CPropSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("障害検知時の基本設定"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    // Every tab in sight: the sheet grows to hold them rather than scrolling.
    m_tabs->setUsesScrollButtons(false);
    // The pages are created without a parent; addTab reparents each one to the tab widget.
    m_pages = {new CSmtpSetupPage, new CMailSetupPage, new CMailBodySetupPage, new CAlarmSetupPage,
               new CExtProgramSetupPage};
    for (CSettingsPage* page : m_pages) {
        m_tabs->addTab(page, page->caption());
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("ｷｬﾝｾﾙ"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPropSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPropSheet::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CPropSheet::OnTabChanged);

    m_tabs->setCurrentIndex(0);
    // The first addTab made tab 0 current before the signal was connected, and setCurrentIndex(0)
    // emits nothing. The first page is therefore set up here directly.
    m_pages.front()->EnsureInitialised();
}

CSettingsPage* CPropSheet::page(int index) const {
    return index >= 0 && index < pageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

void CPropSheet::OnTabChanged(int index) {
    // Returning to the page already shown needs neither validation nor setup.
    if (index == m_current) {
        return;
    }
    // The tab bar has switched already, but nothing is drawn before this returns: the page being
    // left goes back on top first, so a refusal stands over it, and the other page is set up
    // before it is shown.
    ShowTab(m_current);
    CSettingsPage* leaving = page(m_current);
    // A page never set up has no values in its controls to check. On a refusal, m_current stays
    // unchanged and the tab has already been put back.
    if (leaving != nullptr && leaving->initialised() && !leaving->UpdateData(true)) {
        return;
    }
    if (CSettingsPage* shown = page(index)) {
        shown->EnsureInitialised();
    }
    m_current = index;
    ShowTab(index);
}

void CPropSheet::ShowTab(int index) {
    // Blocking keeps the forced switch from re-entering OnTabChanged.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(index);
}

void CPropSheet::accept() {
    // Only the top page is checked here; every other page was validated when it was left.
    CSettingsPage* top = page(m_tabs->currentIndex());
    if (top != nullptr && top->initialised() && !top->UpdateData(true)) {
        return;
    }
    // Reached only after the top page accepted. A refusal commits nothing and leaves the sheet
    // open.
    for (CSettingsPage* each : m_pages) {
        each->CommitPage();
    }
    QDialog::accept();
}

void CPropSheet::reject() {
    QStringList problems;
    for (CSettingsPage* each : m_pages) {
        QString problem;
        // Every page is asked to cancel even after one fails, so a single bad file does not keep
        // the others from being restored. The sheet closes after the message either way.
        if (!each->CancelPage(&problem)) {
            problems << problem;
        }
    }
    if (!problems.isEmpty()) {
        platform::ShowMessageBox(
            this,
            QStringLiteral("次の設定ファイルを元に戻せませんでした。現在のファイルとバックアップを"
                           "残しています。\n\n") +
                problems.join(QStringLiteral("\n")),
            platform::ApplicationTitle(), platform::MessageIcon::Stop,
            platform::MessageButtons::Ok);
    }
    QDialog::reject();
}
