/*
 * Collects a task's name and category index for a task about to be created. The constructor fills
 * the drop-down from the category table. Each edit and each focus loss of the name box runs
 * UpdateNamePresent, which enables OK only while the name, stripped of ASCII blanks, is non-empty.
 * accept reads the name through DataExchange and takes the category index. It refuses names that
 * IsValidTaskName rejects or that TaskNameExists finds in korvanet.kvl, and only then closes with
 * OK.
 */
#include "console/NewTaskDialog.h"

#include "common/app_directory.h"
#include "common/number.h"
#include "common/task_name.h"
#include "console/core/CategoryTable.h"
#include "console/core/stored_value.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"
#include "platform/profile.h"
#include "platform/text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace {

// The same cap bounds both the edit's length limit and the read in accept.
constexpr int kNameMax = 64;

// The stored names were typed on a system whose trimming knew only ASCII white space.
QString TrimAsciiBlanks(const QString& text) {
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Trace for "  ab\t" (size 5): begin stops at 2, end stops at 4, and mid(2, 2) gives "ab". An
    // all-blank text drives begin up to end and yields an empty string.
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

}  // namespace

CNewTaskDialog::CNewTaskDialog(const CCategoryTable& categories, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("149"));
    setWindowTitle(QStringLiteral("新しいタスクの作成"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("1032"));
    platform::LimitTextLength(m_nameEdit, kNameMax);
    m_nameEdit->installEventFilter(this);
    m_categoryList = new QComboBox(this);
    m_categoryList->setObjectName(QStringLiteral("1033"));
    for (const CCategoryRecord& category : categories.Records()) {
        m_categoryList->addItem(QString::fromStdString(category.m_categoryName));
    }
    // An empty table leaves nothing selected (-1); accept turns that into index 0.
    m_categoryList->setCurrentIndex(m_categoryList->count() > 0 ? 0 : -1);

    auto* nameLabel = new QLabel(QStringLiteral("タスク名の入力(&T) :"), this);
    nameLabel->setBuddy(m_nameEdit);
    auto* categoryLabel = new QLabel(QStringLiteral("カテゴリの選択(&C) :"), this);
    categoryLabel->setBuddy(m_categoryList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    m_okButton->setObjectName(QStringLiteral("1"));
    m_okButton->setDefault(true);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    cancel->setAutoDefault(false);
    m_okButton->setAutoDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewTaskDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewTaskDialog::reject);
    // Each keystroke keeps OK's enabled state in step with the name.
    connect(m_nameEdit, &QLineEdit::textChanged, this, &CNewTaskDialog::UpdateNamePresent);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(m_nameEdit);
    layout->addWidget(categoryLabel);
    layout->addWidget(m_categoryList);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    // The edit starts empty, so OK starts disabled.
    UpdateNamePresent();
}

void CNewTaskDialog::UpdateNamePresent() {
    m_namePresent = !TrimAsciiBlanks(m_nameEdit->text()).isEmpty();
    m_okButton->setEnabled(m_namePresent);
}

bool CNewTaskDialog::eventFilter(QObject* watched, QEvent* event) {
    // Trimming happens only here, on focus loss. accept does not trim, so a name confirmed with
    // Enter without leaving the box keeps its blanks.
    if (watched == m_nameEdit && event->type() == QEvent::FocusOut) {
        const QString trimmed = TrimAsciiBlanks(m_nameEdit->text());
        // setText runs only when trimming changed something, so untouched text is left as it is.
        // The explicit UpdateNamePresent below covers that unchanged case.
        if (trimmed != m_nameEdit->text()) {
            m_nameEdit->setText(trimmed);
        }
        UpdateNamePresent();
    }
    // The base filter lets the focus event go on to the edit.
    return QDialog::eventFilter(watched, event);
}

void CNewTaskDialog::accept() {
    platform::DataExchange exchange(this, platform::DataExchange::Direction::FromControls);
    exchange.Text(m_nameEdit, m_taskName, kNameMax);
    // When the exchange reports a failure, the dialog stays open and nothing else happens.
    if (!exchange.ok()) {
        return;
    }
    // Turns the "no selection" value -1 into 0.
    m_categoryIndex = std::max(m_categoryList->currentIndex(), 0);
    if (!IsValidTaskName(m_taskName)) {
        Refuse(QStringLiteral("タスク名に使用できない文字 \\/:.;*?\"<>| が含まれています。"));
        return;
    }
    if (TaskNameExists(m_taskName)) {
        Refuse(QStringLiteral("既に登録済みのタスク名です。別の名前を付けて下さい。"));
        return;
    }
    QDialog::accept();
}

// The dialog stays open. Selecting the whole name lets the user type a replacement at once.
void CNewTaskDialog::Refuse(const QString& message) {
    platform::ShowMessageBox(this, message, platform::ApplicationTitle(),
                             platform::MessageIcon::Exclamation, platform::MessageButtons::Ok);
    m_nameEdit->setFocus();
    m_nameEdit->selectAll();
}

bool TaskNameExists(const std::string& name) {
    const auto list = platform::LoadProfile(GetAppDirectory() + "korvanet.kvl");
    const std::string wanted = platform::ToLowerAscii(name);
    // A missing count reads as "0", so every key below is skipped and the result is false.
    const std::int64_t count = ParseLong(ReadStoredValue(*list, "TaskName", "TaskCount", "0"));
    // Walking the keys present rather than 0..count keeps a damaged count from costing billions
    // of look-ups; a key counts when it is the one "Name%ld" gives for an index below the count.
    for (const auto& entry : list->Entries("TaskName")) {
        const std::string& key = entry.first;
        const std::string lower = platform::ToLowerAscii(key);
        // A key passes only if it is "name" followed by 1 to 10 characters, with no leading zero
        // except in "name0" itself. That is the form "%ld" writes. For example, "Name07" is
        // skipped, while "NAME7" and "name0" pass.
        if (lower.size() <= 4 || lower.size() > 14 || lower.compare(0, 4, "name") != 0 ||
            (lower.size() > 5 && lower[4] == '0')) {
            continue;
        }
        std::int64_t index = -1;
        const char* end = lower.data() + lower.size();
        const auto parsed = std::from_chars(lower.data() + 4, end, index);
        // Rejects trailing text ("name3x"), a minus sign, and indexes at or past the count. With
        // TaskCount 3, only name0 to name2 are compared.
        if (parsed.ec != std::errc() || parsed.ptr != end || index < 0 || index >= count) {
            continue;
        }
        // The value is read with the key exactly as stored. Only ASCII letters are folded, so
        // "Disk" matches "DISK" but other letters must match exactly.
        if (platform::ToLowerAscii(ReadStoredValue(*list, "TaskName", key, "")) == wanted) {
            return true;
        }
    }
    return false;
}
