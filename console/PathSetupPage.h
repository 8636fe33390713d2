#pragma once

// A settings page holding one file path in the settings store, chosen with a browse button (the
// default alarm sound and the default external program pages). It keeps no backup: nothing is
// written before OK.

#include "console/SettingsPage.h"
#include "platform/gui/file_dialog.h"

#include <string>

class QLineEdit;
class QPushButton;

class CPathSetupPage : public CSettingsPage {
    Q_OBJECT
public:
    struct Setup {
        QString caption;  // the tab
        QString groupTitle;
        const char* editId;
        bool readOnly;          // chosen with the browse button only
        std::string valueName;  // in the settings key
        std::string defaultValue;
        platform::OpenFileRequest request;
    };
    CPathSetupPage(Setup setup, QWidget* parent);

    bool UpdateData(bool reading) override;
    // The picker the browse button opens; tests answer in place of the user.
    void SetPicker(platform::FilePicker picker) { m_picker = std::move(picker); }

    QLineEdit* pathEdit() const { return m_edit; }
    QPushButton* browseButton() const { return m_browse; }

public slots:
    void OnBrowse();

protected:
    void OnInitPage() override;
    void OnPageOk() override;

private:
    Setup m_setup;
    std::string m_path;
    QLineEdit* m_edit;
    QPushButton* m_browse;
    platform::FilePicker m_picker = platform::PickFileToOpen;
};
