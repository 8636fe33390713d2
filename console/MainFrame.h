#pragma once

// The console's main window around the task list: menus, toolbar, status bar, the tray icon and
// the frame's timers (tray animation 1000, alarm loop 1001, log purge 1002, first start 1003).

#include <QMainWindow>
#include <QString>

#include <map>

class CKVView;
class QAction;
class QSystemTrayIcon;
class QTimer;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    CKVView* view() const { return m_view; }
    // The action of a command id (command_ids.h), or nullptr.
    QAction* action(int commandId) const;
    // Text in the status bar's one pane; empty shows "ﾚﾃﾞｨ".
    void SetStatusText(const QString& text);
    // Default alarm file := DefaultAlarmFile, default "alarm/alarm.wav".
    void LoadDefaultAlarmFile();
    const QString& defaultAlarmFile() const { return m_defaultAlarmFile; }
    bool alarmSwitch() const { return m_alarmSwitch; }
    // Recomputes every command's enabled and checked state (the update handlers).
    void UpdateCommandStates();
    // Shows, restores and raises the window (32801); also used when a second console starts.
    void ShowFromTray();

private:
    CKVView* m_view = nullptr;
    std::map<int, QAction*> m_actions;
    QString m_defaultAlarmFile;
    bool m_alarmSwitch = true;
    QSystemTrayIcon* m_trayIcon = nullptr;
};
