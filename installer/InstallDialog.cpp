/*
 * Builds and drives the installer dialog, set up either for installing into a chosen folder or for
 * removing the installation. Button 1 goes through accept to InstallConfirmed or
 * UninstallConfirmed, which ask for confirmation with the controls disabled, run Install or
 * Uninstall on this thread with each error shown in a message box, and then turn button 2 into the
 * finishing button. accept never closes the dialog, so it closes only through reject. OnBrowse
 * fills the folder from m_pickFolder, which SetFolderPicker can replace.
 */
#include "installer/InstallDialog.h"

#include "installer/install_folder.h"
#include "installer/install_steps.h"
#include "installer/uninstall_steps.h"
#include "platform/folder.h"
#include "platform/gui/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kInstallText = QStringLiteral(
    "  ご使用のコンピューターへ Korvane Version 1.0 をインストールするには、\n"
    "インストール先のフォルダを指定後、[ｲﾝｽﾄｰﾙ]ボタンをクリックして下さい。");
const QString kUninstallText = QStringLiteral(
    "  ご使用のコンピューターから Korvane Version 1.0 を完全にアンインストールするには、"
    "[ｱﾝｲﾝｽﾄｰﾙ]ボタンをクリックして下さい。");
const QString kInstallingText = QStringLiteral("  Korvane Version 1.0 をインストール中です。");
const QString kInstalledText =
    QStringLiteral("  Korvane Version 1.0 のインストールが完了しました。");
const QString kInstallFailedText = QStringLiteral("  インストールが異常終了しました。");
const QString kRemovingText = QStringLiteral("  Korvane Version 1.0 の関連ファイルを削除中です。");
const QString kRemovedText = QStringLiteral(
    "  Korvane Version 1.0 の関連ファイルを削除しました。\n"
    "アンインストールを完了するには、[完了]ボタンをクリックして、\n"
    "システムを再起動する必要があります。\n\n"
    "再起動しないで終了するには、\"再起動しないで終了する。\" にチェックをつけて下さい。");
const QString kFolderRefusedText = QStringLiteral(
    "インストール先のフォルダは、/ で始まる絶対パスか、~ で始まるパスで指定して下さい。");
const QString kBrowseTitle = QStringLiteral("インストール先のフォルダを選択してください");
// What Windows titles a message box given no caption.
const QString kErrorCaption = QStringLiteral("エラー");
// The texts break their own lines; the longest line fits this width in the usual fonts.
constexpr int kDescriptionWidth = 520;

// The size is passed, so the conversion takes the whole string and does not stop at a NUL.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }

QString DefaultPickFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

// The folder itself, or its nearest parent that exists: a browser opened on a folder not made yet
// would start in the current directory instead.
QString ExistingStart(std::string folder) {
    // Example: "/home/u/new/sub", where only /home/u exists, shortens to "/home/u/new" and then
    // "/home/u". A path without a slash goes straight to "/", and an empty folder is returned as
    // it is.
    while (!folder.empty() && !platform::IsFolder(folder)) {
        const std::size_t slash = folder.rfind('/');
        folder =
            slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
        // Stops at the root without testing it, so the loop always ends.
        if (folder == "/") {
            break;
        }
    }
    return FromUtf8(folder);
}

std::string WithoutTrailingSlash(std::string path) {
    // A lone "/" is kept; "/opt/kv//" becomes "/opt/kv".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

QString CInstallDialog::DialogCaption() { return QStringLiteral("Korvane Version 1.0 Installer"); }

// The folder field starts with DefaultInstallFolder's value, and the standard directory dialog is
// used until SetFolderPicker replaces it.
CInstallDialog::CInstallDialog(bool uninstallMode, std::string packageDir, QWidget* parent)
    : QDialog(parent),
      m_uninstallMode(uninstallMode),
      m_packageDir(std::move(packageDir)),
      m_installFolder(DefaultInstallFolder()),
      m_pickFolder(DefaultPickFolder) {
    setObjectName(QStringLiteral("102"));
    setWindowTitle(DialogCaption());
    setWindowIcon(QIcon(QStringLiteral(":/kv/app.png")));

    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap(QStringLiteral(":/kv/app.png")));
    picture->setAlignment(Qt::AlignTop);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("1002"));
    m_description->setWordWrap(true);
    // The fixed width is the one SetDescription passes to heightForWidth, so the wrapped height it
    // computes matches what is shown.
    m_description->setFixedWidth(kDescriptionWidth);
    m_folderLabel = new QLabel(QStringLiteral("インストール先のフォルダ :"), this);
    m_folderLabel->setObjectName(QStringLiteral("1005"));
    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setObjectName(QStringLiteral("1003"));
    m_folderLabel->setBuddy(m_folderEdit);
    m_browseButton = new QPushButton(QStringLiteral("変更(&R)..."), this);
    m_browseButton->setObjectName(QStringLiteral("1004"));
    // Without this the browse button would take Return while it has focus; the same goes for the
    // cancel button.
    m_browseButton->setAutoDefault(false);
    m_noRestartBox = new QCheckBox(QStringLiteral("再起動しないで終了する。"), this);
    m_noRestartBox->setObjectName(QStringLiteral("1006"));
    m_okButton = new QPushButton(this);
    m_okButton->setObjectName(QStringLiteral("1"));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this);
    m_cancelButton->setObjectName(QStringLiteral("2"));
    m_cancelButton->setAutoDefault(false);
    // accept and reject are overridden, so these connections reach this class's versions.
    connect(m_okButton, &QPushButton::clicked, this, &CInstallDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &CInstallDialog::reject);
    connect(m_browseButton, &QPushButton::clicked, this, &CInstallDialog::OnBrowse);

    auto* text = new QVBoxLayout;
    text->addWidget(m_description);
    text->addSpacing(8);
    text->addWidget(m_folderLabel);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folderEdit, 1);
    folderRow->addWidget(m_browseButton);
    text->addLayout(folderRow);
    text->addWidget(m_noRestartBox);
    text->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    // The dialog follows its texts, which grow when the work is done.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Stays hidden until an uninstallation has finished.
    m_noRestartBox->hide();
    if (m_uninstallMode) {
        m_okButton->setText(QStringLiteral("ｱﾝｲﾝｽﾄｰﾙ(&U)"));
        SetDescription(kUninstallText);
        m_browseButton->hide();
        m_folderLabel->hide();
        m_folderEdit->hide();
    } else {
        m_okButton->setText(QStringLiteral("ｲﾝｽﾄｰﾙ(&A)"));
        SetDescription(kInstallText);
        m_folderEdit->setText(FromUtf8(m_installFolder));
    }
    // The folder is what the user checks first; Return still presses the default button.
    if (m_uninstallMode) {
        m_okButton->setFocus();
    } else {
        m_folderEdit->setFocus();
        m_folderEdit->selectAll();
    }
}

void CInstallDialog::SetDescription(const QString& text) {
    m_description->setText(text);
    // Each new text gets its own wrapped height, and the fixed-size layout then resizes the dialog
    // around it.
    m_description->setFixedHeight(m_description->heightForWidth(kDescriptionWidth));
}

void CInstallDialog::ShowError(const std::string& text) {
    platform::ShowMessageBox(this, FromUtf8(text), kErrorCaption, platform::MessageIcon::Stop,
                             platform::MessageButtons::Ok);
}

void CInstallDialog::EnableWaitingControls(bool enable) {
    m_okButton->setEnabled(enable);
    m_cancelButton->setEnabled(enable);
    // In uninstall mode the folder controls stay hidden, so only the two buttons change.
    if (!m_uninstallMode) {
        m_browseButton->setEnabled(enable);
        m_folderEdit->setEnabled(enable);
    }
}

void CInstallDialog::OnBrowse() {
    // An empty answer means the browser was cancelled and the folder stays as it was.
    const QString picked = m_pickFolder(this, kBrowseTitle, ExistingStart(m_installFolder));
    if (picked.isEmpty()) {
        return;
    }
    // The picked path passes through PickedInstallFolder before it becomes both the stored folder
    // and the field's text.
    m_installFolder = PickedInstallFolder(picked.toStdString());
    m_folderEdit->setText(FromUtf8(m_installFolder));
}

void CInstallDialog::accept() {
    if (m_uninstallMode) {
        UninstallConfirmed();
    } else {
        InstallConfirmed();
    }
}

void CInstallDialog::InstallConfirmed() {
    std::string folder;
    // The field's text is used, not m_installFolder, so a typed path wins over a browsed one; the
    // home directory is passed in for paths that start with "~".
    if (!MakeInstallFolderAbsolute(m_folderEdit->text().toStdString(), platform::HomeDirectory(),
                                   &folder)) {
        platform::ShowMessageBox(this, kFolderRefusedText, DialogCaption(),
                                 platform::MessageIcon::Stop, platform::MessageButtons::Ok);
        m_folderEdit->setFocus();
        m_folderEdit->selectAll();
        return;
    }
    // The absolute form replaces what was typed, so the confirmation, the field and
    // installFolder() all show the same path.
    m_installFolder = folder;
    m_folderEdit->setText(FromUtf8(folder));
    // Disabled while the confirmation box is open; a cancel turns them back on.
    EnableWaitingControls(false);
    const QString question = QStringLiteral("Korvane Version 1.0 を\n") + FromUtf8(folder) +
                             QStringLiteral(" にインストールします。");
    if (platform::ShowMessageBox(
            this, question, DialogCaption(), platform::MessageIcon::Information,
            platform::MessageButtons::OkCancel) != platform::MessageAnswer::Ok) {
        EnableWaitingControls(true);
        m_folderEdit->setFocus();
        return;
    }
    // Only the disabled button 2 stays visible while the steps run.
    SetDescription(kInstallingText);
    m_browseButton->hide();
    m_folderLabel->hide();
    m_folderEdit->hide();
    m_okButton->hide();
    // The steps block this thread: let the text show first.
    QApplication::processEvents();
    const bool installed =
        Install(m_packageDir, folder, [this](const std::string& text) { ShowError(text); });
    SetDescription(installed ? kInstalledText : kInstallFailedText);
    // Either way button 2 becomes the only way out, as the dialog closes only through reject.
    m_cancelButton->setText(installed ? QStringLiteral("完了(&F)") : QStringLiteral("閉じる(&F)"));
    m_cancelButton->setEnabled(true);
    m_cancelButton->setDefault(true);
    m_cancelButton->setFocus();
}

void CInstallDialog::UninstallConfirmed() {
    EnableWaitingControls(false);
    if (platform::ShowMessageBox(
            this, QStringLiteral("Korvane Version 1.0 を アンインストールします。"),
            DialogCaption(), platform::MessageIcon::Information,
            platform::MessageButtons::OkCancel) != platform::MessageAnswer::Ok) {
        EnableWaitingControls(true);
        m_okButton->setFocus();
        return;
    }
    SetDescription(kRemovingText);
    m_okButton->hide();
    QApplication::processEvents();
    // The trailing slashes are removed before the installation path goes to Uninstall.
    if (!Uninstall(WithoutTrailingSlash(m_packageDir),
                   [this](const std::string& text) { ShowError(text); })) {
        // Refused while a console of this installation runs: nothing was removed.
        SetDescription(kUninstallText);
        m_okButton->show();
        EnableWaitingControls(true);
        m_okButton->setFocus();
        return;
    }
    SetDescription(kRemovedText);
    // From here on reject reads the box, which starts unticked.
    m_noRestart = false;
    m_cancelButton->setText(QStringLiteral("完了(&F)"));
    m_cancelButton->setEnabled(true);
    m_cancelButton->setDefault(true);
    m_noRestartBox->setChecked(false);
    m_noRestartBox->show();
    m_cancelButton->setFocus();
}

void CInstallDialog::reject() {
    // The box shows, and the flag is cleared, only after an uninstallation.
    if (!m_noRestart) {
        m_noRestart = m_noRestartBox->isChecked();
    }
    QDialog::reject();
}
