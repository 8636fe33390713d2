#pragma once

// Which results the operation log keeps, and whether and when old daily logs are deleted.

#include "console/core/log_settings.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLineEdit;

class CLogSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CLogSettingsDialog(QWidget* parent = nullptr);

    // Moves the members to the controls or back; reading validates the day count while deletion
    // is ticked and returns false (message shown, edit focused) when it is not 1 to 360.
    bool UpdateData(bool reading);

    void setVisible(bool visible) override;

public slots:
    void OnDeleteLogClicked();
    void OnAllResultsClicked();
    void OnResultClicked();
    void accept() override;

private:
    void OnInitDialog();
    void UpdateEnabledStates();

    bool m_deleteLog = false;
    std::int32_t m_days = kDefaultLogSpanDays;
    bool m_all = false;
    bool m_failure = false;
    bool m_other = false;
    bool m_success = false;
    bool m_warning = false;

    QCheckBox* m_deleteBox;
    QLineEdit* m_daysEdit;
    QCheckBox* m_allBox;
    QCheckBox* m_failureBox;
    QCheckBox* m_otherBox;
    QCheckBox* m_successBox;
    QCheckBox* m_warningBox;
    bool m_initialised = false;
};
