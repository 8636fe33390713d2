/*
 * Builds the common part of every module's task dialog and moves its values between public fields
 * and controls. The constructor lays out an empty upper area for the module, the interval group,
 * the alert group, the enable box and OK/Cancel. On the first show, the alert boxes are derived
 * from m_troubleAction and the "other" texts, the fields go to the controls and the enable rules
 * apply. Clicking a box rereads the controls and reapplies the rules. OK rereads with validation,
 * asks the module, rebuilds m_troubleAction, empties unused texts and writes them back.
 */
#include "modulekit/gui/TaskDialogBase.h"

// Implementation notes: the enable rules follow the boxes as they are ticked on screen, not the
// fields, so a click still updates the block when a number field was refused. A browse or the
// recipient dialog refreshes only the edit it changed: what the user typed elsewhere since the
// last click stays as typed.

#include "common/app_directory.h"
#include "modulekit/gui/DestinationDialog.h"
#include "modulekit/gui/trouble_action.h"
#include "platform/gui/DataExchange.h"
#include "platform/gui/edit_input.h"
#include "platform/gui/message_box.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// These limits bound both what can be typed into the edits and the text exchanged with the fields.
constexpr int kOtherAccountMax = 512;
constexpr int kPathMax = 260;
constexpr int kIndent = 20;  // pixels each dependent box sits right of the box it depends on

}  // namespace

CTaskDialogBase::CTaskDialogBase(QWidget* parent)
    : QDialog(parent),
      m_retryLabelText(QStringLiteral("再試行回数 (2～9回)")),
      m_picker(&platform::PickFileToOpen) {
    // m_upperArea is added first, so the module's own block sits above the common block.
    auto* layout = new QVBoxLayout(this);
    m_upperArea = new QVBoxLayout;
    layout->addLayout(m_upperArea);

    // The retry edit is created here but not placed; a derived dialog puts it into its own grid
    // through AddRetryRow.
    m_retryEdit = NewEdit("1002");
    StyleNumberEdit(m_retryEdit);

    auto* intervalGroup = new QGroupBox(QStringLiteral("このタスクの実行間隔"), this);
    auto* intervalGrid = new QGridLayout(intervalGroup);
    m_intervalEdit = NewEdit("1001");
    StyleNumberEdit(m_intervalEdit);
    AddFieldRow(intervalGrid, 0, QStringLiteral("実行間隔 (1～60分)"), m_intervalEdit,
                QStringLiteral("分"));
    layout->addWidget(intervalGroup);

    BuildAlertGroup(layout);

    m_enableBox =
        NewBox("1021", QStringLiteral("このタスクを有効にする。(チェックを付けるとタスクが有効に"
                                      "なります。)"));
    layout->addWidget(m_enableBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTaskDialogBase::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTaskDialogBase::reject);
    // The dialog takes the layout's size hint as its fixed size, so it grows with whatever the
    // derived dialog adds, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CTaskDialogBase::BuildAlertGroup(QVBoxLayout* layout) {
    auto* group = new QGroupBox(QStringLiteral("障害検知時の動作"), this);
    auto* grid = new QGridLayout(group);
    // Columns 0 and 1 are indent columns and column 2 takes the spare width. A main box starts at
    // column 0, its dependent boxes at column 1 and the path rows at column 2, which gives two
    // indent steps.
    grid->setColumnMinimumWidth(0, kIndent);
    grid->setColumnMinimumWidth(1, kIndent);
    grid->setColumnStretch(2, 1);
    grid->setVerticalSpacing(4);

    m_failureMailBox = NewBox("1004", QStringLiteral("メールを送信する。"));
    m_recoveryMailBox = NewBox("1005", QStringLiteral("復旧時にメールを送信する。"));
    m_warningMailBox = NewBox("1007", QStringLiteral("警告レベルでメールを送信する。"));
    m_otherRecipientsBox =
        NewBox("1012", QStringLiteral("既定の設定以外のメールアドレスへ送信する。"));
    m_otherAccountEdit = NewEdit("1013");
    m_otherAccountEdit->setReadOnly(true);
    platform::LimitTextLength(m_otherAccountEdit, kOtherAccountMax);
    m_destinationButton = NewButton("1011", QStringLiteral("送信先の設定"));
    m_alarmBox = NewBox("1006", QStringLiteral("アラームを鳴らす。"));
    m_otherAlarmCheck = NewBox("1014", QStringLiteral("既定の設定以外のアラームを鳴らす。"));
    m_otherAlarmEdit = NewEdit("1016");
    m_otherAlarmEdit->setReadOnly(true);
    platform::LimitTextLength(m_otherAlarmEdit, kPathMax);
    m_alarmBrowse = NewButton("1015", QStringLiteral("参照..."));
    m_programBox = NewBox("1008", QStringLiteral("プログラムを実行する。"));
    m_otherProgramCheck = NewBox("1017", QStringLiteral("既定の設定以外のプログラムを実行する。"));
    m_otherProgramEdit = NewEdit("1009");
    platform::LimitTextLength(m_otherProgramEdit, kPathMax);
    m_programBrowse = NewButton("1010", QStringLiteral("参照..."));

    const auto addPathRow = [grid](int row, QLineEdit* edit, QPushButton* button) {
        auto* line = new QHBoxLayout;
        // Each path edit is at least forty widths of "x" wide.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
        line->addWidget(edit, 1);
        line->addWidget(button);
        grid->addLayout(line, row, 2);
    };
    grid->addWidget(m_failureMailBox, 0, 0, 1, 3);
    grid->addWidget(m_recoveryMailBox, 1, 1, 1, 2);
    grid->addWidget(m_warningMailBox, 2, 1, 1, 2);
    grid->addWidget(m_otherRecipientsBox, 3, 1, 1, 2);
    addPathRow(4, m_otherAccountEdit, m_destinationButton);
    grid->addWidget(m_alarmBox, 5, 0, 1, 3);
    grid->addWidget(m_otherAlarmCheck, 6, 1, 1, 2);
    addPathRow(7, m_otherAlarmEdit, m_alarmBrowse);
    grid->addWidget(m_programBox, 8, 0, 1, 3);
    grid->addWidget(m_otherProgramCheck, 9, 1, 1, 2);
    addPathRow(10, m_otherProgramEdit, m_programBrowse);
    layout->addWidget(group);

    // Only the boxes that other controls depend on are connected. clicked fires only on user
    // action, so UpdateData(false) ticking boxes never re-enters OnClickCheckBox.
    for (QCheckBox* box : {m_failureMailBox, m_alarmBox, m_programBox, m_otherRecipientsBox,
                           m_otherAlarmCheck, m_otherProgramCheck}) {
        connect(box, &QCheckBox::clicked, this, &CTaskDialogBase::OnClickCheckBox);
    }
    connect(m_destinationButton, &QPushButton::clicked, this, &CTaskDialogBase::OnOpenDestination);
    connect(m_alarmBrowse, &QPushButton::clicked, this, &CTaskDialogBase::OnBrowseAlarm);
    connect(m_programBrowse, &QPushButton::clicked, this, &CTaskDialogBase::OnBrowseProgram);
}

QLineEdit* CTaskDialogBase::NewEdit(const char* id) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(id));
    return edit;
}

QCheckBox* CTaskDialogBase::NewBox(const char* id, const QString& text) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(id));
    return box;
}

QPushButton* CTaskDialogBase::NewButton(const char* id, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(id));
    return button;
}

QLabel* CTaskDialogBase::AddFieldRow(QGridLayout* grid, int row, const QString& label,
                                     QWidget* field, const QString& unit) {
    auto* labelWidget = new QLabel(label);
    // The label's mnemonic moves focus to the field.
    labelWidget->setBuddy(field);
    grid->addWidget(labelWidget, row, 0);
    grid->addWidget(new QLabel(QStringLiteral(":")), row, 1);
    // A width limit marks a fixed-width field, such as StyleNumberEdit makes; it stays
    // left-aligned in column 2 with its unit in column 3. Any other field spans columns 2 to 4,
    // and column 4 stretches to take the rest.
    if (field->maximumWidth() < QWIDGETSIZE_MAX) {
        grid->addWidget(field, row, 2, Qt::AlignLeft);
    } else {
        grid->addWidget(field, row, 2, 1, 3);
    }
    if (!unit.isEmpty()) {
        grid->addWidget(new QLabel(unit), row, 3);
    }
    grid->setColumnStretch(4, 1);
    return labelWidget;
}

void CTaskDialogBase::StyleNumberEdit(QLineEdit* edit) {
    platform::SetDigitsOnly(edit);
    edit->setAlignment(Qt::AlignRight);
    // The width is six zeros in the edit's font plus 12 pixels.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
}

void CTaskDialogBase::AddRetryRow(QGridLayout* grid, int row) {
    // Reads the label set by SetRetryRange, so that call must come first; the range itself is only
    // read during the exchange.
    AddFieldRow(grid, row, m_retryLabelText, m_retryEdit, QStringLiteral("回"));
}

void CTaskDialogBase::SetRetryRange(std::uint32_t min, std::uint32_t max, const QString& label) {
    m_retryMin = min;
    m_retryMax = max;
    m_retryLabelText = label;
}

void CTaskDialogBase::ArrangeTabOrder(std::initializer_list<QWidget*> upper) {
    std::vector<QWidget*> chain(upper);
    chain.insert(chain.end(), {m_intervalEdit, m_failureMailBox, m_recoveryMailBox,
                               m_warningMailBox, m_otherRecipientsBox, m_otherAccountEdit,
                               m_destinationButton, m_alarmBox, m_otherAlarmCheck, m_otherAlarmEdit,
                               m_alarmBrowse, m_programBox, m_otherProgramCheck, m_otherProgramEdit,
                               m_programBrowse, m_enableBox, m_ok, m_cancel});
    // Each neighbouring pair is linked, so the chain runs from the first module control to Cancel.
    // With no module controls it starts at the interval edit, which then takes the first focus.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
    m_firstControl = chain.front();
}

void CTaskDialogBase::setVisible(bool visible) {
    // Runs only on the first show, so fields assigned after construction reach the controls, and
    // later hides and shows keep what the user changed.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CTaskDialogBase::OnInitDialog() {
    setWindowTitle(QString::fromStdString(m_taskName) + QStringLiteral(" のﾌﾟﾛﾊﾟﾃｨｰ"));
    // The five alert booleans come from m_troubleAction; each "other" box starts ticked exactly
    // when its text is non-empty.
    const AlertBoxes boxes = AlertBoxesFromTroubleAction(m_troubleAction);
    m_warningMail = boxes.warningMail;
    m_failureMail = boxes.failureMail;
    m_recoveryMail = boxes.recoveryMail;
    m_alarm = boxes.alarm;
    m_program = boxes.program;
    m_otherRecipients = !m_otherAccount.empty();
    m_otherAlarmBox = !m_otherAlarm.empty();
    m_otherProgramBox = !m_otherProgram.empty();
    UpdateData(false);
    // Must follow UpdateData(false), because the rules read the boxes as just ticked.
    UpdateEnabled();
    // Without an ArrangeTabOrder call there is no first control, and the focus is left where Qt
    // puts it.
    if (m_firstControl != nullptr) {
        m_firstControl->setFocus(Qt::OtherFocusReason);
    }
}

bool CTaskDialogBase::UpdateData(bool saveAndValidate) {
    using platform::DataExchange;
    DataExchange dx(this, saveAndValidate ? DataExchange::Direction::FromControls
                                          : DataExchange::Direction::ToControls);
    DoDataExchange(dx);
    return dx.ok();
}

void CTaskDialogBase::DoDataExchange(platform::DataExchange& dx) {
    // A derived override can call these four pieces in its own order around its own fields.
    ExchangeRetryCount(dx);
    ExchangeInterval(dx);
    ExchangeOtherTexts(dx);
    ExchangeBoxes(dx);
}

void CTaskDialogBase::ExchangeRetryCount(platform::DataExchange& dx) {
    dx.Unsigned(m_retryEdit, m_retryCount, m_retryMin, m_retryMax);
}

void CTaskDialogBase::ExchangeInterval(platform::DataExchange& dx) {
    dx.Unsigned(m_intervalEdit, m_interval, 1, 60);
}

void CTaskDialogBase::ExchangeOtherTexts(platform::DataExchange& dx) {
    dx.Text(m_otherAccountEdit, m_otherAccount, kOtherAccountMax);
    dx.Text(m_otherAlarmEdit, m_otherAlarm, kPathMax);
    dx.Text(m_otherProgramEdit, m_otherProgram, kPathMax);
}

void CTaskDialogBase::ExchangeBoxes(platform::DataExchange& dx) {
    dx.Check(m_failureMailBox, m_failureMail);
    dx.Check(m_recoveryMailBox, m_recoveryMail);
    dx.Check(m_warningMailBox, m_warningMail);
    dx.Check(m_otherRecipientsBox, m_otherRecipients);
    dx.Check(m_alarmBox, m_alarm);
    dx.Check(m_otherAlarmCheck, m_otherAlarmBox);
    dx.Check(m_programBox, m_program);
    dx.Check(m_otherProgramCheck, m_otherProgramBox);
    dx.Check(m_enableBox, m_enableTask);
}

void CTaskDialogBase::UpdateEnabled() {
    // Example: with the mail box unticked, the recovery, warning and other-recipients boxes are
    // disabled, and so are the recipient edit and button even while other-recipients stays ticked.
    const bool mail = m_failureMailBox->isChecked();
    const bool alarm = m_alarmBox->isChecked();
    const bool program = m_programBox->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(m_recoveryMailBox), static_cast<QWidget*>(m_warningMailBox),
          static_cast<QWidget*>(m_otherRecipientsBox)}) {
        control->setEnabled(mail);
    }
    const bool recipients = mail && m_otherRecipientsBox->isChecked();
    m_otherAccountEdit->setEnabled(recipients);
    m_destinationButton->setEnabled(recipients);
    m_otherAlarmCheck->setEnabled(alarm);
    const bool alarmFile = alarm && m_otherAlarmCheck->isChecked();
    m_otherAlarmEdit->setEnabled(alarmFile);
    m_alarmBrowse->setEnabled(alarmFile);
    m_otherProgramCheck->setEnabled(program);
    const bool programFile = program && m_otherProgramCheck->isChecked();
    m_otherProgramEdit->setEnabled(programFile);
    m_programBrowse->setEnabled(programFile);
    // OK is enabled only while the module's target test holds; the base test always allows it.
    m_ok->setEnabled(TargetTestHolds());
}

void CTaskDialogBase::OnClickCheckBox() {
    UpdateData(true);
    UpdateEnabled();
}

void CTaskDialogBase::OnOpenDestination() {
    CDestinationDialog dialog(this);
    // The field and the read-only edit are updated together only on OK; Cancel leaves both.
    dialog.m_recipients = m_otherAccount;
    if (dialog.exec() == QDialog::Accepted) {
        m_otherAccount = dialog.m_recipients;
        m_otherAccountEdit->setText(QString::fromStdString(m_otherAccount));
    }
}

void CTaskDialogBase::OnBrowseAlarm() {
    platform::OpenFileRequest request;
    // Opens in the application's alarm folder and offers .wav files; an empty path means the user
    // cancelled, and nothing changes.
    request.directory = QString::fromStdString(GetAppDirectory() + "alarm/");
    request.filter = QStringLiteral("Sound Files (*.wav)");
    request.defaultSuffix = QStringLiteral("wav");
    const QString path = m_picker(this, request);
    if (!path.isEmpty()) {
        m_otherAlarm = path.toStdString();
        m_otherAlarmEdit->setText(path);
    }
}

void CTaskDialogBase::OnBrowseProgram() {
    platform::OpenFileRequest request;
    request.directory = QString::fromStdString(GetAppDirectory());
    request.filter = QStringLiteral("Programs (*)");
    // Limits the choice to executables, starting in the application folder.
    request.executablesOnly = true;
    const QString path = m_picker(this, request);
    if (!path.isEmpty()) {
        m_otherProgram = path.toStdString();
        m_otherProgramEdit->setText(path);
    }
}

void CTaskDialogBase::RefuseOk(const QString& message) {
    platform::ShowMessageBox(this, message, windowTitle(), platform::MessageIcon::Exclamation,
                             platform::MessageButtons::Ok);
}

void CTaskDialogBase::accept() {
    // A refused value keeps the dialog open.
    if (!UpdateData(true)) {
        return;
    }
    if (!OkTestHolds()) {
        // Refills the controls from the fields, which OkTestHolds may have tidied, before the user
        // tries again.
        UpdateData(false);
        return;
    }
    AlertBoxes boxes;
    boxes.failureMail = m_failureMail;
    boxes.recoveryMail = m_recoveryMail;
    boxes.warningMail = m_warningMail;
    boxes.alarm = m_alarm;
    boxes.program = m_program;
    // Only the five alert booleans feed m_troubleAction; the "other" boxes live on only through
    // their texts.
    m_troubleAction = TroubleActionFromAlertBoxes(boxes);
    // A text survives only when both its main box and its "other" box are ticked: other recipients
    // ticked with mail unticked empties m_otherAccount.
    if (!(m_failureMail && m_otherRecipients)) {
        m_otherAccount.clear();
    }
    if (!(m_alarm && m_otherAlarmBox)) {
        m_otherAlarm.clear();
    }
    if (!(m_program && m_otherProgramBox)) {
        m_otherProgram.clear();
    }
    // Pushes the emptied texts back, so the edits match the fields as the dialog closes.
    UpdateData(false);
    QDialog::accept();
}
