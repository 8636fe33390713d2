/*
 * A resizable window listing one operation log file, with menus to open another file, export,
 * refresh and open the log settings, and header clicks to sort. First showing restores the stored
 * placement and loads today's log from the application's log directory, or asks for a file when it
 * is missing. Every load goes through LoadLogFile, which rebuilds the model and sizes the columns,
 * and then SetLoaded, which records the path and caption. Double clicks open a detail dialog on
 * the list's selection, Enter closes the window, and closing stores the placement once.
 */
#include "console/LogViewDialog.h"

// Implementation notes
// - The list is a view over the loaded file (uniform rows, texts made for visible cells only),
//   so a day log of a million lines opens and sorts without a widget or string per row.
// - Column widths are measured on the widest cells the table found while reading, in the font
//   the list draws with.
// - The sort direction is one flag for the whole console run, shared by every viewer.

#include "common/app_directory.h"
#include "common/registry_access.h"
#include "console/LogDetailDialog.h"
#include "console/LogTableModel.h"
#include "console/core/DateTime.h"
#include "console/core/program_title.h"
#include "platform/file.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

constexpr int kDefaultLeft = 0;
constexpr int kDefaultTop = 0;
// The stored size of a first opening; small, as the viewer is usually enlarged once.
constexpr int kDefaultWidth = 341;
constexpr int kDefaultHeight = 193;

// Starts true, so the first sort in a run is descending; it flips after each sort in any viewer.
bool g_sortDescending = true;

QString FromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void ShowStop(QWidget* parent, const QString& text) {
    platform::ShowMessageBox(parent, text, platform::ApplicationTitle(),
                             platform::MessageIcon::Stop, platform::MessageButtons::Ok);
}

int StoredValue(const char* name, int defaultValue) {
    // Values are stored as unsigned 32-bit numbers and read back as int; StorePlacement clamps
    // negatives to 0 before writing.
    return static_cast<int>(ReadRegDword(name, static_cast<std::uint32_t>(defaultValue)));
}

struct ExportKindInfo {
    const char* filter;
    const char* suffix;
};

ExportKindInfo InfoOf(LogExportKind kind) {
    switch (kind) {
        case LogExportKind::Csv:
            return {"CSV Files (*.csv)", "csv"};
        case LogExportKind::Html:
            return {"HTML Files (*.htm *.html)", "htm"};
        case LogExportKind::Text:
            break;
    }
    // Text and any value outside the enum fall through to here.
    return {"Text Files (*.txt)", "txt"};
}

}  // namespace

CLogViewDialog::CLogViewDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("稼動ログ"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    if (!QApplication::windowIcon().isNull()) {
        setWindowIcon(QApplication::windowIcon());
    }
    m_model = new CLogTableModel(this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("1029"));
    m_list->setModel(m_model);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is one text line plus 4 pixels high and cannot be resized.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setSectionsMovable(false);
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    // The list filter catches Enter and F5 before the table consumes them; the viewport filter
    // catches double clicks off the rows.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("1030"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // CreateMenus sets the menu bar through layout(), so it must run after the layout exists.
    CreateMenus();
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);

    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CLogViewDialog::SortByColumn);
    connect(m_list, &QTableView::doubleClicked, this, &CLogViewDialog::ShowDetail);
}

CLogViewDialog::~CLogViewDialog() = default;

void CLogViewDialog::SetPickers(platform::FilePicker open, platform::FilePicker save) {
    m_openPicker = std::move(open);
    m_savePicker = std::move(save);
}

void CLogViewDialog::CreateMenus() {
    auto* bar = new QMenuBar(this);
    const auto add = [this](QMenu* menu, const QString& text, int id) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(id));
        return action;
    };
    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    connect(add(file, QStringLiteral("ログファイルを開く(&O)..."), 32792), &QAction::triggered,
            this, &CLogViewDialog::OpenLogFile);
    QMenu* exportMenu = file->addMenu(QStringLiteral("エクスポート(&E)"));
    connect(add(exportMenu, QStringLiteral("CSV形式で保存(&C)"), 32793), &QAction::triggered, this,
            [this] { Export(LogExportKind::Csv); });
    connect(add(exportMenu, QStringLiteral("テキスト形式で保存(&T)"), 32794), &QAction::triggered,
            this, [this] { Export(LogExportKind::Text); });
    connect(add(exportMenu, QStringLiteral("HTML形式で保存(&H)"), 32795), &QAction::triggered, this,
            [this] { Export(LogExportKind::Html); });
    file->addSeparator();
    connect(add(file, QStringLiteral("閉じる(&C)"), 32798), &QAction::triggered, this,
            &QDialog::accept);
    QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
    QAction* refresh = add(view, QStringLiteral("最新の情報に更新(&R)"), 32803);
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Added to the dialog as well, so F5 refreshes while focus is on any child, not only through
    // the menu.
    addAction(refresh);
    connect(refresh, &QAction::triggered, this, &CLogViewDialog::RefreshLog);
    QMenu* tools = bar->addMenu(QStringLiteral("ﾂｰﾙ(&T)"));
    connect(add(tools, QStringLiteral("ログ設定(&S)..."), 32800), &QAction::triggered, this,
            [this] {
                // The settings callback is optional; without one the command does nothing.
                if (m_logSettings) {
                    m_logSettings();
                }
            });
    layout()->setMenuBar(bar);
}

void CLogViewDialog::setVisible(bool visible) {
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CLogViewDialog::OnInitDialog() {
    // The stored placement, or 0, 0 and 341 by 193 when nothing has been stored yet.
    setGeometry(StoredValue("LogDlgLeft", kDefaultLeft), StoredValue("LogDlgTop", kDefaultTop),
                StoredValue("LogDlgWidth", kDefaultWidth),
                StoredValue("LogDlgHeight", kDefaultHeight));
    const std::string today = DateTime::Now().Format("%Y-%m-%d");
    // Today's file is <application directory>log/<year-month-day>.kvl.
    const std::string path = GetAppDirectory() + "log/" + today + ".kvl";
    std::error_code error;
    // A missing file, or one whose existence cannot be checked, sends the user to the open picker
    // instead.
    if (!std::filesystem::exists(path, error)) {
        OpenLogFile();
    } else if (LoadLogFile(path)) {
        SetLoaded(path);
    }
}

void CLogViewDialog::SetLoaded(const std::string& path) {
    m_logPath = path;
    const std::filesystem::path file(path);
    // The title is the file name without its extension, for example "day" for log/day.kvl; exports
    // name their default file after it.
    m_logTitle = file.stem().string();
    m_loaded = true;
    QString caption = QStringLiteral("稼動ログ - ") + FromStd(m_logTitle);
    if (!m_taskFilter.empty()) {
        caption += QStringLiteral(" : ") + FromStd(m_taskFilter);
    }
    setWindowTitle(caption);
    m_status->setText(FromStd(path));
}

bool CLogViewDialog::LoadLogFile(const std::string& path) {
    // A file that cannot be opened leaves the list as it was; one that can replaces the rows,
    // the old ones freed first so a large log is never held twice.
    std::string error;
    if (!platform::CanReadFile(path, &error)) {
        ShowStop(this, FromStd(error));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The model reset brackets the load even when reading fails, so the views re-read whatever
    // rows Load leaves.
    m_model->BeginLoad();
    const bool read = m_model->table().Load(path, m_taskFilter, &error);
    m_model->EndLoad();
    // Columns are resized after every load, failed or not.
    SizeColumns();
    QApplication::restoreOverrideCursor();
    if (!read) {
        ShowStop(this, FromStd(error));
    }
    return read;
}

void CLogViewDialog::SizeColumns() {
    const QFontMetrics metrics(m_list->font());
    const QFontMetrics headerMetrics(m_list->horizontalHeader()->font());
    const int average = metrics.averageCharWidth();
    const LogTable& table = m_model->table();
    for (int column = 0; column < table.columnCount(); ++column) {
        // Room for the title with a sort mark, so a sorted title is never cut.
        int width = headerMetrics.horizontalAdvance(m_model->title(column) + QStringLiteral("▼")) +
                    2 * average;
        // Both the widest cell by bytes and the widest by characters are measured, since with
        // multibyte text either one can be wider in pixels.
        width =
            std::max(width, metrics.horizontalAdvance(FromStd(table.widestCellByBytes(column))));
        width = std::max(width,
                         metrics.horizontalAdvance(FromStd(table.widestCellByCharacters(column))));
        // Column 0 also holds the row icon: its width, or 16 when the list has no valid icon size,
        // plus one average character.
        if (column == 0) {
            width += m_list->iconSize().isValid() ? m_list->iconSize().width() : 16;
            width += average;
        }
        // Worked example with an average width of 7: a title of 50 gives 64, cells of 80 and 90
        // give 90, column 0 adds 16 and 7 for 113, and the padding makes 127.
        m_list->setColumnWidth(column, width + 2 * average);
    }
}

void CLogViewDialog::OpenLogFile() {
    platform::OpenFileRequest request;
    request.directory = FromStd(GetAppDirectory() + "log");
    request.filter = QStringLiteral("Korvane Log Files (*.kvl)");
    request.defaultSuffix = QStringLiteral("kvl");
    // The open picker is called without a check, so SetPickers must have given one before the
    // dialog is shown.
    const QString chosen = m_openPicker(this, request);
    if (!chosen.isEmpty()) {
        const std::string path = chosen.toStdString();
        // The extension test is case-sensitive: a name ending in ".KVL" is refused.
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".kvl") != 0) {
            ShowStop(this, QStringLiteral("Korvane の Log File では有りません。"));
        } else if (LoadLogFile(path)) {
            SetLoaded(path);
        }
    }
    if (!m_loaded) {
        // Nothing was ever shown and nothing chosen: the viewer goes at once.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

void CLogViewDialog::RefreshLog() {
    if (m_logPath.empty()) {
        return;
    }
    // Scroll positions are kept across the reload and restored only when it succeeds; a position
    // past the end of a shorter log is limited by the scroll bar's range.
    const int horizontal = m_list->horizontalScrollBar()->value();
    const int vertical = m_list->verticalScrollBar()->value();
    if (LoadLogFile(m_logPath)) {
        m_list->horizontalScrollBar()->setValue(horizontal);
        m_list->verticalScrollBar()->setValue(vertical);
    }
}

void CLogViewDialog::SortByColumn(int column) {
    if (column < 0 || column >= m_model->columnCount()) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The table reorders its rows in place, so the views are told of a layout change rather than a
    // reset.
    m_model->layoutAboutToBeChanged();
    m_model->table().SortByColumn(column, g_sortDescending);
    m_model->layoutChanged();
    // The flag flips after the sort, so the next click on any column, in this or another viewer,
    // sorts the other way.
    g_sortDescending = !g_sortDescending;
    for (int each = 0; each < m_model->columnCount(); ++each) {
        QString title = m_model->title(each);
        title.remove(QStringLiteral("▲")).remove(QStringLiteral("▼"));
        if (each == column) {
            // The mark shows the sort just done: ▼ after a descending sort, ▲ after an ascending
            // one.
            title += g_sortDescending ? QStringLiteral("▲") : QStringLiteral("▼");
        }
        m_model->SetTitle(each, title);
    }
    QApplication::restoreOverrideCursor();
}

void CLogViewDialog::ShowDetail() {
    // Without columns no table is loaded and no detail can be built.
    if (m_model->columnCount() == 0) {
        return;
    }
    CLogDetailDialog detail(m_list, m_model, this);
    detail.exec();
}

void CLogViewDialog::Export(LogExportKind kind) {
    if (m_logPath.empty()) {
        return;
    }
    const ExportKindInfo info = InfoOf(kind);
    platform::OpenFileRequest request;
    // The picker starts on a file in the application directory named after the log, for example
    // day.csv.
    request.directory = FromStd(GetAppDirectory() + m_logTitle + "." + info.suffix);
    request.filter = QString::fromLatin1(info.filter);
    request.defaultSuffix = QString::fromLatin1(info.suffix);
    const QString target = m_savePicker(this, request);
    if (target.isEmpty()) {
        return;
    }
    // The export is given the file path and task filter rather than the rows in the list.
    LogExportRequest exportRequest;
    exportRequest.kind = kind;
    exportRequest.logPath = m_logPath;
    exportRequest.targetPath = target.toStdString();
    exportRequest.logTitle = m_logTitle;
    exportRequest.taskFilter = m_taskFilter;
    exportRequest.programTitle = std::string(kProgramTitle);
    std::string error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = ExportLog(exportRequest, &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        ShowStop(this, FromStd(error));
    }
}

void CLogViewDialog::keyPressEvent(QKeyEvent* event) {
    // Enter closes the window with accept instead of pressing a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CLogViewDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The list sees keys first, so Enter is caught here before the table uses it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (key->key() == Qt::Key_F5) {
            // F5 is always consumed; only plain F5 refreshes, and Shift+F5 does nothing.
            if (!(key->modifiers() & Qt::ShiftModifier)) {
                RefreshLog();
            }
            return true;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_list->indexAt(mouse->position().toPoint()).isValid()) {
            // Off the rows the click leaves none selected: the detail opens empty and its next
            // row is the first.
            m_list->clearSelection();
            ShowDetail();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CLogViewDialog::done(int result) {
    // Every way of closing (accept, reject or Enter) passes through done, so the placement is
    // stored on each of them.
    StorePlacement();
    QDialog::done(result);
}

void CLogViewDialog::StorePlacement() {
    // Stored at most once per dialog, and not while hidden, minimized or maximized, so a maximized
    // size never becomes the size of the next opening.
    if (m_placementStored || !isVisible() || isMinimized() || isMaximized()) {
        return;
    }
    m_placementStored = true;
    const QRect frame = geometry();
    // Negative positions, from a window left partly past the top or left edge, are stored as 0
    // because the values are unsigned.
    WriteRegDword("LogDlgLeft", static_cast<std::uint32_t>(std::max(frame.left(), 0)));
    WriteRegDword("LogDlgTop", static_cast<std::uint32_t>(std::max(frame.top(), 0)));
    WriteRegDword("LogDlgWidth", static_cast<std::uint32_t>(std::max(frame.width(), 0)));
    WriteRegDword("LogDlgHeight", static_cast<std::uint32_t>(std::max(frame.height(), 0)));
}
