#pragma once

// The console's application object: one console per user session, the installed categories,
// the checking state with the stop object, the sounding alarms and the running task list.

#include "console/core/CategoryTable.h"
#include "console/core/TaskList.h"
#include "console/core/alarm_loop.h"
#include "console/core/alert_decision.h"

#include <QApplication>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMainFrame;
class QLocalServer;
namespace platform {
class NamedLock;
}

// What the console's windows and threads share. The application object is one; the in-process
// tests, whose application object is a plain QApplication, make one of their own.
class CConsoleState : public AlarmRegistry, public AlarmSource {
public:
    CConsoleState();
    ~CConsoleState() override;
    CConsoleState(const CConsoleState&) = delete;
    CConsoleState& operator=(const CConsoleState&) = delete;

    // The shared state of this process (the latest made that still lives), or nullptr.
    static CConsoleState* current();

    // true: checking starts (after the enabled tasks were loaded); false: it stops, which
    // creates the stop object that tells running modules to end their checks.
    void StartStopChecking(bool start);

    // Alarm lists, safe between worker threads and the user-interface thread.
    void ClearAlarms();
    // Registers a sounding alarm (empty soundFile: the default alarm); returns how many sound.
    int AddAlarm(const std::string& taskName, const std::string& soundFile) override;
    // Ends the first alarm of the task; an unknown name changes nothing.
    void RemoveAlarm(const std::string& taskName) override;
    // The alarm at index and the count, read together; false when index is out of range.
    bool AlarmAt(int index, std::string* taskName, std::string* soundFile,
                 int* count) const override;
    int AlarmCount() const;
    bool IsAlarmSounding() const override;

    const QString& programTitle() const { return m_programTitle; }
    bool isChecking() const { return m_checking; }
    CCategoryTable& categories() { return m_categories; }
    const CCategoryTable& categories() const { return m_categories; }
    CTaskList& taskList() { return m_taskList; }
    CMainFrame* mainFrame() const { return m_mainFrame; }
    // The frame told about checking changes; the frame clears it when it goes.
    void SetMainFrame(CMainFrame* frame) { m_mainFrame = frame; }

protected:
    // Closes the stop object (at exit).
    void ReleaseStopObject();

    QString m_programTitle;
    std::unique_ptr<platform::NamedLock> m_stopLock;
    CCategoryTable m_categories;
    bool m_checking = false;
    mutable std::mutex m_alarmMutex;
    bool m_alarmSounding = false;
    std::vector<std::string> m_alarmTaskNames;
    std::vector<std::string> m_alarmSoundFiles;
    CTaskList m_taskList;
    CMainFrame* m_mainFrame = nullptr;

private:
    CConsoleState* m_previous = nullptr;
};

class CKVApp : public QApplication, public CConsoleState {
    Q_OBJECT

public:
    CKVApp(int& argc, char** argv);
    ~CKVApp() override;

    // The one application object; nullptr when the application object is not a CKVApp (the
    // in-process tests: use CConsoleState::current() there).
    static CKVApp* instance();

    // Start-up: false ends the process (another console runs and was raised, or no category is
    // installed and the user was told).
    bool InitInstance();
    // Clean-up; returns the exit code.
    int ExitInstance();

    // The About box's text: each category's module version on a line of its own, in category
    // order, with the empty lines before the first version dropped.
    static QString AboutVersionText(const CCategoryTable& categories);
    // The local socket name through which a second start asks the running console to show.
    static QString RaiseServerName();

public slots:
    // 57664: the About box with the installed modules' versions.
    void OnAppAbout();

private:
    // Asks the console holding the instance object to show its window; false when none answers.
    static bool AskRunningConsoleToShow();
    void StartRaiseServer();

    std::unique_ptr<platform::NamedLock> m_instanceLock;
    std::unique_ptr<QLocalServer> m_raiseServer;
    std::unique_ptr<CMainFrame> m_mainFrameOwned;
};
