#pragma once

// The operation log viewer: one day's log as a list with a column per header title and an icon
// per result, optionally only one task's lines; sorting, F5, another day's file, the detail of a
// line, and the exports.

#include "console/core/log_export.h"
#include "platform/gui/file_dialog.h"

#include <QDialog>

#include <functional>
#include <string>

class CLogTableModel;
class QLabel;
class QTableView;

class CLogViewDialog : public QDialog {
    Q_OBJECT
public:
    explicit CLogViewDialog(QWidget* parent = nullptr);
    ~CLogViewDialog() override;

    // Set before the dialog shows: only lines of this task.
    void SetTaskFilter(const std::string& taskName) { m_taskFilter = taskName; }
    // What the Tools menu's log settings command does: the main window's dialog.
    void SetLogSettingsCommand(std::function<void()> command) {
        m_logSettings = std::move(command);
    }
    // Pickers the file commands open; tests answer in place of the user.
    void SetPickers(platform::FilePicker open, platform::FilePicker save);

    // Loads path into the list; false (message shown, list kept) when it cannot be read.
    bool LoadLogFile(const std::string& path);
    const std::string& logPath() const { return m_logPath; }
    const std::string& logTitle() const { return m_logTitle; }
    bool loaded() const { return m_loaded; }
    QTableView* list() const { return m_list; }
    CLogTableModel* model() const { return m_model; }

    void setVisible(bool visible) override;

public slots:
    void OpenLogFile();
    void RefreshLog();
    void SortByColumn(int column);
    void Export(LogExportKind kind);
    void ShowDetail();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void OnInitDialog();
    void CreateMenus();
    void SetLoaded(const std::string& path);
    void SizeColumns();
    void StorePlacement();

    std::string m_taskFilter;
    std::string m_logPath;
    std::string m_logTitle;
    bool m_loaded = false;
    bool m_initialised = false;
    bool m_placementStored = false;
    CLogTableModel* m_model;
    QTableView* m_list;
    QLabel* m_status;
    std::function<void()> m_logSettings;
    platform::FilePicker m_openPicker = platform::PickFileToOpen;
    platform::FilePicker m_savePicker = platform::PickFileToSave;
};
