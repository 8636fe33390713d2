#pragma once

// The console's main window around the task list: menus, toolbar, status bar, the tray icon and
// the frame's timers (tray animation 1000, alarm loop 1001, log purge 1002, first start 1003).

#include <QMainWindow>
#include <QString>
#include <QSystemTrayIcon>

#include <map>

class CKVView;
class CAlarmTimer;
class CScheduler;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    CKVView* view() const { return m_view; }
    // The scheduler behind the start and stop commands and the view's tick.
    CScheduler* scheduler() const { return m_scheduler; }
    // The alarm loop (timer 1001); nullptr without a console state.
    CAlarmTimer* alarmTimer() const { return m_alarmTimer; }
    // The action of a command id (command_ids.h), or nullptr.
    QAction* action(int commandId) const;
    // Text in the status bar's one pane; empty shows "ﾚﾃﾞｨ".
    void SetStatusText(const QString& text);
    // What the status bar's pane shows now.
    QString statusText() const;
    // Default alarm file := DefaultAlarmFile, default "alarm/alarm.wav".
    void LoadDefaultAlarmFile();
    const QString& defaultAlarmFile() const { return m_defaultAlarmFile; }
    bool alarmSwitch() const { return m_alarmSwitch; }
    // Recomputes every command's enabled and checked state (the update handlers).
    void UpdateCommandStates();
    // Shows, restores and raises the window (32801); also used when a second console starts.
    void ShowFromTray();

    QToolBar* toolBar() const { return m_toolBar; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    // The tray menu; it opens only while the window is hidden.
    QMenu* trayMenu() const { return m_trayMenu; }
    // The design's number of the icon the tray shows now: 128 still, 170, 168, 169 animation.
    int trayIconId() const { return m_trayIconId; }
    // The toolbar image (0 to 11) a command's button shows, or -1.
    int toolbarImage(int commandId) const;

public slots:
    // Timer 1000: tray tip and animated icon while checking runs.
    void OnTrayTimer();
    // Timer 1002: deletes old operation logs when log deletion is on.
    void OnPurgeTimer();
    // Timer 1003: the settings sheet at the very first start.
    void OnFirstBootTimer();
    // 32784: the settings sheet, modal; only while checking is off.
    void OnSettings();
    // 32800: the log settings dialog, modal; after OK the purge runs at once.
    void OnLogSettings();
    // 32791: today's operation log in the viewer, modal.
    void OnLogViewer();
    // The viewer limited to one task's lines (32806 of the task list); all lines when empty.
    void ShowLog(const QString& taskName);
    // 32802: hides the window to the tray (minimises it where the desktop has no tray).
    void OnHideWindow();
    // 32810, 32811: flips the alarm switch.
    void OnAlarmSwitch();
    // The tray icon's mouse: the context menu while hidden, the window on a double click.
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);

signals:
    // The window closed for good: the console ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A single-shot timer named by its id whose handler starts it again.
    QTimer* MakeTimer(const char* id, void (CMainFrame::*handler)());
    void CreateMenus();
    void CreateToolBar();
    void CreateTray();
    void SetToolbarImage(QAction* action, int image);
    void SetTrayIcon(int iconId, const QString& tip);
    void StorePlacement();

    CKVView* m_view = nullptr;
    CScheduler* m_scheduler = nullptr;
    CAlarmTimer* m_alarmTimer = nullptr;
    std::map<int, QAction*> m_actions;
    std::map<int, int> m_toolbarImages;
    QString m_defaultAlarmFile;
    bool m_alarmSwitch = true;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_trayLogAction = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_statusPane = nullptr;
    QActionGroup* m_styleGroup = nullptr;
    QTimer* m_trayTimer = nullptr;
    QTimer* m_purgeTimer = nullptr;
    QTimer* m_firstBootTimer = nullptr;
    QString m_statusText;
    int m_trayCounter = 0;
    int m_trayIconId = 128;
    bool m_placementStored = false;
};
