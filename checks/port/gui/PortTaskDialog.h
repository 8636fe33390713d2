#pragma once

// The port task's property dialog: server and port above the common block.

#include "modulekit/gui/TaskDialogBase.h"
#include "modulekit/gui/server_text.h"

#include <cstdint>
#include <string>

class CPortTaskRecord;
struct ModuleGuiRequest;

class CPortTaskDialog : public CTaskDialogBase {
    Q_OBJECT
public:
    explicit CPortTaskDialog(QWidget* parent = nullptr);
    ~CPortTaskDialog() override;

    std::string m_server = "localhost";
    std::uint32_t m_port = 80;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
    // A server name with its blanks removed must remain.
    bool TargetTestHolds() const override;

private:
    // The server text loses its blanks when the user leaves the field.
    void OnServerEditingFinished();

    QLineEdit* m_serverEdit;
    QLineEdit* m_portEdit;
};

// Copies the nine edited values (EnableTask, Server, Interval, Port, RetryCount, TroubleAction
// and the three "other" texts) from the record into the dialog, and back.
void CopyRecordToDialog(const CPortTaskRecord& record, CPortTaskDialog& dialog);
void CopyDialogToRecord(const CPortTaskDialog& dialog, CPortTaskRecord& record);

// Shows the dialog for the request's task: a new task starts from the dialog's defaults, an
// existing one from record; OK copies the values into record. Returns kGuiAccepted or
// kGuiCancelled. Needs a running QApplication.
int RunPortTaskDialog(const ModuleGuiRequest& request, CPortTaskRecord& record);
