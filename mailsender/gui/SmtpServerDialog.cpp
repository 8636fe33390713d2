/*
 * A modal Qt dialog for one SMTP server entry: its host and port, optional SMTP authentication and
 * an optional POP3 login before sending. Values move between the member fields and the controls
 * only through UpdateData and DoDataExchange. exec calls OnInitDialog, so whatever the members
 * hold when it starts is shown. accept validates the fields, cleans the name, and refuses a
 * duplicate new name or missing option fields before closing. The connection test reads the
 * controls the same way, then runs each client conversation through RunInBackground while a
 * progress window reports every step; CopyInfoToDialog and CopyDialogToInfo carry values between
 * the dialog and a CSmtpServerInfo.
 */
#include "mailsender/gui/SmtpServerDialog.h"

// Implementation notes
// - The connection test runs on a thread of its own while the user-interface thread keeps
//   painting; an event filter drops every key and mouse event meanwhile, so the dialog takes no
//   input during the test and no click queued then fires afterwards. Each conversation is bounded
//   (21 s connect, then the clients' conversation limit), so the test always ends.
// - A new server's name is refused when the list already holds it in any letter case: the
//   file's section names ignore case, so two such entries would share one section.
// - Typing in the name field updates only the name and the OK button; validating every field on
//   each key press would show messages while the user is still typing.

#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"
#include "mail/SmtpServerInfo.h"
#include "mailsender/gui/TestProgressDialog.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace {

// Limits each host name field to this many characters, both as typed and in the data exchange.
constexpr int kNameMax = 128;
// The same double limit for the account and password fields.
constexpr int kCredentialMax = 120;
const QString kCaption = QStringLiteral("SMTPサーバー情報");
// Shown in the progress window and in the failure message, followed there by the client's error
// text.
constexpr char kFailedPrefix[] = "接続ﾃｽﾄに失敗しました。\n理由 or 応答コード：";
constexpr char kSucceeded[] = "接続ﾃｽﾄに成功しました。\n";

// Besides space and tab, the ideographic space U+3000 counts as a blank.
bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x3000); }

// Works on QString characters rather than bytes, so the multi-byte UTF-8 form of the ideographic
// space is removed whole. Blanks go from anywhere in the text, not only its ends: "a b" becomes
// "ab".
std::string WithoutBlanks(const std::string& text) {
    QString result;
    for (QChar c : QString::fromStdString(text)) {
        if (!IsBlank(c)) {
            result += c;
        }
    }
    return result.toStdString();
}

// Drops user input while it is installed.
class InputBlocker : public QObject {
public:
    // Installed on the application object, it sees the events of every window, the progress window
    // included; returning true swallows an event, while paint and every other type take their
    // usual path.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::ShortcutOverride:
                return true;
            default:
                return QObject::eventFilter(watched, event);
        }
    }
};

// A label as the template writes it ("text\t:"): the text with its mnemonic, the colon apart.
QLabel* AddRow(QGridLayout* grid, int row, const QString& label, QWidget* field,
               const char* labelId = nullptr) {
    // Takes the text before the first tab, so "SMTPサーバー(&S)\t:" gives "SMTPサーバー(&S)"; its
    // ampersand marks the mnemonic, and the buddy set below moves the focus to field when that
    // mnemonic is used.
    auto* text = new QLabel(label.section(u'\t', 0, 0), grid->parentWidget());
    // Only labels given an id get an object name; the two server rows pass none.
    if (labelId != nullptr) {
        text->setObjectName(QLatin1String(labelId));
    }
    text->setBuddy(field);
    grid->addWidget(text, row, 0);
    // The colon has its own column, so the fields line up whatever the width of each label.
    grid->addWidget(new QLabel(QStringLiteral(":"), grid->parentWidget()), row, 1);
    grid->addWidget(field, row, 2);
    return text;
}

QLineEdit* NewEdit(QWidget* parent, const char* id, int maxCharacters) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(id));
    // Zero leaves the port fields without a length limit; SetDigitsOnly and the 0-65535 range in
    // DoDataExchange bound them instead.
    if (maxCharacters > 0) {
        platform::LimitTextLength(edit, maxCharacters);
    }
    return edit;
}

}  // namespace

CSmtpServerDialog::CSmtpServerDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("129"));
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);

    auto* serverGroup = new QGroupBox(QStringLiteral("SMTPサーバー情報"), this);
    auto* serverGrid = new QGridLayout(serverGroup);
    m_nameEdit = NewEdit(serverGroup, "1018", kNameMax);
    m_portEdit = NewEdit(serverGroup, "1019", 0);
    platform::SetDigitsOnly(m_portEdit);
    AddRow(serverGrid, 0, QStringLiteral("SMTPサーバー(&S)\t:"), m_nameEdit);
    AddRow(serverGrid, 1, QStringLiteral("接続ポート(&P)\t\t:"), m_portEdit);
    layout->addWidget(serverGroup);

    auto* optionGroup = new QGroupBox(QStringLiteral("接続オプション"), this);
    auto* optionGrid = new QGridLayout(optionGroup);
    m_authBox = new QCheckBox(QStringLiteral("SMTP 認証を使用する。(&M)"), optionGroup);
    m_authBox->setObjectName(QStringLiteral("1005"));
    optionGrid->addWidget(m_authBox, 0, 0, 1, 3);
    m_smtpAccountEdit = NewEdit(optionGroup, "1026", kCredentialMax);
    m_smtpPasswordEdit = NewEdit(optionGroup, "1028", kCredentialMax);
    m_smtpPasswordEdit->setEchoMode(QLineEdit::Password);
    m_authLabels[0] =
        AddRow(optionGrid, 1, QStringLiteral("アカウント(&A)\t\t:"), m_smtpAccountEdit, "1006");
    m_authLabels[1] =
        AddRow(optionGrid, 2, QStringLiteral("パスワード(&W)\t\t:"), m_smtpPasswordEdit, "1007");
    m_popBox = new QCheckBox(QStringLiteral("POP before SMTP(SMTP after POP3）を使用する。(&B)"),
                             optionGroup);
    m_popBox->setObjectName(QStringLiteral("1021"));
    optionGrid->addWidget(m_popBox, 3, 0, 1, 3);
    m_pop3ServerEdit = NewEdit(optionGroup, "1029", kNameMax);
    m_pop3PortEdit = NewEdit(optionGroup, "1023", 0);
    platform::SetDigitsOnly(m_pop3PortEdit);
    m_pop3AccountEdit = NewEdit(optionGroup, "1025", kCredentialMax);
    m_pop3PasswordEdit = NewEdit(optionGroup, "1027", kCredentialMax);
    m_pop3PasswordEdit->setEchoMode(QLineEdit::Password);
    m_popLabels[0] =
        AddRow(optionGrid, 4, QStringLiteral("POP3サーバー(&O)\t:"), m_pop3ServerEdit, "1001");
    m_popLabels[1] =
        AddRow(optionGrid, 5, QStringLiteral("接続ポート(&T)\t\t:"), m_pop3PortEdit, "1002");
    m_popLabels[2] =
        AddRow(optionGrid, 6, QStringLiteral("アカウント(&U)\t\t:"), m_pop3AccountEdit, "1003");
    m_popLabels[3] =
        AddRow(optionGrid, 7, QStringLiteral("パスワード(&L)\t\t:"), m_pop3PasswordEdit, "1004");
    layout->addWidget(optionGroup);

    auto* buttons = new QHBoxLayout;
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("1"));
    // Only OK is a default button, so Enter in any field goes through accept and its checks rather
    // than starting a test or cancelling.
    m_okButton->setDefault(true);
    m_testButton = new QPushButton(QStringLiteral("接続ﾃｽﾄ"), this);
    m_testButton->setObjectName(QStringLiteral("1008"));
    m_testButton->setAutoDefault(false);
    auto* cancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancelButton->setObjectName(QStringLiteral("2"));
    cancelButton->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_testButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &CSmtpServerDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &CSmtpServerDialog::reject);
    connect(m_testButton, &QPushButton::clicked, this, &CSmtpServerDialog::OnTestConnection);
    // clicked, not toggled, so only user clicks run OnOptionClicked, and UpdateData(false) setting
    // the boxes does not.
    connect(m_authBox, &QCheckBox::clicked, this, &CSmtpServerDialog::OnOptionClicked);
    connect(m_popBox, &QCheckBox::clicked, this, &CSmtpServerDialog::OnOptionClicked);
    // textEdited fires only on user edits, so the setText in OnServerNameKillFocus does not start
    // another round of handling.
    connect(m_nameEdit, &QLineEdit::textEdited, this, &CSmtpServerDialog::OnServerNameChange);
    // editingFinished comes on Return as well as on losing the focus.
    connect(m_nameEdit, &QLineEdit::editingFinished, this,
            &CSmtpServerDialog::OnServerNameKillFocus);
}

// The name edit reports losing the focus while the dialog destroys it.
CSmtpServerDialog::~CSmtpServerDialog() { m_nameEdit->disconnect(this); }

// OnInitDialog runs before the modal loop, so member values set before exec, for example by
// CopyInfoToDialog, are what the controls show.
int CSmtpServerDialog::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CSmtpServerDialog::OnInitDialog() {
    // Any name other than the new-server marker means an existing entry whose name cannot change;
    // for a new server the marker is cleared so the field starts empty.
    if (m_serverName != kNewServerMarker) {
        m_editMode = true;
        m_nameEdit->setReadOnly(true);
    } else {
        m_editMode = false;
        m_serverName.clear();
        m_nameEdit->setReadOnly(false);
    }
    UpdateData(false);
    // Runs after the controls are filled, so the enabled state follows the loaded check box
    // values.
    UpdateEnabled();
    m_nameEdit->setFocus(Qt::OtherFocusReason);
}

// true reads every control into its member and checks it against the limits DoDataExchange gives,
// with ok() reporting the result; false writes the members into the controls.
bool CSmtpServerDialog::UpdateData(bool saveAndValidate) {
    using platform::DataExchange;
    DataExchange dx(this,
                    saveAndValidate ? DataExchange::Direction::FromControls
                                    : DataExchange::Direction::ToControls,
                    kCaption);
    DoDataExchange(dx);
    return dx.ok();
}

// Each control pairs with one member, and the same list serves both directions, so a new field
// needs only one line here.
void CSmtpServerDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(m_nameEdit, m_serverName, kNameMax);
    dx.Signed(m_portEdit, m_port, 0, 65535);
    dx.Check(m_popBox, m_useSmtpAfterPop3);
    dx.Text(m_pop3ServerEdit, m_pop3Server, kNameMax);
    dx.Text(m_pop3AccountEdit, m_pop3Account, kCredentialMax);
    dx.Text(m_pop3PasswordEdit, m_pop3Password, kCredentialMax);
    dx.Signed(m_pop3PortEdit, m_pop3Port, 0, 65535);
    dx.Check(m_authBox, m_useSmtpAuth);
    dx.Text(m_smtpAccountEdit, m_smtpAccount, kCredentialMax);
    dx.Text(m_smtpPasswordEdit, m_smtpPassword, kCredentialMax);
}

void CSmtpServerDialog::UpdateEnabled() {
    // In edit mode the name is fixed, so OK does not wait for it; a new entry needs a name that is
    // not empty once blanks are removed.
    m_okButton->setEnabled(m_namePresent || m_editMode);
    for (QWidget* widget :
         {static_cast<QWidget*>(m_authLabels[0]), static_cast<QWidget*>(m_smtpAccountEdit),
          static_cast<QWidget*>(m_authLabels[1]), static_cast<QWidget*>(m_smtpPasswordEdit)}) {
        // The flags are the values UpdateData read last, so callers read the controls before
        // calling this.
        widget->setEnabled(m_useSmtpAuth);
    }
    for (QWidget* widget :
         {static_cast<QWidget*>(m_popLabels[0]), static_cast<QWidget*>(m_pop3ServerEdit),
          static_cast<QWidget*>(m_popLabels[1]), static_cast<QWidget*>(m_pop3PortEdit),
          static_cast<QWidget*>(m_popLabels[2]), static_cast<QWidget*>(m_pop3AccountEdit),
          static_cast<QWidget*>(m_popLabels[3]), static_cast<QWidget*>(m_pop3PasswordEdit)}) {
        widget->setEnabled(m_useSmtpAfterPop3);
    }
}

void CSmtpServerDialog::OnOptionClicked() {
    // Reads every control so the clicked box's new state reaches the member that UpdateEnabled
    // checks.
    UpdateData(true);
    UpdateEnabled();
}

void CSmtpServerDialog::OnServerNameChange() {
    // The member gets the cleaned name while the field keeps the text as typed until editing ends;
    // a name made only of blanks counts as absent.
    m_serverName = WithoutBlanks(m_nameEdit->text().toStdString());
    m_namePresent = !m_serverName.empty();
    UpdateEnabled();
}

void CSmtpServerDialog::OnServerNameKillFocus() {
    OnServerNameChange();
    const QString cleaned = QString::fromStdString(m_serverName);
    // Rewritten only when blanks were removed, so an unchanged field keeps its cursor and
    // selection.
    if (m_nameEdit->text() != cleaned) {
        m_nameEdit->setText(cleaned);
    }
}

bool CSmtpServerDialog::InputComplete() {
    // Only the POP3 server is checked without blanks, so an account or password made of spaces
    // passes; the fields of an unchecked option are never required.
    const bool missing = (m_useSmtpAuth && (m_smtpAccount.empty() || m_smtpPassword.empty())) ||
                         (m_useSmtpAfterPop3 && (WithoutBlanks(m_pop3Server).empty() ||
                                                 m_pop3Account.empty() || m_pop3Password.empty()));
    if (missing) {
        ShowMessage(QStringLiteral("入力項目が不足しています。"), false);
        // After the message, the controls are rewritten from the members just read.
        UpdateData(false);
    }
    return !missing;
}

void CSmtpServerDialog::accept() {
    // Order: read and validate every field, clean the name, refuse a duplicate new name, require
    // the option fields, and only then close with Accepted.
    if (!UpdateData(true)) {
        return;
    }
    // UpdateData has just read the raw field text back into m_serverName, so blanks are stripped
    // again before the list check and before the caller saves it.
    m_serverName = WithoutBlanks(m_serverName);
    // Edit mode skips the check, since the entry's own name is already listed.
    if (!m_editMode && CSmtpServerInfo::IsListed(m_serverName)) {
        platform::ShowMessageBox(this, QStringLiteral("既に登録済みのSMTPサーバーです。"),
                                 platform::ApplicationTitle(), platform::MessageIcon::Exclamation,
                                 platform::MessageButtons::Ok);
        m_nameEdit->setFocus(Qt::OtherFocusReason);
        // The whole name is selected so that typing replaces it.
        m_nameEdit->selectAll();
        return;
    }
    if (!InputComplete()) {
        return;
    }
    QDialog::accept();
}

void CSmtpServerDialog::ShowMessage(const QString& text, bool information) {
    platform::ShowMessageBox(
        this, text, kCaption,
        information ? platform::MessageIcon::Information : platform::MessageIcon::Exclamation,
        platform::MessageButtons::Ok);
}

bool CSmtpServerDialog::RunInBackground(const std::function<bool()>& work) {
    InputBlocker blocker;
    qApp->installEventFilter(&blocker);
    // work runs on a thread of its own; this thread keeps handling events in 10 ms slices until
    // the result is ready.
    std::future<bool> result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // Paint and timer events still run here; the blocker drops the input events among them.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Removed before get, so an exception from work, which get rethrows, does not leave the
    // application filtering input.
    qApp->removeEventFilter(&blocker);
    return result.get();
}

void CSmtpServerDialog::PausePainting(std::uint32_t milliseconds) {
    // Sleeps on the worker so the window keeps painting and input stays blocked during the pause.
    RunInBackground([milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return true;
    });
}

void CSmtpServerDialog::OnTestConnection() {
    if (!UpdateData(true) || !InputComplete()) {
        return;
    }
    CTestProgressDialog progress(this);
    progress.show();
    // One conversation off the user-interface thread; false after the failure was shown.
    const auto step = [&](const std::string& label, std::function<bool(std::string*)> work) {
        progress.Add(label + "へ接続ﾃｽﾄ中です。\n");
        std::string error;
        // error is written on the worker and read only after RunInBackground has returned.
        if (RunInBackground([&error, &work] { return work(&error); })) {
            progress.Add(kSucceeded);
            return true;
        }
        progress.Add(kFailedPrefix + error + "\n");
        // Keeps the failure line readable in the progress window before the window hides and the
        // message box appears.
        PausePainting(m_resultPauseMs);
        progress.hide();
        ShowMessage(QString::fromStdString(kFailedPrefix + error), false);
        return false;
    };
    // POP3 goes first when enabled, as it does before a real send; its failure ends the test
    // without trying SMTP.
    if (m_useSmtpAfterPop3 &&
        !step("POP3ｻｰﾊﾞｰ" + m_pop3Server,
              [server = m_pop3Server, port = m_pop3Port, account = m_pop3Account,
               password = m_pop3Password](std::string* error) {
                  CPop3Client client;
                  const bool done = client.Login(server, port, account, password);
                  *error = client.errorText();
                  return done;
              })) {
        return;
    }
    const auto credential = [this](const std::string& value) {
        // Without authentication, no account or password is passed to the client.
        return m_useSmtpAuth ? std::optional<std::string>(value) : std::nullopt;
    };
    if (!step("SMTPｻｰﾊﾞｰ" + m_serverName,
              [server = m_serverName, port = m_port, account = credential(m_smtpAccount),
               password = credential(m_smtpPassword)](std::string* error) {
                  CSmtpClient client;
                  const bool done = client.TestConnection(server, port, account, password);
                  *error = client.errorText();
                  return done;
              })) {
        return;
    }
    // Success pauses too, so the last success line can be read before the window hides.
    PausePainting(m_resultPauseMs);
    progress.hide();
    ShowMessage(QStringLiteral("接続ﾃｽﾄに成功しました。"), true);
}

void CopyInfoToDialog(const CSmtpServerInfo& info, CSmtpServerDialog& dialog) {
    // The stored name arrives unchanged; OnInitDialog then decides from it whether the entry is
    // new.
    dialog.m_serverName = info.m_serverName;
    dialog.m_port = info.m_port;
    // Any nonzero flag becomes true.
    dialog.m_useSmtpAuth = info.m_useSmtpAuth != 0;
    dialog.m_smtpAccount = info.m_smtpAccount;
    dialog.m_smtpPassword = info.m_smtpPassword;
    dialog.m_useSmtpAfterPop3 = info.m_useSmtpAfterPop3 != 0;
    dialog.m_pop3Server = info.m_pop3Server;
    dialog.m_pop3Port = info.m_pop3Port;
    dialog.m_pop3Account = info.m_pop3Account;
    dialog.m_pop3Password = info.m_pop3Password;
}

void CopyDialogToInfo(const CSmtpServerDialog& dialog, CSmtpServerInfo& info) {
    info.m_serverName = dialog.m_serverName;
    info.m_port = dialog.m_port;
    // Flags go back as 1 or 0.
    info.m_useSmtpAuth = dialog.m_useSmtpAuth ? 1 : 0;
    info.m_smtpAccount = dialog.m_smtpAccount;
    info.m_smtpPassword = dialog.m_smtpPassword;
    info.m_useSmtpAfterPop3 = dialog.m_useSmtpAfterPop3 ? 1 : 0;
    info.m_pop3Server = dialog.m_pop3Server;
    info.m_pop3Port = dialog.m_pop3Port;
    info.m_pop3Account = dialog.m_pop3Account;
    info.m_pop3Password = dialog.m_pop3Password;
}
