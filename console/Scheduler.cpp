// Implementation notes
// - Runs are bounded (task_run.h): a module that hangs is killed when it outlives its task's
//   longest legitimate run, and a stop kills, after one attempt's time, the modules that did not
//   see the stop object; so a stop always ends.
// - While the stop waits for the runs, the window keeps painting but takes no input and fires no
//   timer: each pause reads the window-system events without timers while a filter discards
//   input. Discarded input is not replayed: a click on the frozen window must not act later.
#include "console/Scheduler.h"

#include "common/task_keys.h"
#include "console/KVApp.h"
#include "console/KVView.h"
#include "console/core/TaskList.h"
#include "console/core/TaskRecord.h"
#include "console/core/alert_mail.h"
#include "console/core/task_run.h"
#include "platform/clock.h"
#include "platform/gui/message_box.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <unordered_set>
#include <vector>

namespace {

constexpr int kTickMs = 1000;
constexpr std::uint32_t kStopPollMs = 1;
constexpr std::uint32_t kPaintEveryMs = 10;
// A run's thread needs little stack. With the default of 8 MB the C library keeps only a few
// freed stacks for reuse, and every other one is unmapped, which stops every CPU to flush its
// address cache: at thousands of runs a minute that cost more than the runs' own work.
constexpr uint kWorkerStackBytes = 512 * 1024;
constexpr int kResultColumn = 6;
constexpr int kLastExecColumn = 7;

const QString kRunningText = QStringLiteral("実行中");
const QString kCancellingText = QStringLiteral("取消中");

class InputDiscarder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Timer:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::InputMethod:
                return true;
            case QEvent::Close:
                return event->spontaneous() || QObject::eventFilter(watched, event);
            default:
                return event->isInputEvent() || QObject::eventFilter(watched, event);
        }
    }
};

}  // namespace

struct CScheduler::Worker {
    TaskRunContext context;
    std::unique_ptr<QThread> thread;
};

CScheduler::CScheduler(CConsoleState* state, CKVView* view, QObject* parent)
    : QObject(parent), m_state(state), m_view(view) {
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("100"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CScheduler::OnTick);
    m_timer->start(kTickMs);
}

CScheduler::~CScheduler() {
    m_abort.store(true);
    for (auto& [record, worker] : m_workers) {
        worker->thread->wait();
    }
    // A last try for what a full disk held back; the disk may have room by now.
    m_logBacklog.Flush();
    SendHeldMails();
}

void CScheduler::SetAutomaticTicks(bool on) {
    m_automaticTicks = on;
    if (on) {
        m_timer->start(kTickMs);
    } else {
        m_timer->stop();
    }
}

DateTime CScheduler::Now() const { return m_now ? m_now() : DateTime::Now(); }

void CScheduler::SetStatus(const QString& text) {
    if (m_statusSink) {
        m_statusSink(text);
    }
}

bool CScheduler::StartTask(CTaskRecord& record) {
    if (m_state == nullptr) {
        return false;
    }
    // The section shows "no result" while the module runs.
    record.m_checkResult = kResultNone;
    record.SaveTask();
    return BeginRun(record);
}

bool CScheduler::BeginRun(CTaskRecord& record) {
    auto worker = std::make_unique<Worker>();
    worker->context.categories = &m_state->categories();
    worker->context.alarms = m_state;
    worker->context.hooks = m_hooks;
    worker->context.now = m_now;
    worker->context.boundMs = m_runBoundMs;
    const std::uint32_t grace = m_stopGraceMs != 0 ? m_stopGraceMs : StopGraceMs(record);
    worker->context.killNow = [this, grace] {
        const std::uint32_t since = m_stopSince.load();
        return m_abort.load() || (since != 0 && platform::TickCount() - since >= grace);
    };
    const TaskRunContext* context = &worker->context;
    worker->thread.reset(QThread::create([&record, context] { TaskThreadProc(record, *context); }));
    worker->thread->setStackSize(kWorkerStackBytes);
    record.SetRunState(TaskRunState::Running);
    worker->thread->start();
    if (!worker->thread->isRunning() && !worker->thread->isFinished()) {
        record.SetRunState(TaskRunState::Idle);
        return false;
    }
    m_workers[&record] = std::move(worker);
    return true;
}

void CScheduler::CollectWorker(CTaskRecord* record) {
    const auto found = m_workers.find(record);
    if (found != m_workers.end()) {
        found->second->thread->wait();
        m_workers.erase(found);
    }
}

void CScheduler::RecordEndedRun(CTaskRecord& record, bool saved) {
    CollectWorker(&record);
    if (!saved) {
        record.SaveTask();
    }
    m_logBacklog.Write(record, m_state->categories(), DateTime::Now());
    const int row = m_view->FindRow(QString::fromStdString(record.m_taskName));
    if (row > 0) {
        m_view->SetRow(row, record);
    }
}

void CScheduler::OnTick() {
    if (m_startFlag) {
        // The first tick after a start only clears the flag; the timer keeps running.
        m_startFlag = false;
        if (m_automaticTicks) {
            m_timer->start(kTickMs);
        }
        return;
    }
    m_timer->stop();
    // What a full disk held back goes out as soon as the disk takes it, ahead of this tick's lines.
    if (m_logBacklog.held() > 0) {
        m_logBacklog.Flush();
    }
    SendHeldMails();
    if (m_state != nullptr && m_state->isChecking()) {
        const DateTime now = Now();
        SetStatus(QString::fromStdString(now.Format("%Y/%m/%d %H:%M:%S")) + QStringLiteral(" - ") +
                  kRunningText);
        // Every due task's section shows "no result" before its module starts, and every ended
        // run is saved, all in one write of the file however many tasks it holds: a write costs
        // the whole file, however few sections change.
        std::vector<CTaskRecord*> due;
        std::vector<CTaskRecord*> ended;
        for (const auto& owned : m_state->taskList().m_records) {
            if (owned->RunState() == TaskRunState::Idle && !(now < owned->NextDueTime(now))) {
                owned->m_checkResult = kResultNone;
                due.push_back(owned.get());
            } else if (owned->RunState() == TaskRunState::Finished) {
                ended.push_back(owned.get());
            }
        }
        if (!due.empty() || !ended.empty()) {
            std::vector<CTaskRecord*> saving;
            saving.reserve(due.size() + ended.size());
            saving.insert(saving.end(), due.begin(), due.end());
            saving.insert(saving.end(), ended.begin(), ended.end());
            CTaskRecord::SaveTasks(saving);
        }
        const std::unordered_set<const CTaskRecord*> starting(due.begin(), due.end());
        const std::unordered_set<const CTaskRecord*> saved(ended.begin(), ended.end());
        for (const auto& owned : m_state->taskList().m_records) {
            CTaskRecord& record = *owned;
            if (starting.contains(&record)) {
                BeginRun(record);
            }
            switch (record.RunState()) {
                case TaskRunState::Running: {
                    const int row = m_view->FindRow(QString::fromStdString(record.m_taskName));
                    if (row > 0) {
                        m_view->SetRowImage(row, m_view->runningImage());
                        m_view->SetCellText(row, kResultColumn, kRunningText);
                        m_view->SetCellText(row, kLastExecColumn,
                                            QString::fromStdString(record.LastExecText()));
                    }
                    break;
                }
                case TaskRunState::Finished:
                    if (!saved.contains(&record)) {
                        break;  // ended after the save above: the next tick records it
                    }
                    RecordEndedRun(record, true);
                    // The name is shown as it is, never read as a format.
                    SetStatus(QString::fromStdString(record.m_taskName) +
                              QStringLiteral("  実行時間 - %1 msec").arg(record.ExecTime()));
                    record.m_resultText.clear();
                    record.SetRunState(TaskRunState::Idle);
                    break;
                case TaskRunState::Idle:
                    break;
            }
        }
        emit ticked();
    }
    if (m_automaticTicks) {
        m_timer->start(kTickMs);
    }
}

void CScheduler::OnStartChecking() {
    if (m_state == nullptr || m_state->isChecking()) {
        return;
    }
    if (m_view != nullptr) {
        m_view->setFocus();
    }
    SetStatus(QStringLiteral("開始しています..."));
    if (m_state->taskList().Load(true) <= 0) {
        platform::ShowMessageBox(
            m_view, QStringLiteral("有効になっているタスクが無い為チェックを開始出来ません。"),
            m_state->programTitle(), platform::MessageIcon::Exclamation,
            platform::MessageButtons::Ok);
        return;
    }
    m_stopSince.store(0);
    m_state->StartStopChecking(true);
    m_startFlag = true;
}

void CScheduler::WaitWhileRunning(const CTaskRecord& record) {
    std::uint32_t sincePaint = 0;
    while (record.RunState() == TaskRunState::Running) {
        platform::SleepMs(kStopPollMs);
        sincePaint += kStopPollMs;
        if (sincePaint >= kPaintEveryMs) {
            sincePaint = 0;
            QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers |
                                            QEventLoop::ExcludeSocketNotifiers);
        }
    }
}

void CScheduler::OnStopChecking() {
    if (m_state == nullptr) {
        return;
    }
    const platform::MessageAnswer answer = platform::ShowMessageBox(
        m_view, QStringLiteral("停止しますか？"), m_state->programTitle(),
        platform::MessageIcon::Question, platform::MessageButtons::YesNo, 1);
    if (answer != platform::MessageAnswer::Yes || !m_state->isChecking()) {
        return;
    }
    SetStatus(QStringLiteral("停止しています。しばらくお待ち下さい..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_state->StartStopChecking(false);
    // 0 means "no stop", so a tick count of 0 never starts the grace.
    m_stopSince.store(platform::TickCount());

    for (int row = 1; row < m_view->rowCount(); ++row) {
        if (m_view->CellText(row, kResultColumn) == kRunningText) {
            m_view->SetCellText(row, kResultColumn, kCancellingText);
        }
    }
    InputDiscarder discarder;
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(&discarder);
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers |
                                    QEventLoop::ExcludeSocketNotifiers);
    for (const auto& owned : m_state->taskList().m_records) {
        if (owned->RunState() == TaskRunState::Idle) {
            continue;
        }
        WaitWhileRunning(*owned);
        RecordEndedRun(*owned);
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers |
                                        QEventLoop::ExcludeSocketNotifiers);
    }
    app->removeEventFilter(&discarder);
    m_state->taskList().Clear();
    m_startFlag = false;
    SetStatus(QStringLiteral("停止しました"));
    QApplication::restoreOverrideCursor();
    emit ticked();
}
