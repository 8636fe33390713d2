#pragma once

// The ping task's property dialog: server and time-out above the common block, whose retry row
// counts echoes (3 to 99) instead of retries.

#include "modulekit/gui/TaskDialogBase.h"

#include <cstdint>
#include <string>

class CPingTaskRecord;
struct ModuleGuiRequest;

class CPingTaskDialog : public CTaskDialogBase {
    Q_OBJECT
public:
    explicit CPingTaskDialog(QWidget* parent = nullptr);
    ~CPingTaskDialog() override;

    std::string m_server = "localhost";
    std::uint32_t m_timeOut = 1;  // seconds
    // The number of echoes lives in m_retryCount of the common block.

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
    // A server name with its blanks removed must remain.
    bool TargetTestHolds() const override;

private:
    // The server text loses its blanks when the user leaves the field.
    void OnServerEditingFinished();

    QLineEdit* m_serverEdit;
    QLineEdit* m_timeOutEdit;
};

// Copies the edited values (EnableTask, Server, Interval, TimeOut, TroubleAction, the three
// "other" texts, and the number of echoes, which is RetryCount + 1) from the record into the
// dialog, and back.
void CopyRecordToDialog(const CPingTaskRecord& record, CPingTaskDialog& dialog);
void CopyDialogToRecord(const CPingTaskDialog& dialog, CPingTaskRecord& record);

// Shows the dialog for the request's task: a new task starts from the dialog's defaults, an
// existing one from record; OK copies the values into record. Returns kGuiAccepted or
// kGuiCancelled. Needs a running QApplication.
int RunPingTaskDialog(const ModuleGuiRequest& request, CPingTaskRecord& record);
