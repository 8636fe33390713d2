#pragma once

// The HTTP task's property dialog: URL, time-out and retries above the common block, and the
// send options behind a button. Server and port follow the URL.

#include "modulekit/gui/TaskDialogBase.h"

#include <cstdint>
#include <string>

class CHttpTaskRecord;
struct ModuleGuiRequest;

class CHttpTaskDialog : public CTaskDialogBase {
    Q_OBJECT
public:
    explicit CHttpTaskDialog(QWidget* parent = nullptr);
    ~CHttpTaskDialog() override;

    bool m_urlValid = true;
    std::string m_server;
    std::uint32_t m_port = 80;
    bool m_usePost = false;
    std::string m_postOption;
    std::string m_userId;
    std::string m_password;
    std::string m_url = "http://";
    std::uint32_t m_timeOut = 30;

    // Splits url; on success sets m_server and m_port. A URL without a host fails.
    bool ParseUrlToServer(const std::string& url);

public slots:
    void OnSendOptions();

protected:
    void OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    // OK needs a URL that splits as http or https with a host.
    bool TargetTestHolds() const override { return m_urlValid; }

private:
    // Each keystroke checks the URL alone; nothing else is read or reported.
    void OnUrlChanged();
    // Leaving the field shows the URL without its blanks.
    void OnUrlEditingFinished();

    QLineEdit* m_urlEdit;
    QLineEdit* m_timeOutEdit;
    QPushButton* m_optionsButton;
};

// Copies EnableTask to Password (the loaded URL excepted) from the record into the dialog, and
// back.
void CopyRecordToDialog(const CHttpTaskRecord& record, CHttpTaskDialog& dialog);
void CopyDialogToRecord(const CHttpTaskDialog& dialog, CHttpTaskRecord& record);

// Shows the dialog for the request's task: a new task starts from the dialog's defaults, an
// existing one from record; OK copies the values into record. Returns kGuiAccepted or
// kGuiCancelled. Needs a running QApplication.
int RunHttpTaskDialog(const ModuleGuiRequest& request, CHttpTaskRecord& record);
