#pragma once

// The FTP task's property dialog: URL and retries above the common block, and the login and
// transfer options behind a button. Server and port follow the URL.

#include "modulekit/gui/TaskDialogBase.h"

#include <cstdint>
#include <string>

class CFtpTaskRecord;
struct ModuleGuiRequest;

class CFtpTaskDialog : public CTaskDialogBase {
    Q_OBJECT
public:
    explicit CFtpTaskDialog(QWidget* parent = nullptr);
    ~CFtpTaskDialog() override;

    bool m_urlValid = true;
    std::string m_server;
    std::uint32_t m_port = 80;
    bool m_usePassive = false;
    bool m_putTest = false;
    bool m_delTest = false;
    std::string m_userId = "anonymous";
    std::string m_password = "Duvodo@";
    std::string m_url = "ftp://";

    // Splits url; on success (an ftp URL naming a file) sets m_server and m_port.
    bool ParseUrlToServer(const std::string& url);

public slots:
    void OnSendOptions();

protected:
    void OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    // OK needs an ftp URL that names a file.
    bool TargetTestHolds() const override { return m_urlValid; }

private:
    // Each keystroke checks the URL alone; nothing else is read or reported.
    void OnUrlChanged();
    // Leaving the field shows the URL without its blanks.
    void OnUrlEditingFinished();

    QLineEdit* m_urlEdit;
    QPushButton* m_optionsButton;
};

// Copies EnableTask to Password (the loaded URL excepted) from the record into the dialog, and
// back.
void CopyRecordToDialog(const CFtpTaskRecord& record, CFtpTaskDialog& dialog);
void CopyDialogToRecord(const CFtpTaskDialog& dialog, CFtpTaskRecord& record);

// Shows the dialog for the request's task: a new task starts from the dialog's defaults, an
// existing one from record; OK copies the values into record. Returns kGuiAccepted or
// kGuiCancelled. Needs a running QApplication.
int RunFtpTaskDialog(const ModuleGuiRequest& request, CFtpTaskRecord& record);
