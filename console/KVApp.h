#pragma once

// The console's application object: one console per user session, the installed categories,
// the checking state with the stop object, the sounding alarms and the running task list.

#include <QApplication>
#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/core/CategoryTable.h"
#include "console/core/TaskList.h"

class CMainFrame;
class QLocalServer;
namespace platform {
class NamedLock;
}

class CKVApp : public QApplication {
    Q_OBJECT

public:
    CKVApp(int& argc, char** argv);
    ~CKVApp() override;

    // The one application object.
    static CKVApp* instance();

    // Start-up: false ends the process (another console runs and was raised, or no category is
    // installed and the user was told).
    bool InitInstance();
    // Clean-up; returns the exit code.
    int ExitInstance();

    // true: checking starts (after the enabled tasks were loaded); false: it stops.
    void StartStopChecking(bool start);

    // Alarm lists, safe between worker threads and the user-interface thread.
    void ClearAlarms();
    // Registers a sounding alarm (empty soundFile: the default alarm); returns how many sound.
    int AddAlarm(const std::string& taskName, const std::string& soundFile);
    void RemoveAlarm(const std::string& taskName);
    // The alarm at index and the count, read together; false when index is out of range.
    bool AlarmAt(int index, std::string* taskName, std::string* soundFile, int* count) const;
    int AlarmCount() const;
    bool IsAlarmSounding() const;

    const QString& programTitle() const { return m_programTitle; }
    bool isChecking() const { return m_checking; }
    const CCategoryTable& categories() const { return m_categories; }
    CTaskList& taskList() { return m_taskList; }
    CMainFrame* mainFrame() const { return m_mainFrame.get(); }

public slots:
    // 57664: the About box with the installed modules' versions.
    void OnAppAbout();

private:
    QString m_programTitle;
    std::unique_ptr<platform::NamedLock> m_instanceLock;
    std::unique_ptr<platform::NamedLock> m_stopLock;
    std::unique_ptr<QLocalServer> m_raiseServer;
    CCategoryTable m_categories;
    bool m_checking = false;
    mutable std::mutex m_alarmMutex;
    bool m_alarmSounding = false;
    std::vector<std::string> m_alarmTaskNames;
    std::vector<std::string> m_alarmSoundFiles;
    CTaskList m_taskList;
    std::unique_ptr<CMainFrame> m_mainFrame;
};
