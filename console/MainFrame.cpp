/*
 * Builds the console's main window around CKVView and CScheduler, creating each command as a
 * QAction keyed by id in m_actions and laying the actions out in the menu bar, the toolbar and the
 * tray menu. UpdateCommandStates recomputes the enabled, checked and alarm states from the
 * checking flag and the view. It runs after view and scheduler signals and before each main menu
 * opens. Three single-shot timers drive the tray icon animation, the purge of old .kvl log files
 * and the one-time first-boot settings sheet. Window placement and several options are read from
 * and written to registry values.
 */
#include "console/MainFrame.h"

// Implementation notes
// - Each periodic timer is single-shot and its handler starts it again on exit, so ticks never
//   overlap and the period drifts by the handler's run time.
// - QSystemTrayIcon::setContextMenu would open the menu whenever the icon is right-clicked; the
//   tray menu must open only while the window is hidden, so activation is handled here.
// - Where the desktop has no tray, hiding would lose the window: it is minimised instead.
// - The placement is stored when the window closes for good (the close hides it, so the
//   destructor alone would always see a hidden window), or at destruction if it never closed.

#include "common/app_directory.h"
#include "common/registry_access.h"
#include "console/AlarmTimer.h"
#include "console/KVApp.h"
#include "console/KVView.h"
#include "console/LogSettingsDialog.h"
#include "console/LogViewDialog.h"
#include "console/PropSheet.h"
#include "console/Scheduler.h"
#include "console/command_ids.h"
#include "console/core/first_boot.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"
#include "platform/text.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The tray timer ticks about once a second; the purge timer first fires one second after start and
// then every 600000 ms, which is ten minutes.
constexpr int kTrayPeriodMs = 1000;
constexpr int kPurgeFirstMs = 1000;
constexpr int kPurgePeriodMs = 600000;
constexpr int kFirstBootDelayMs = 1000;
// A byte limit on the tooltip after UTF-8 encoding, so each multibyte character uses several of
// the 63.
constexpr std::size_t kTrayTipMaxBytes = 63;
constexpr int kToolbarImageSize = 16;
constexpr int kToolbarImageCount = 12;
// Strip positions of the alarm button's two images; UpdateCommandStates switches between them.
constexpr int kAlarmOnImage = 9;
constexpr int kAlarmOffImage = 10;
// Ages beyond this many days cannot occur; the cap keeps the arithmetic in range.
constexpr std::uint32_t kMaxLogSpanDays = 100000;

constexpr int kDefaultLeft = 0;
constexpr int kDefaultTop = 0;
constexpr int kDefaultWidth = 760;
constexpr int kDefaultHeight = 450;

// Shown in the status pane whenever the status text is empty.
const QString kIdleText = QStringLiteral("ﾚﾃﾞｨ");
const QString kCloseWhileCheckingText = QStringLiteral(
    "実行中です。チェックを停止してからアプリケーションを終了して下さい。\n"
    "画面を非表示にする場合は[OK]ボタンを押して下さい。");
const QString kAlarmOffText = QStringLiteral("ｱﾗｰﾑをOFF(&A)");
const QString kAlarmOnText = QStringLiteral("ｱﾗｰﾑをON(&A)");

// A command: its menu text, its status-bar prompt and its tooltip.
struct Command {
    int id;
    const char* text;
    const char* prompt;
    const char* tooltip;
};

// Each entry becomes one QAction in CreateMenus, named by its id; UpdateCommandStates replaces the
// alarm menu entry's text according to the switch.
const Command kCommands[] = {
    {kCmdNewTask, "新しいタスク(&N)...", "新しいタスクを作成します。", "新しいタスク"},
    {kCmdStartChecking, "チェックの開始(&C)", "チェックの開始", "開始"},
    {kCmdStopChecking, "チェックの停止(&O)", "チェックの停止", "停止"},
    {kCmdExit, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", "ｱﾌﾟﾘｹｰｼｮﾝを終了します。", "終了"},
    {kCmdEditTask, "タスクの編集(&E)...", "選択されているタスクを編集します。", "タスクの編集"},
    {kCmdDeleteTask, "タスクの削除(&D)", "選択されているタスクを削除します。", "タスクの削除"},
    {kCmdViewToolbar, "ﾂｰﾙ ﾊﾞｰ(&T)", "ﾂｰﾙ ﾊﾞｰの表示/非表示", "ﾂｰﾙ ﾊﾞｰの表示/非表示"},
    {kCmdViewStatusBar, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示", "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示"},
    {kCmdViewLargeIcons, "大きいアイコン(&G)", "オブジェクトを大きいアイコンで表示します。",
     "大きいアイコンで表示"},
    {kCmdViewSmallIcons, "小さいアイコン(&M)", "オブジェクトを小さいアイコンで表示します。",
     "小さいアイコンで表示"},
    {kCmdViewList, "一覧(&L)", "オブジェクトを一覧表示します。", "一覧表示"},
    {kCmdViewDetails, "詳細(&D)", "オブジェクトの詳細を表示します。", "詳細表示"},
    {kCmdHideWindow, "画面の非表示(&H)", "画面を非表示にします", "画面の非表示"},
    {kCmdLogViewer, "ログの表示(&V)...", "ログの表示", "ログの表示"},
    {kCmdSettings, "基本設定(&O)...", "基本設定", "基本設定"},
    {kCmdLogSettings, "ログ設定(&S)...", "ログの設定", "ログ設定"},
    {kCmdAlarmMenu, "ｱﾗｰﾑをOFF(&A)", "アラームのON/OFF", "アラームのON/OFF"},
    {kCmdAlarmButton, "アラームのON/OFF", "アラームのON/OFF", "アラームのON/OFF"},
    {kCmdAbout, "Korvane のﾊﾞｰｼﾞｮﾝ情報(&A)...", "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝ、著作権を表示します。",
     "ﾊﾞｰｼﾞｮﾝ情報"},
    {kCmdShowWindow, "画面の表示(&D)", "画面を表示します", "画面の表示"},
    {kCmdTaskLog, "タスクのログを表示(&L)...", "タスクのログを表示", "タスクのログを表示"},
    {kCmdRunNow, "タスクを今すぐ実行(&E)", "このタスクを今すぐ実行", "タスクを今すぐ実行"},
};

// In both the menu layouts and the toolbar table a 0 id means a separator, so no command id may be
// 0.
constexpr int kSeparator = 0;

struct MenuLayout {
    const char* title;
    std::vector<int> items;  // command ids and separators
};

// Only these commands appear in the menu bar; kCmdAlarmButton, kCmdShowWindow, kCmdTaskLog and
// kCmdRunNow live on the toolbar, in the tray menu or on the window instead.
const MenuLayout kMainMenu[] = {
    {"ﾌｧｲﾙ(&F)",
     {kCmdNewTask, kSeparator, kCmdStartChecking, kCmdStopChecking, kSeparator, kCmdExit}},
    {"編集(&E)", {kCmdEditTask, kCmdDeleteTask}},
    {"表示(&V)",
     {kCmdViewToolbar, kCmdViewStatusBar, kSeparator, kCmdViewLargeIcons, kCmdViewSmallIcons,
      kCmdViewList, kCmdViewDetails, kSeparator, kCmdHideWindow, kSeparator, kCmdLogViewer}},
    {"ﾂｰﾙ(&T)", {kCmdSettings, kSeparator, kCmdLogSettings, kSeparator, kCmdAlarmMenu}},
    {"ﾍﾙﾌﾟ(&H)", {kCmdAbout}},
};

// Falls back to the application title when no console state exists; in that case IsChecking below
// reports false.
QString ProgramTitle() {
    if (CConsoleState* state = CConsoleState::current()) {
        return state->programTitle();
    }
    return platform::ApplicationTitle();
}

bool IsChecking() {
    CConsoleState* state = CConsoleState::current();
    return state != nullptr && state->isChecking();
}

// Maps the icon ids that SetTrayIcon receives to image resources; 128 and any other unlisted id
// get the application icon.
QIcon TrayIcon(int iconId) {
    switch (iconId) {
        case 170:
            return QIcon(QStringLiteral(":/kv/tray-1.png"));
        case 168:
            return QIcon(QStringLiteral(":/kv/tray-2.png"));
        case 169:
            return QIcon(QStringLiteral(":/kv/tray-3.png"));
        default:
            return QIcon(QStringLiteral(":/kv/app-16.png"));
    }
}

// Narrows the registry value to int for move and resize.
int ReadDword(const char* name, std::uint32_t defaultValue) {
    return static_cast<int>(ReadRegDword(name, defaultValue));
}

}  // namespace

CMainFrame::CMainFrame() {
    setWindowTitle(ProgramTitle());
    m_view = new CKVView(this);
    setCentralWidget(m_view);
    m_scheduler = new CScheduler(CConsoleState::current(), m_view, m_view);
    // Status text from the scheduler goes to SetStatusText and so to the status pane.
    m_scheduler->SetStatusSink([this](const QString& text) { SetStatusText(text); });

    CreateMenus();
    CreateToolBar();
    m_statusPane = new QLabel(kIdleText, this);
    statusBar()->addWidget(m_statusPane, 1);
    CreateTray();

    m_trayTimer = MakeTimer("1000", &CMainFrame::OnTrayTimer);
    m_trayTimer->start(kTrayPeriodMs);
    m_purgeTimer = MakeTimer("1002", &CMainFrame::OnPurgeTimer);
    m_purgeTimer->start(kPurgeFirstMs);
    if (CConsoleState* state = CConsoleState::current()) {
        // The alarm timer exists only with a console state. It is handed lambdas rather than
        // values, so it reads m_alarmSwitch and m_defaultAlarmFile as they are at the moment it
        // calls them.
        m_alarmTimer = new CAlarmTimer(
            *state, [this] { return m_alarmSwitch; },
            [this] { return m_defaultAlarmFile.toStdString(); }, this);
    }
    m_firstBootTimer = MakeTimer("1003", &CMainFrame::OnFirstBootTimer);
    // An absent FirstBoot value reads as 0. The flag is written before the sheet opens, so later
    // starts skip the sheet even if this one is cancelled.
    if (ReadRegDword("FirstBoot", 0) == 0) {
        WriteRegDword("FirstBoot", kFirstBootSheetShown);
        m_firstBootTimer->start(kFirstBootDelayMs);
    }

    // Without a stored placement, the window opens at 0,0 with a size of 760 by 450.
    move(ReadDword("Left", kDefaultLeft), ReadDword("Top", kDefaultTop));
    resize(ReadDword("Width", kDefaultWidth), ReadDword("Height", kDefaultHeight));

    // Registers itself only when no main frame is set yet; the destructor clears the entry only if
    // it still points here.
    if (CConsoleState* state = CConsoleState::current(); state && !state->mainFrame()) {
        state->SetMainFrame(this);
    }
    connect(m_view, &CKVView::stateChanged, this, &CMainFrame::UpdateCommandStates);
    connect(m_view, &CKVView::taskLogRequested, this, &CMainFrame::ShowLog);
    connect(m_scheduler, &CScheduler::ticked, this, &CMainFrame::UpdateCommandStates);
    // Gives every command its first enabled and checked state.
    UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
    // StorePlacement sets m_placementStored only when it writes. A close that happened while the
    // window was hidden, minimised or maximised therefore leaves the destructor one more try.
    if (!m_placementStored) {
        StorePlacement();
    }
    // Removes the icon from the tray at once rather than waiting for the child objects to be
    // deleted after this body.
    m_trayIcon->hide();
    if (CConsoleState* state = CConsoleState::current(); state && state->mainFrame() == this) {
        state->SetMainFrame(nullptr);
    }
}

QTimer* CMainFrame::MakeTimer(const char* id, void (CMainFrame::*handler)()) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(id));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, handler);
    return timer;
}

void CMainFrame::CreateMenus() {
    for (const Command& command : kCommands) {
        auto* item = new QAction(QString::fromUtf8(command.text), this);
        item->setObjectName(QString::number(command.id));
        item->setStatusTip(QString::fromUtf8(command.prompt));
        item->setToolTip(QString::fromUtf8(command.tooltip));
        item->setIconVisibleInMenu(false);
        // Every id that CreateMenus and UpdateCommandStates pass to action() must be in kCommands,
        // since they use the result without a null check.
        m_actions[command.id] = item;
    }
    // The row menus reach these two through action(); they belong to the window.
    addAction(action(kCmdTaskLog));
    addAction(action(kCmdRunNow));

    for (const MenuLayout& layout : kMainMenu) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(layout.title));
        for (int id : layout.items) {
            if (id == kSeparator) {
                menu->addSeparator();
            } else {
                menu->addAction(action(id));
            }
        }
        // Each main menu refreshes the command states just before it opens, so its items match the
        // current checking state.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    }

    QAction* toolBarItem = action(kCmdViewToolbar);
    QAction* statusBarItem = action(kCmdViewStatusBar);
    QAction* alarmButton = action(kCmdAlarmButton);
    QAction* large = action(kCmdViewLargeIcons);
    QAction* small = action(kCmdViewSmallIcons);
    QAction* list = action(kCmdViewList);
    QAction* details = action(kCmdViewDetails);
    QAction* newTask = action(kCmdNewTask);
    QAction* edit = action(kCmdEditTask);
    QAction* remove = action(kCmdDeleteTask);
    QAction* runNow = action(kCmdRunNow);
    QAction* taskLog = action(kCmdTaskLog);
    QAction* start = action(kCmdStartChecking);
    QAction* stop = action(kCmdStopChecking);
    QAction* exit = action(kCmdExit);
    QAction* hide = action(kCmdHideWindow);
    QAction* show = action(kCmdShowWindow);
    QAction* logViewer = action(kCmdLogViewer);
    QAction* settings = action(kCmdSettings);
    QAction* logSettings = action(kCmdLogSettings);
    QAction* alarmMenu = action(kCmdAlarmMenu);
    QAction* about = action(kCmdAbout);

    toolBarItem->setCheckable(true);
    statusBarItem->setCheckable(true);
    // The four view style actions are mutually exclusive; each passes its own id, read back from
    // its object name, to CKVView::OnViewStyle.
    m_styleGroup = new QActionGroup(this);
    m_styleGroup->setExclusive(true);
    for (QAction* style : {large, small, list, details}) {
        style->setCheckable(true);
        m_styleGroup->addAction(style);
        const int id = style->objectName().toInt();
        connect(style, &QAction::triggered, this, [this, id] {
            m_view->OnViewStyle(id);
            UpdateCommandStates();
        });
    }
    alarmButton->setCheckable(true);

    connect(newTask, &QAction::triggered, m_view, &CKVView::OnNewTask);
    connect(edit, &QAction::triggered, m_view, &CKVView::OnEditTask);
    connect(remove, &QAction::triggered, m_view, &CKVView::OnDeleteTask);
    connect(runNow, &QAction::triggered, m_view, &CKVView::OnRunNow);
    connect(taskLog, &QAction::triggered, m_view, &CKVView::OnTaskLog);
    connect(start, &QAction::triggered, m_scheduler, &CScheduler::OnStartChecking);
    connect(stop, &QAction::triggered, m_scheduler, &CScheduler::OnStopChecking);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    // The toolbar and status bar toggles act directly on visibility; UpdateCommandStates reads
    // that visibility back into the check marks.
    connect(toolBarItem, &QAction::triggered, this, [this](bool on) { m_toolBar->setVisible(on); });
    connect(statusBarItem, &QAction::triggered, this,
            [this](bool on) { statusBar()->setVisible(on); });
    connect(hide, &QAction::triggered, this, &CMainFrame::OnHideWindow);
    connect(show, &QAction::triggered, this, &CMainFrame::ShowFromTray);
    connect(logViewer, &QAction::triggered, this, &CMainFrame::OnLogViewer);
    connect(settings, &QAction::triggered, this, &CMainFrame::OnSettings);
    connect(logSettings, &QAction::triggered, this, &CMainFrame::OnLogSettings);
    // The menu item and the toolbar button flip the same m_alarmSwitch.
    connect(alarmMenu, &QAction::triggered, this, &CMainFrame::OnAlarmSwitch);
    connect(alarmButton, &QAction::triggered, this, &CMainFrame::OnAlarmSwitch);
    // The About command does nothing when no CKVApp instance exists.
    connect(about, &QAction::triggered, this, [] {
        if (CKVApp* app = CKVApp::instance()) {
            app->OnAppAbout();
        }
    });
}

void CMainFrame::CreateToolBar() {
    m_toolBar = new QToolBar(QStringLiteral("ToolBar"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
    m_toolBar->setMovable(true);
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    // Toolbar order with strip image indexes; entries with id 0 become separators, and their -1
    // image is never used.
    const struct {
        int commandId;
        int image;
    } kButtons[] = {
        {kCmdNewTask, 0},
        {0, -1},
        {kCmdEditTask, 1},
        {kCmdDeleteTask, 2},
        {0, -1},
        {kCmdViewLargeIcons, 3},
        {kCmdViewSmallIcons, 4},
        {kCmdViewList, 5},
        {kCmdViewDetails, 6},
        {0, -1},
        {kCmdStartChecking, 7},
        {kCmdStopChecking, 8},
        {0, -1},
        {kCmdAlarmButton, kAlarmOnImage},
        {0, -1},
        {kCmdAbout, 11},
    };
    for (const auto& button : kButtons) {
        if (button.commandId == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        // at() throws std::out_of_range for an id missing from m_actions, unlike action().
        QAction* item = m_actions.at(button.commandId);
        SetToolbarImage(item, button.image);
        m_toolBar->addAction(item);
    }
}

void CMainFrame::SetToolbarImage(QAction* item, int image) {
    // Loaded once and shared by every call; when the image has no alpha channel, the grey
    // 192,192,192 pixels are masked out as transparent.
    static const QPixmap strip = [] {
        QPixmap pixmap(QStringLiteral(":/kv/toolbar.png"));
        if (!pixmap.isNull() && !pixmap.hasAlphaChannel()) {
            pixmap.setMask(pixmap.createMaskFromColor(QColor(192, 192, 192)));
        }
        return pixmap;
    }();
    // The index is recorded even when no icon can be cut, so toolbarImage reports what was asked
    // for.
    m_toolbarImages[item->objectName().toInt()] = image;
    if (strip.isNull() || image < 0 || image >= kToolbarImageCount) {
        item->setIcon(QIcon());
        return;
    }
    // Image n is the 16 by 16 square at x = n * 16; image 9, the alarm-on picture, starts at x
    // 144.
    item->setIcon(
        QIcon(strip.copy(image * kToolbarImageSize, 0, kToolbarImageSize, kToolbarImageSize)));
}

// Returns -1 for a command that never got a toolbar image.
int CMainFrame::toolbarImage(int commandId) const {
    const auto found = m_toolbarImages.find(commandId);
    return found == m_toolbarImages.end() ? -1 : found->second;
}

void CMainFrame::CreateTray() {
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayMenu = new QMenu(this);
    QAction* show = m_actions.at(kCmdShowWindow);
    QFont bold = show->font();
    bold.setBold(true);
    show->setFont(bold);
    m_trayMenu->addAction(show);
    m_trayMenu->setDefaultAction(show);
    // This is an action separate from the View menu's log viewer command, with its own text but
    // the same object name and handler.
    m_trayLogAction = new QAction(QStringLiteral("ログの表示(&L)..."), this);
    m_trayLogAction->setObjectName(QString::number(kCmdLogViewer));
    m_trayLogAction->setStatusTip(QStringLiteral("ログの表示"));
    connect(m_trayLogAction, &QAction::triggered, this, &CMainFrame::OnLogViewer);
    m_trayMenu->addAction(m_trayLogAction);

    // Icon id 128 with the bare title is the stopped look that OnTrayTimer also returns to.
    SetTrayIcon(128, ProgramTitle());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &CMainFrame::OnTrayActivated);
    // Without a tray the icon stays hidden, and OnHideWindow minimises the window instead of
    // hiding it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon->show();
    }
}

void CMainFrame::SetTrayIcon(int iconId, const QString& tip) {
    m_trayIconId = iconId;
    m_trayIcon->setIcon(TrayIcon(iconId));
    m_trayIcon->setToolTip(
        QString::fromStdString(platform::TruncateUtf8(tip.toStdString(), kTrayTipMaxBytes)));
}

QAction* CMainFrame::action(int commandId) const {
    const auto found = m_actions.find(commandId);
    return found == m_actions.end() ? nullptr : found->second;
}

void CMainFrame::SetStatusText(const QString& text) {
    m_statusText = text;
    // m_statusText keeps the text as given, while statusText() returns what the pane shows, so it
    // yields the idle text when the given text was empty.
    m_statusPane->setText(text.isEmpty() ? kIdleText : text);
}

QString CMainFrame::statusText() const { return m_statusPane->text(); }

void CMainFrame::LoadDefaultAlarmFile() {
    m_defaultAlarmFile =
        QString::fromStdString(ReadRegString("DefaultAlarmFile", "alarm/alarm.wav"));
}

void CMainFrame::UpdateCommandStates() {
    // While checking, new, edit, delete, settings and start are off, and stop and hide are on; Run
    // Now depends only on the view.
    const bool checking = IsChecking();
    action(kCmdNewTask)->setEnabled(!checking && m_view->CanNewTask());
    action(kCmdEditTask)->setEnabled(!checking && m_view->CanEditTask());
    action(kCmdDeleteTask)->setEnabled(!checking && m_view->CanEditTask());
    action(kCmdSettings)->setEnabled(!checking);
    action(kCmdStartChecking)->setEnabled(!checking && m_view->CanStartChecking());
    action(kCmdStopChecking)->setEnabled(checking);
    action(kCmdHideWindow)->setEnabled(checking);
    action(kCmdRunNow)->setEnabled(m_view->CanRunNow());

    // Style n checks command kCmdViewLargeIcons + n, so the style command ids must follow
    // kCmdViewLargeIcons in the order of the view's style numbers.
    const int styleCommand = kCmdViewLargeIcons + m_view->viewStyle();
    for (int id : {kCmdViewLargeIcons, kCmdViewDetails, kCmdViewSmallIcons, kCmdViewList}) {
        action(id)->setChecked(id == styleCommand);
    }
    action(kCmdViewToolbar)->setChecked(!m_toolBar->isHidden());
    action(kCmdViewStatusBar)->setChecked(!statusBar()->isHidden());

    action(kCmdAlarmMenu)->setText(m_alarmSwitch ? kAlarmOffText : kAlarmOnText);
    QAction* alarmButton = action(kCmdAlarmButton);
    alarmButton->setChecked(m_alarmSwitch);
    // The icon is cut again only when the recorded image differs from the one the switch needs.
    if (toolbarImage(kCmdAlarmButton) != (m_alarmSwitch ? kAlarmOnImage : kAlarmOffImage)) {
        SetToolbarImage(alarmButton, m_alarmSwitch ? kAlarmOnImage : kAlarmOffImage);
    }
}

void CMainFrame::ShowFromTray() {
    // A window unmapped behind our back (by the desktop or a tool) still counts as shown here,
    // so show() alone would not bring it back.
    if (isVisible() && windowHandle() != nullptr && !windowHandle()->isExposed()) {
        hide();
    }
    // Clears only the minimised bit, keeps any maximised or full-screen flag, and adds the active
    // flag.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void CMainFrame::OnHideWindow() {
    // The window is hidden only when a tray exists, because the tray is where it can be shown
    // again.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void CMainFrame::OnAlarmSwitch() {
    m_alarmSwitch = !m_alarmSwitch;
    UpdateCommandStates();
}

void CMainFrame::OnSettings() {
    // Settings cannot open while checking. The menu item is disabled then as well, but the
    // first-boot timer calls this handler directly.
    if (IsChecking()) {
        return;
    }
    CPropSheet sheet;
    // The sheet is modal and is destroyed when this function returns.
    sheet.exec();
    // The alarm page may have chosen another default sound.
    LoadDefaultAlarmFile();
}

void CMainFrame::OnLogSettings() {
    CLogSettingsDialog dialog(this);
    // Calling OnPurgeTimer here also restarts its ten-minute period from now.
    if (dialog.exec() == QDialog::Accepted) {
        // Deletion switched on or a shorter span counts now, not in ten minutes.
        OnPurgeTimer();
    }
}

void CMainFrame::OnLogViewer() {
    ShowLog(QString());
}

void CMainFrame::ShowLog(const QString& taskName) {
    // The viewer lives on this stack frame and runs modally, so it is gone once exec returns.
    CLogViewDialog viewer(this);
    viewer.SetTaskFilter(taskName.toStdString());
    // The viewer's own Tools menu reaches the main window's log settings.
    viewer.SetLogSettingsCommand([this] { OnLogSettings(); });
    viewer.exec();
}

void CMainFrame::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Context:
            if (isHidden()) {
                m_trayMenu->popup(QCursor::pos());
            } else {
                // With the window shown, a right-click on the tray icon only brings the window to
                // the front.
                raise();
                activateWindow();
            }
            break;
        case QSystemTrayIcon::DoubleClick:
            ShowFromTray();
            break;
        // Other reasons, such as a single click, do nothing.
        default:
            break;
    }
}

void CMainFrame::OnTrayTimer() {
    m_trayTimer->stop();
    const QString title = ProgramTitle();
    CConsoleState* state = CConsoleState::current();
    if (state != nullptr && state->isChecking()) {
        char line[64];
        // The space flag and width 3 print 5 tasks as "  5"; the 64-byte buffer bounds the line.
        std::snprintf(line, sizeof line, "\n状態 - 実行中\n有効 - % 3ld件",
                      static_cast<long>(state->taskList().m_names.size()));
        // Counters 4, 3, 2 and 1 pick icons 170, 168, 169 and 128, then the counter wraps to 4. A
        // counter of 0 left by the stopped state shows 170 and jumps to 4, so ticks run 170, 170,
        // 168, 169, 128, 170 and onward.
        int iconId = 170;
        if (m_trayCounter == 1) {
            iconId = 128;
        } else if (m_trayCounter == 2) {
            iconId = 169;
        } else if (m_trayCounter == 3) {
            iconId = 168;
        }
        if (--m_trayCounter < 1) {
            m_trayCounter = 4;
        }
        SetTrayIcon(iconId, title + QString::fromUtf8(line));
    } else if (m_trayCounter != 0) {
        SetTrayIcon(128, title + QStringLiteral("\n状態 - 停止"));
        m_trayCounter = 0;
    }
    m_trayTimer->start(kTrayPeriodMs);
}

void CMainFrame::OnPurgeTimer() {
    m_purgeTimer->stop();
    // Purging is off unless DeleteLog is nonzero. The span defaults to 120 days, so files last
    // written 2880 hours ago or more are removed.
    if (ReadRegDword("DeleteLog", 0) != 0) {
        namespace fs = std::filesystem;
        using std::chrono::hours;
        const fs::path folder = GetAppDirectory() + "log";
        const std::uint32_t span = std::min(ReadRegDword("DeleteLogSpan", 120), kMaxLogSpanDays);
        const auto now = fs::file_time_type::clock::now();
        std::vector<fs::path> old;
        std::error_code error;
        // An error opening or advancing the directory ends the scan, so a missing log folder
        // removes nothing.
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path& path = it->path();
            if (path.extension() != ".kvl" || !it->is_regular_file(error)) {
                continue;
            }
            const auto written = it->last_write_time(error);
            // A span of 0 makes every file whose write time is not in the future count as old.
            if (!error && now - written >= hours(24) * span) {
                old.push_back(path);
            }
            // Cleared so that a failed time read on one file does not stop the scan of the rest.
            error.clear();
        }
        // Paths are collected first so the directory is not changed during the iteration; failed
        // removals are ignored.
        for (const fs::path& path : old) {
            fs::remove(path, error);
        }
    }
    // Restarted even when purging is off, so turning it on is picked up within ten minutes.
    m_purgeTimer->start(kPurgePeriodMs);
}

void CMainFrame::OnFirstBootTimer() {
    m_firstBootTimer->stop();
    // The sheet opens only once, one second after the first start, because this timer is started
    // only in the constructor.
    OnSettings();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // While checking, the close is refused. OK on the question hides the window, or minimises it
    // when there is no tray, and Cancel leaves it as it is.
    if (IsChecking()) {
        event->ignore();
        const platform::MessageAnswer answer = platform::ShowMessageBox(
            this, kCloseWhileCheckingText, ProgramTitle(), platform::MessageIcon::Question,
            platform::MessageButtons::OkCancel, 1);
        if (answer == platform::MessageAnswer::Ok) {
            OnHideWindow();
        }
        return;
    }
    // The placement is written before the close is accepted, and closed tells listeners that the
    // window closed for good.
    StorePlacement();
    event->accept();
    emit closed();
}

void CMainFrame::StorePlacement() {
    // Only a normal, visible window's geometry is written, so a minimised or maximised state never
    // replaces the stored size.
    if (isHidden() || isMinimized() || isMaximized()) {
        return;
    }
    m_placementStored = true;
    const QPoint origin = pos();
    // Negative coordinates, as on a monitor to the left of or above the primary one, are stored as
    // 0 because the written values are unsigned.
    WriteRegDword("Left", static_cast<std::uint32_t>(std::max(origin.x(), 0)));
    WriteRegDword("Top", static_cast<std::uint32_t>(std::max(origin.y(), 0)));
    WriteRegDword("Width", static_cast<std::uint32_t>(std::max(width(), 0)));
    WriteRegDword("Height", static_cast<std::uint32_t>(std::max(height(), 0)));
}
