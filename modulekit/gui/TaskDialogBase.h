#pragma once

// The task property dialog every check module shows, less the module's own upper block: run
// interval, retry count, alerts and the enable switch, their data exchange and enable rules.
// A derived dialog puts its group into UpperArea(), places the retry row with AddRetryRow,
// overrides DoDataExchange and TargetTestHolds, and calls ArrangeTabOrder last.

#include "platform/gui/file_dialog.h"

#include <QDialog>

#include <cstdint>
#include <initializer_list>
#include <string>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace platform {
class DataExchange;
}

class CTaskDialogBase : public QDialog {
    Q_OBJECT
public:
    explicit CTaskDialogBase(QWidget* parent = nullptr);

    // The fields, set before the dialog opens and read after OK.
    std::string m_taskName;
    int m_troubleAction = 14;
    std::uint32_t m_retryCount = 2;
    std::uint32_t m_interval = 3;
    std::string m_otherAccount;
    std::string m_otherAlarm;
    std::string m_otherProgram;
    bool m_failureMail = false;
    bool m_recoveryMail = false;
    bool m_warningMail = false;
    bool m_otherRecipients = false;
    bool m_alarm = false;
    bool m_otherAlarmBox = false;
    bool m_program = false;
    bool m_otherProgramBox = false;
    bool m_enableTask = true;

    // Replaces the file picker of the two browse buttons (tests answer in place of the user).
    void SetFilePicker(platform::FilePicker picker) { m_picker = std::move(picker); }

    void setVisible(bool visible) override;

public slots:
    // Reads every control with validation, then applies the enable rules.
    void OnClickCheckBox();
    void OnOpenDestination();
    void OnBrowseAlarm();
    void OnBrowseProgram();
    // Reads with validation (staying open on a refusal), builds TroubleAction, empties the
    // "other" texts whose boxes are not both ticked, and closes with OK.
    void accept() override;
    // The enabled states of the alert block and of OK, from the boxes as they are now ticked.
    void UpdateEnabled();

protected:
    // Fields to controls (false) or controls to fields with validation (true); false when a
    // value was refused.
    bool UpdateData(bool saveAndValidate);
    // The whole exchange in the dialog's order; the default is the common block alone.
    virtual void DoDataExchange(platform::DataExchange& dx);
    void ExchangeRetryCount(platform::DataExchange& dx);
    void ExchangeInterval(platform::DataExchange& dx);
    // 1013, 1016, 1009.
    void ExchangeOtherTexts(platform::DataExchange& dx);
    // The eight alert boxes and the enable box, in the dialog's order.
    void ExchangeBoxes(platform::DataExchange& dx);
    // Whether the module's target fields allow OK.
    virtual bool TargetTestHolds() const { return true; }
    // The module's last word on OK, once every control was read without a refusal: false keeps
    // the dialog open with the controls refilled (the dialog tells the user why, as with
    // RefuseOk). The fields may be tidied here before they are kept.
    virtual bool OkTestHolds() { return true; }
    // Tells the user why OK was refused: message under the dialog's caption, exclamation icon.
    void RefuseOk(const QString& message);
    virtual void OnInitDialog();

    QVBoxLayout* UpperArea() const { return m_upperArea; }
    // Label, colon, field and unit in one row of grid (columns 0 to 4); a field of fixed width
    // keeps it, any other spans the row. Returns the label.
    static QLabel* AddFieldRow(QGridLayout* grid, int row, const QString& label, QWidget* field,
                               const QString& unit = QString());
    void AddRetryRow(QGridLayout* grid, int row);
    // Digits only, right-aligned, sized for a short number.
    static void StyleNumberEdit(QLineEdit* edit);
    // Changes the retry range and its label (the ping module counts echoes instead); call it
    // before AddRetryRow.
    void SetRetryRange(std::uint32_t min, std::uint32_t max, const QString& label);
    // Tab order: the module's controls in order, then the common block, then OK and Cancel.
    void ArrangeTabOrder(std::initializer_list<QWidget*> upper);

private:
    void BuildAlertGroup(QVBoxLayout* layout);
    QLineEdit* NewEdit(const char* id);
    QCheckBox* NewBox(const char* id, const QString& text);
    QPushButton* NewButton(const char* id, const QString& text);

    QVBoxLayout* m_upperArea;
    QString m_retryLabelText;
    std::uint32_t m_retryMin = 2;
    std::uint32_t m_retryMax = 9;
    QLineEdit* m_retryEdit;
    QLineEdit* m_intervalEdit;
    QCheckBox* m_failureMailBox;
    QCheckBox* m_recoveryMailBox;
    QCheckBox* m_warningMailBox;
    QCheckBox* m_otherRecipientsBox;
    QLineEdit* m_otherAccountEdit;
    QPushButton* m_destinationButton;
    QCheckBox* m_alarmBox;
    QCheckBox* m_otherAlarmCheck;
    QLineEdit* m_otherAlarmEdit;
    QPushButton* m_alarmBrowse;
    QCheckBox* m_programBox;
    QCheckBox* m_otherProgramCheck;
    QLineEdit* m_otherProgramEdit;
    QPushButton* m_programBrowse;
    QCheckBox* m_enableBox;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    platform::FilePicker m_picker;
    QWidget* m_firstControl = nullptr;  // where the focus starts
    bool m_initialised = false;
};
