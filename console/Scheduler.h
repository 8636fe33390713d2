#pragma once

// The console's scheduler: the start and stop commands of checking and the once-a-second tick
// that starts due tasks on worker threads and saves, logs and shows the runs that ended.

#include "console/core/log_backlog.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CConsoleState;
class DateTime;
class CKVView;
class CTaskRecord;
class QTimer;
struct AlertHooks;

class CScheduler : public QObject {
    Q_OBJECT

public:
    // state and view must outlive the scheduler; with no state the commands do nothing. The
    // tick's timer (named "100") starts at once.
    CScheduler(CConsoleState* state, CKVView* view, QObject* parent = nullptr);
    // Kills the modules still running and waits for their workers.
    ~CScheduler() override;

    // Where the status texts go (the frame's status bar).
    void SetStatusSink(std::function<void(const QString&)> sink) { m_statusSink = std::move(sink); }
    // Test seams: the local time the tick and the runs read (must be safe from any thread); a
    // run bound and a stop grace replacing each task's own (0: the task's own); alert hooks
    // replacing the real mail sender and program start (nullptr: the real ones; must outlive
    // the runs); false stops the timer, so only explicit calls of OnTick tick.
    void SetClock(std::function<DateTime()> now) { m_now = std::move(now); }
    void SetRunBoundMs(std::uint32_t ms) { m_runBoundMs = ms; }
    void SetStopGraceMs(std::uint32_t ms) { m_stopGraceMs = ms; }
    void SetAlertHooks(const AlertHooks* hooks) { m_hooks = hooks; }
    void SetAutomaticTicks(bool on);

    // Starts the record's run on a worker thread of its own; false (record left idle) when no
    // thread could be started.
    bool StartTask(CTaskRecord& record);
    // Set by the start command until the next tick.
    bool startFlag() const { return m_startFlag; }
    // Workers not yet collected by a tick or the stop.
    int workerCount() const { return static_cast<int>(m_workers.size()); }

public slots:
    // 32786: loads the enabled tasks and switches checking on; a message when none is enabled.
    void OnStartChecking();
    // 32787: asks, switches checking off, waits for every run (ending, after a grace, modules
    // that do not end by themselves), then saves, logs and shows each and empties the list.
    void OnStopChecking();
    // Timer 100.
    void OnTick();

signals:
    // After every tick that did its work: the frame recomputes its commands.
    void ticked();

private:
    struct Worker;

    DateTime Now() const;
    void SetStatus(const QString& text);
    // Joins the record's worker.
    void CollectWorker(CTaskRecord* record);
    // Saves (unless already saved), logs and shows a run that has ended.
    void RecordEndedRun(CTaskRecord& record, bool saved = false);
    // Starts the worker of a record whose section is already saved with "no result".
    bool BeginRun(CTaskRecord& record);
    // Paints while the record's run goes on; no input, no timers meanwhile.
    void WaitWhileRunning(const CTaskRecord& record);

    CConsoleState* m_state = nullptr;
    CKVView* m_view = nullptr;
    QTimer* m_timer = nullptr;
    bool m_automaticTicks = true;
    bool m_startFlag = false;
    std::function<void(const QString&)> m_statusSink;
    std::function<DateTime()> m_now;
    std::uint32_t m_runBoundMs = 0;
    std::uint32_t m_stopGraceMs = 0;
    const AlertHooks* m_hooks = nullptr;
    // Tick count when the stop began (0: no stop); every worker's cancel hook reads it.
    std::atomic<std::uint32_t> m_stopSince{0};
    std::atomic<bool> m_abort{false};
    std::map<CTaskRecord*, std::unique_ptr<Worker>> m_workers;
    // Log lines a full disk kept out of the log, written again at every tick until they go in.
    LogBacklog m_logBacklog;
};
