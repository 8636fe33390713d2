// Implementation notes: the four display styles are two views over one model sharing one
// selection model, so a style switch keeps the rows, the selection and the current row. A
// QListView lays its icons out again by itself on every resize and mode change, so no separate
// "arrange icons" tick is needed. Sorting moves the model's rows; the direction flag is shared by
// every view of the process and flips on every header click, whichever column.
#include "console/KVView.h"

#include "common/app_directory.h"
#include "common/registry_access.h"
#include "console/IconNameDelegate.h"
#include "console/KVApp.h"
#include "console/MainFrame.h"
#include "console/NewTaskDialog.h"
#include "console/TaskRowModel.h"
#include "console/child_dialog.h"
#include "console/command_ids.h"
#include "console/core/CategoryTable.h"
#include "console/core/TaskList.h"
#include "console/core/TaskRecord.h"
#include "modulekit/gui/module_icon.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QStackedLayout>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// Sizes the column table, the text array in SetCells and the range OnColumnClick accepts; a column
// outside 0..7 is ignored there.
constexpr int kColumnCount = 8;
// Pixel sizes of the two icon forms: ResourceIcon adds both to each QIcon, and the view's icon
// size picks one (32 for large icons, 16 for details and the list styles).
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
// A context menu opened from the keyboard has no mouse position, so it opens this many pixels
// right of and below the view's top-left corner.
constexpr int kKeyboardMenuOffset = 5;

// Text of row 0, the row that starts a new task. CompareRows pins it, like an empty text, in front
// of every sort, and the commands treat row 0 as no task (row <= 0 checks).
const QString kNewTaskRowText = QStringLiteral("新しいタスク");
// Appended to the sorted column's header title; StripMarks removes both marks before a new one is
// added, so a title never carries two.
const QString kUpMark = QStringLiteral("▲");
const QString kDownMark = QStringLiteral("▼");

// One entry per column: the header text, the cell alignment, and extra code units added to the
// title's units for the stored-width scale.
struct ColumnSpec {
    const char* title;
    Qt::Alignment alignment;
    int extraCharacters;
    // What the column usually shows, which its default width must fit.
    const char* usualContent;
};

// InsertColumns reads these in column order. Each default width is the largest of the unit-based
// width, the usual content's width and the marked title's width.
const std::array<ColumnSpec, kColumnCount> kColumns{{
    {"タスク名", Qt::AlignLeft, 6, "新しいタスクWeb-01"},
    {"有効/無効", Qt::AlignHCenter, 2, "無効"},
    {"カテゴリ", Qt::AlignLeft, 2, "HTTP"},
    {"サーバー", Qt::AlignLeft, 4, "www.example.co.jp"},
    {"ポート", Qt::AlignRight, 2, "65535"},
    {"実行間隔", Qt::AlignRight, 2, " 60分"},
    {"実行結果", Qt::AlignHCenter, 2, "失敗"},
    {"最終実行完了日時", Qt::AlignLeft, 2, "2026-12-13 00:00:00"},
}};

// Flipped by every header click of any view; the first sort of a session is descending.
int g_sortDirection = 1;

// Registry value name per column, e.g. column 3 gives "ViewColumnWidth3"; read by InsertColumns,
// written by the destructor.
std::string ColumnWidthValue(int column) { return "ViewColumnWidth" + std::to_string(column); }

// The stored widths were tuned for titles measured in double-byte code units: a wide character
// counts two, an ASCII or half-width katakana character one.
int TitleUnits(const QString& title) {
    // Example: "HTTP" gives 4 units and "カテゴリ" gives 8 (four wide characters). Counting over UCS-4
    // makes a surrogate pair one character worth 2.
    int units = 0;
    for (const char32_t c : title.toUcs4()) {
        units += (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) ? 1 : 2;
    }
    return units;
}

// The width one code unit of a title is given: the font's average character width, or half a wide
// character where the font draws those wider than two average ones (the widths were chosen for a
// font whose wide glyphs are exactly two units).
int CharacterUnit(const QFont& font) {
    // Example: averageCharWidth 7 and an advance of 16 for "あ" give max(7, (16 + 1) / 2) = 8
    // pixels per unit.
    const QFontMetrics metrics(font);
    return std::max(metrics.averageCharWidth(),
                    (metrics.horizontalAdvance(QStringLiteral("あ")) + 1) / 2);
}

// Removes every occurrence of either mark, leaving the title's trailing spaces in place.
QString StripMarks(QString title) {
    title.remove(kUpMark);
    title.remove(kDownMark);
    return title;
}

// A resource that does not load gives an empty QIcon. Callers still push it, so image indexes keep
// their positions.
QIcon ResourceIcon(const QString& path) {
    QIcon icon;
    const QPixmap pixmap(path);
    if (!pixmap.isNull()) {
        icon.addPixmap(
            pixmap.scaled(kLargeIcon, kLargeIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon.addPixmap(
            pixmap.scaled(kSmallIcon, kSmallIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return icon;
}

// The console's shared state, the same the frame reads (the application's, or a test's).
class AppHost : public KVViewHost {
public:
    // With no shared state this returns the host's own empty table. The reference stays valid
    // because m_none lives as long as the host.
    const CCategoryTable& categories() const override {
        CConsoleState* state = CConsoleState::current();
        return state != nullptr ? state->categories() : m_none;
    }
    bool isChecking() const override {
        CConsoleState* state = CConsoleState::current();
        return state != nullptr && state->isChecking();
    }
    // nullptr when no state exists; CanRunNow and OnRunNow then return at once.
    CTaskList* runningTaskList() override {
        CConsoleState* state = CConsoleState::current();
        return state != nullptr ? &state->taskList() : nullptr;
    }

private:
    CCategoryTable m_none;
};

}  // namespace

// This constructor makes and owns an AppHost that reads CConsoleState::current() on each call, so
// the view follows whichever state is current.
CKVView::CKVView(QWidget* parent)
    : QWidget(parent), m_ownHost(std::make_unique<AppHost>()), m_host(m_ownHost.get()) {
    Create();
}

// The host is not owned; it has to stay valid for as long as the view calls it.
CKVView::CKVView(KVViewHost* host, QWidget* parent) : QWidget(parent), m_host(host) { Create(); }

// Saves the display style on every destruction. Column widths are saved only when details is the
// style at that moment; widths changed earlier are not written in the other styles.
CKVView::~CKVView() {
    WriteRegDword("ViewStyle", static_cast<std::uint32_t>(m_viewStyle));
    if (m_viewStyle == 1) {
        for (int column = 0; column < kColumnCount; ++column) {
            WriteRegDword(ColumnWidthValue(column),
                          static_cast<std::uint32_t>(m_treeView->columnWidth(column)));
        }
    }
}

// Builds one model shown by two views. BuildImages runs before the rows are filled because rows
// refer to image indexes, and the stored style is applied before FillTaskRows.
void CKVView::Create() {
    m_model = new CTaskRowModel(&m_images, this);
    m_treeView = new QTreeView(this);
    m_treeView->setObjectName(QStringLiteral("details"));
    m_treeView->setModel(m_model);
    m_treeView->setRootIsDecorated(false);
    m_treeView->setItemsExpandable(false);
    m_treeView->setUniformRowHeights(true);
    m_treeView->setAllColumnsShowFocus(true);
    m_treeView->setSortingEnabled(false);
    m_treeView->setIconSize(QSize(kSmallIcon, kSmallIcon));
    m_treeView->header()->setStretchLastSection(false);
    m_treeView->header()->setSectionsClickable(true);
    m_treeView->header()->setSectionsMovable(false);
    m_listView = new QListView(this);
    m_listView->setObjectName(QStringLiteral("icons"));
    m_listView->setModel(m_model);
    // The list view takes the tree's selection model, so selectedRow and SelectRow, which read
    // only the tree's model, work in every style.
    m_listView->setSelectionModel(m_treeView->selectionModel());
    m_listView->setMovement(QListView::Static);
    m_listView->setResizeMode(QListView::Adjust);
    m_listView->setItemDelegate(new CIconNameDelegate(m_listView));
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_treeView),
                                    static_cast<QAbstractItemView*>(m_listView)}) {
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Filtered on both the view and its viewport, because key presses reach the view while
        // mouse context-menu events can arrive on the viewport.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        // A double-click acts on the current selection through ActivateSelection, not on the
        // clicked index directly.
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { ActivateSelection(); });
    }
    // The stack holds the tree at index 0 and the list at index 1; ApplyStyle switches between
    // them by widget, not by index.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_treeView);
    m_stack->addWidget(m_listView);
    connect(m_treeView->header(), &QHeaderView::sectionClicked, this, &CKVView::OnColumnClick);
    // Listeners hear of every selection change and row insertion or removal. OnViewStyle emits the
    // same signal after a style change.
    connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CKVView::stateChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CKVView::stateChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CKVView::stateChanged);

    BuildImages();
    InsertColumns();
    // The default 1 is the details style. Masking with 3 maps any stored value into 0..3, e.g. 6
    // becomes 2, so OnViewStyle's range check always passes.
    const std::uint32_t stored = ReadRegDword("ViewStyle", 1);
    OnViewStyle(kCmdViewLargeIcons + static_cast<int>(stored & 3));
    FillTaskRows();
}

// Image list layout: index 0 is the new-task icon, then one entry per category in table order,
// then running and failure. With 3 categories that is 0, 1–3, 4 and 5, and m_imageBase is Count()
// + 2 = 5.
void CKVView::BuildImages() {
    const CCategoryTable& categories = m_host->categories();
    m_imageBase = categories.Count() + 2;
    m_images.clear();
    m_imageSources.clear();
    auto addResource = [this](const QString& path) {
        m_images.push_back(ResourceIcon(path));
        m_imageSources.push_back(path);
    };
    addResource(QStringLiteral(":/kv/new-task.png"));
    for (const CCategoryRecord& category : categories.Records()) {
        QPixmap large;
        QPixmap small;
        // The module path is the application directory string with the module name appended as is.
        const QString path = QString::fromStdString(GetAppDirectory() + category.m_moduleName);
        // Each branch of the switch pushes exactly one icon and one source, so category i keeps
        // image index i + 1. The source "module" marks an icon read from the module file itself.
        switch (LoadModuleIcon(path, &large, &small)) {
            case ModuleIconLoad::Found: {
                QIcon icon;
                icon.addPixmap(large);
                icon.addPixmap(small);
                m_images.push_back(icon);
                m_imageSources.push_back(QStringLiteral("module"));
                break;
            }
            case ModuleIconLoad::NoIcon:
                addResource(QStringLiteral(":/kv/module-default.png"));
                break;
            case ModuleIconLoad::NoFile:
                addResource(QStringLiteral(":/kv/module-missing.png"));
                break;
        }
    }
    addResource(QStringLiteral(":/kv/running.png"));
    addResource(QStringLiteral(":/kv/failure.png"));
}

void CKVView::InsertColumns() {
    const int averageWidth = CharacterUnit(font());
    for (int column = 0; column < kColumnCount; ++column) {
        const ColumnSpec& spec = kColumns[static_cast<std::size_t>(column)];
        const QString title = QString::fromUtf8(spec.title);
        // The model title gets two trailing spaces. The header measurement below includes them,
        // and StripMarks keeps them through sorting.
        m_model->SetColumn(column, title + QStringLiteral("  "), spec.alignment);
        // Example: "タスク名" gives 8 units plus 6 extra, 14 units × 8 px = 112 px before the two
        // measured widths are considered.
        int defaultWidth = averageWidth * (TitleUnits(title) + spec.extraCharacters);
        // The font in use decides: the usual content and the title with a sort mark must fit
        // (a section too narrow for its title cuts the title's first character).
        const int padding = 2 * averageWidth;
        // Padding is two units on each measure. The title is measured with a mark appended plus
        // the header's margins, so sorting never makes the title too wide.
        defaultWidth = std::max(
            {defaultWidth,
             m_treeView->fontMetrics().horizontalAdvance(QString::fromUtf8(spec.usualContent)) +
                 padding,
             m_treeView->header()->fontMetrics().horizontalAdvance(m_model->title(column) +
                                                                   kDownMark) +
                 padding + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin)});
        // The first column also holds the row's small icon, which would hide part of the name.
        if (column == 0) {
            // Example: icon width 16 plus one unit of 8 adds 24 px to the name column.
            defaultWidth += m_treeView->iconSize().width() + averageWidth;
        }
        // A stored width always wins; the computed default is used only when the registry has no
        // value for the column.
        m_treeView->setColumnWidth(
            column, static_cast<int>(ReadRegDword(ColumnWidthValue(column),
                                                  static_cast<std::uint32_t>(defaultWidth))));
    }
}

// Rebuilds from the saved task list through a fresh CTaskList, not the running list from the host;
// row 0 gets the new-task text and image 0.
void CKVView::FillTaskRows() {
    m_model->Clear();
    m_model->AppendRow(kNewTaskRowText);
    m_model->SetImage(0, 0);
    CTaskList tasks;
    tasks.Load(false);
    for (const auto& record : tasks.m_records) {
        AppendTaskRow(*record);
    }
}

// AppendRow returns the new row's index, which SetRow then fills.
void CKVView::AppendTaskRow(const CTaskRecord& record) {
    SetRow(m_model->AppendRow(QString::fromStdString(record.m_taskName)), record);
}

// An out-of-range row is ignored without any change.
void CKVView::SetRow(int row, const CTaskRecord& record) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    SetRowImage(row, record.ImageIndex(m_host->categories()));
    SetCells(row, record);
}

void CKVView::SetRowImage(int row, int image) { m_model->SetImage(row, image); }

void CKVView::SetCellText(int row, int column, const QString& text) {
    m_model->SetText(row, column, text);
}

// The texts are built in column order. The loop starts at column 1, so the name cell keeps the
// text the row was appended with.
void CKVView::SetCells(int row, const CTaskRecord& record) {
    const CCategoryTable& categories = m_host->categories();
    const std::array<std::string, kColumnCount> texts{
        record.m_taskName,        record.EnableText(),  record.CategoryNameText(categories),
        record.m_server,          record.PortText(),    record.IntervalText(),
        record.ResultText(false), record.LastExecText()};
    for (int column = 1; column < kColumnCount; ++column) {
        m_model->SetText(row, column,
                         QString::fromStdString(texts[static_cast<std::size_t>(column)]));
    }
}

int CKVView::rowCount() const { return m_model->rowCount(); }

// Selection is single and by rows, so the first selected row is the only one; -1 when nothing is
// selected.
int CKVView::selectedRow() const {
    const QModelIndexList rows = m_treeView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Any out-of-range row, including -1, clears the selection; otherwise the whole row becomes
// current and selected, replacing any earlier selection.
void CKVView::SelectRow(int row) {
    QItemSelectionModel* selection = m_treeView->selectionModel();
    if (row < 0 || row >= m_model->rowCount()) {
        selection->clearSelection();
        return;
    }
    selection->setCurrentIndex(m_model->index(row, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int CKVView::FindRow(const QString& taskName) const { return m_model->FindRow(taskName); }

QString CKVView::CellText(int row, int column) const { return m_model->text(row, column); }

QString CKVView::ColumnTitle(int column) const { return m_model->title(column); }

int CKVView::RowImage(int row) const { return m_model->image(row); }

// An index outside the list gives an empty icon.
QIcon CKVView::Image(int index) const {
    return index >= 0 && index < static_cast<int>(m_images.size())
               ? m_images[static_cast<std::size_t>(index)]
               : QIcon();
}

// An index outside the list gives an empty string.
QString CKVView::ImageSource(int index) const {
    return index >= 0 && index < static_cast<int>(m_imageSources.size())
               ? m_imageSources[static_cast<std::size_t>(index)]
               : QString();
}

// Style 1 is the tree (details); styles 0, 2 and 3 all use the list view.
QAbstractItemView* CKVView::currentItemView() const {
    return m_viewStyle == 1 ? static_cast<QAbstractItemView*>(m_treeView)
                            : static_cast<QAbstractItemView*>(m_listView);
}

int CKVView::ColumnWidth(int column) const { return m_treeView->columnWidth(column); }

void CKVView::SetColumnWidth(int column, int width) { m_treeView->setColumnWidth(column, width); }

QString CKVView::TaskNameOfRow(int row) const { return CellText(row, 0); }

bool CKVView::CanNewTask() const { return !m_host->isChecking(); }

// Row 0 is the new-task row, so only rows from 1 on can be edited or deleted.
bool CKVView::CanEditTask() const { return !m_host->isChecking() && selectedRow() > 0; }

// At least one task row must exist besides the new-task row.
bool CKVView::CanStartChecking() const { return !m_host->isChecking() && rowCount() >= 2; }

// True only when the selected task is found in the running list and is idle; a name not in that
// list gives false.
bool CKVView::CanRunNow() const {
    const int row = selectedRow();
    CTaskList* running = m_host->runningTaskList();
    if (row <= 0 || running == nullptr) {
        return false;
    }
    const std::string name = TaskNameOfRow(row).toStdString();
    for (const auto& record : running->m_records) {
        if (record->m_taskName == name) {
            return record->RunState() == TaskRunState::Idle;
        }
    }
    return false;
}

// Returns 0 when a is a front row, and 1 when only b is. Otherwise it returns -1, 0 or 1 by bytes,
// reversed when descending is nonzero. Example: a = "B", b = "A", ascending gives 1; descending
// gives -1.
int CKVView::CompareRows(const std::string& a, const std::string& b, int descending) {
    static const std::string kNewTask = kNewTaskRowText.toStdString();
    const bool aFront = a.empty() || a == kNewTask;
    const bool bFront = b.empty() || b == kNewTask;
    if (aFront || bFront) {
        return aFront ? 0 : 1;
    }
    // std::string compares as unsigned bytes.
    const int order = descending != 0 ? b.compare(a) : a.compare(b);
    // Normalises compare's sign to -1, 0 or 1, since compare may return any magnitude.
    return (order > 0) - (order < 0);
}

int CKVView::sortDirection() { return g_sortDirection; }

// Sorts the model's rows by the clicked column's cell texts, keeps the selected task selected at
// its new position, flips the shared direction and moves the header mark.
void CKVView::OnColumnClick(int column) {
    if (column < 0 || column >= kColumnCount) {
        return;
    }
    const int rows = m_model->rowCount();
    std::vector<std::string> texts;
    for (int row = 0; row < rows; ++row) {
        texts.push_back(m_model->text(row, column).toStdString());
    }
    // The probe against "x" returns 0 for empty text and for the new-task text, marking those rows
    // to stay in front.
    auto front = [&texts](int row) {
        return CompareRows(texts[static_cast<std::size_t>(row)], std::string("x"), 0) == 0;
    };
    std::vector<int> order(static_cast<std::size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    // The direction is read before the flip below, so the first click of a session (1) sorts
    // descending.
    const int direction = g_sortDirection;
    // Rows the comparison pins in front come first, keeping their order; the rest by bytes.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const bool aFront = front(a);
        const bool bFront = front(b);
        if (aFront || bFront) {
            return aFront && !bFront;
        }
        return CompareRows(texts[static_cast<std::size_t>(a)], texts[static_cast<std::size_t>(b)],
                           direction) < 0;
    });
    // Maps the selected row's old index to its new position; with no selection newSelected stays
    // -1 and SelectRow clears it.
    const int selected = selectedRow();
    int newSelected = -1;
    for (int position = 0; position < rows; ++position) {
        if (order[static_cast<std::size_t>(position)] == selected) {
            newSelected = position;
        }
    }
    // order[position] holds the old row that moves to position.
    m_model->Reorder(order);
    SelectRow(newSelected);
    // Example: with direction 1 the rows were sorted descending; the flag becomes 0, so the
    // clicked column shows ▼ for the sort just done.
    g_sortDirection = g_sortDirection != 0 ? 0 : 1;
    // Marks are stripped from every column, so only the clicked one carries a mark.
    for (int c = 0; c < kColumnCount; ++c) {
        QString title = StripMarks(ColumnTitle(c));
        if (c == column) {
            title += g_sortDirection == 1 ? kUpMark : kDownMark;
        }
        m_model->SetTitle(c, title);
    }
}

// The command id is taken as an offset from kCmdViewLargeIcons; offsets outside 0..3 are ignored.
void CKVView::OnViewStyle(int commandId) {
    const int style = commandId - kCmdViewLargeIcons;
    if (style < 0 || style > 3) {
        return;
    }
    ApplyStyle(style);
    emit stateChanged();
}

// Style 0 is a large-icon grid, 1 the details tree, and 2 and 3 small-icon lists, with 3 flowing
// top to bottom. Focus is read from the old view before m_viewStyle changes.
void CKVView::ApplyStyle(int style) {
    const bool hadFocus = currentItemView()->hasFocus();
    m_viewStyle = style;
    if (style == 1) {
        m_stack->setCurrentWidget(m_treeView);
    } else {
        m_listView->setViewMode(style == 0 ? QListView::IconMode : QListView::ListMode);
        const int size = style == 0 ? kLargeIcon : kSmallIcon;
        m_listView->setIconSize(QSize(size, size));
        m_listView->setFlow(style == 3 ? QListView::TopToBottom : QListView::LeftToRight);
        m_listView->setWrapping(true);
        m_listView->setWordWrap(style == 0);
        m_listView->setSpacing(style == 0 ? 0 : 1);
        // Large icons sit on a grid wide enough for a short name under each icon.
        const int unit = CharacterUnit(font());
        // Example: a unit of 8 px gives a grid max(48, 104) = 104 px wide and 40 px plus two line
        // spacings high, room for a two-line name.
        m_listView->setGridSize(style == 0 ? QSize(std::max(kLargeIcon + 16, unit * 13),
                                                   kLargeIcon + 8 + fontMetrics().lineSpacing() * 2)
                                           : QSize());
        m_listView->setMovement(QListView::Static);
        m_stack->setCurrentWidget(m_listView);
    }
    // Focusing the CKVView itself then lands on the visible view.
    setFocusProxy(currentItemView());
    if (hadFocus) {
        currentItemView()->setFocus();
    }
    // The shared selection survives the switch; the new view scrolls so the selected row shows.
    const int selected = selectedRow();
    if (selected >= 0) {
        currentItemView()->scrollTo(m_model->index(selected, 0));
    }
}

// While checking, any selection goes to OnRunNow, which itself ignores row 0. Otherwise row 0
// starts a new task and any other row is edited.
void CKVView::ActivateSelection() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    if (m_host->isChecking()) {
        OnRunNow();
    } else if (row == 0) {
        OnNewTask();
    } else {
        OnEditTask();
    }
}

bool CKVView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only unmodified or keypad-only presses are taken. Delete is consumed only when a task
        // row can be edited; otherwise the key goes on to the view.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                ActivateSelection();
                return true;
            }
            if (key->key() == Qt::Key_Delete && CanEditTask()) {
                OnDeleteTask();
                return true;
            }
        }
    } else if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // Keyboard menus open at a fixed offset from this widget's corner, mouse menus at the
        // pointer.
        const QPoint at = menuEvent->reason() == QContextMenuEvent::Keyboard
                              ? mapToGlobal(QPoint(kKeyboardMenuOffset, kKeyboardMenuOffset))
                              : menuEvent->globalPos();
        ShowRowMenu(at);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CKVView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // As on the system the design came from, the frame's focus belongs to the list.
    currentItemView()->setFocus();
}

// Refreshes the frame's command states first, so the mirrored enabled states are current. The
// caller owns the returned menu; ShowRowMenu deletes it.
QMenu* CKVView::CreateRowMenu() {
    auto* frame = qobject_cast<CMainFrame*>(window());
    if (frame != nullptr) {
        frame->UpdateCommandStates();
    }
    auto* menu = new QMenu(this);
    // The entries carry the row menu's own texts; their commands go to the frame's actions when
    // there is a frame, so the frame's enable rules and status prompts apply.
    auto add = [this, frame](QMenu* into, const QString& text, int id, bool enabled,
                             void (CKVView::*slot)()) {
        QAction* entry = into->addAction(text);
        entry->setObjectName(QString::number(id));
        // Without a frame, or when the frame has no action for the id, the entry uses the local
        // enabled flag and slot instead.
        QAction* command = frame != nullptr ? frame->action(id) : nullptr;
        if (command != nullptr) {
            entry->setEnabled(command->isEnabled());
            entry->setStatusTip(command->statusTip());
            // Choosing the entry triggers the frame's action, so the frame's handler runs rather
            // than the view's slot.
            connect(entry, &QAction::triggered, command, &QAction::trigger);
        } else {
            entry->setEnabled(enabled);
            if (slot != nullptr) {
                connect(entry, &QAction::triggered, this, slot);
            }
        }
        return entry;
    };
    const int row = selectedRow();
    const bool checking = m_host->isChecking();
    // No selection and the new-task row both get the new-task menu.
    if (row <= 0) {
        menu->setObjectName(QStringLiteral("147"));
        QAction* newTask = add(menu, QStringLiteral("新しいタスク(&N)"), kCmdNewTask, CanNewTask(),
                               &CKVView::OnNewTask);
        menu->setDefaultAction(newTask);
        menu->addSeparator();
        // No local slot: without a frame action this entry does nothing when chosen.
        add(menu, QStringLiteral("ログの表示(&L)..."), kCmdLogViewer, true, nullptr);
    } else {
        menu->setObjectName(QStringLiteral("146"));
        QAction* edit = add(menu, QStringLiteral("タスクの編集(&E)"), kCmdEditTask, CanEditTask(),
                            &CKVView::OnEditTask);
        add(menu, QStringLiteral("タスクの削除(&D)"), kCmdDeleteTask, CanEditTask(),
            &CKVView::OnDeleteTask);
        menu->addSeparator();
        QAction* runNow = add(menu, QStringLiteral("タスクを今すぐ実行(&E)"), kCmdRunNow,
                              CanRunNow(), &CKVView::OnRunNow);
        menu->addSeparator();
        add(menu, QStringLiteral("タスクのログを表示(&L)..."), kCmdTaskLog, true,
            &CKVView::OnTaskLog);
        // The bold default matches ActivateSelection: run now while checking, edit otherwise.
        menu->setDefaultAction(checking ? runNow : edit);
    }
    menu->addSeparator();
    QMenu* styles = menu->addMenu(QStringLiteral("表示(&V)"));
    // The group makes the four style entries exclusive; the checked one is the current style
    // offset.
    auto* group = new QActionGroup(styles);
    const std::array<std::pair<int, const char*>, 4> styleEntries{{
        {kCmdViewLargeIcons, "大きいアイコン(&G)"},
        {kCmdViewSmallIcons, "小さいアイコン(&M)"},
        {kCmdViewList, "一覧(&L)"},
        {kCmdViewDetails, "詳細(&D)"},
    }};
    for (const auto& [id, text] : styleEntries) {
        QAction* entry = add(styles, QString::fromUtf8(text), id, true, nullptr);
        entry->setCheckable(true);
        entry->setChecked(id - kCmdViewLargeIcons == m_viewStyle);
        group->addAction(entry);
        // With a frame action the entry already triggers it through add; the local connection is
        // made only when there is none.
        if (frame == nullptr || frame->action(id) == nullptr) {
            connect(entry, &QAction::triggered, this, [this, id = id] { OnViewStyle(id); });
        }
    }
    return menu;
}

void CKVView::ShowRowMenu(const QPoint& globalPos) {
    QMenu* menu = CreateRowMenu();
    // exec blocks until the menu closes, so deleting it right after is done after any chosen
    // command has run.
    menu->exec(globalPos);
    delete menu;
}

// Runs the category's module executable with the switch text. Only Saved returns true; a start
// failure shows RunChildDialog's error, an abnormal end a fixed message, and a cancel is silent.
bool CKVView::RunModuleDialog(const std::string& moduleName, const std::string& switchText) {
    std::string error;
    const ChildDialogEnd end =
        RunChildDialog({GetAppDirectory() + moduleName, switchText}, &error, window());
    switch (end) {
        case ChildDialogEnd::StartFailed:
            platform::ShowMessageBox(this, QString::fromStdString(error),
                                     platform::ApplicationTitle(), platform::MessageIcon::Stop,
                                     platform::MessageButtons::Ok);
            return false;
        case ChildDialogEnd::Failed:
            platform::ShowMessageBox(this, QStringLiteral("実行ファイルが異常終了しました。"),
                                     platform::ApplicationTitle(), platform::MessageIcon::Stop,
                                     platform::MessageButtons::Ok);
            return false;
        case ChildDialogEnd::Cancelled:
            return false;
        case ChildDialogEnd::Saved:
            return true;
    }
    return false;
}

// Order: the dialog picks a category and a name, the module edits the task via
// "/NewTaskName(name)", and only after a save is the record loaded, its row appended and the name
// saved in the stored list.
void CKVView::OnNewTask() {
    if (!CanNewTask()) {
        return;
    }
    const CCategoryTable& categories = m_host->categories();
    CNewTaskDialog dialog(categories, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const int index = dialog.categoryIndex();
    // An index the table does not hold ends the command without running a module.
    if (index < 0 || index >= categories.Count()) {
        return;
    }
    const std::string name = dialog.taskName();
    if (!RunModuleDialog(categories.At(index).m_moduleName, "/NewTaskName(" + name + ")")) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CTaskRecord record;
    record.m_taskName = name;
    record.LoadTask();
    AppendTaskRow(record);
    // A fresh load takes in the list as stored now; the new name is appended at its end.
    CTaskList tasks;
    tasks.Load(false);
    tasks.m_names.push_back(name);
    tasks.Save();
    QApplication::restoreOverrideCursor();
}

// Needs a task row, no checking, a task that loads and a known category. After a save the record
// is reloaded and only the cells are rewritten; the row image stays as it was.
void CKVView::OnEditTask() {
    const int row = selectedRow();
    if (row <= 0 || m_host->isChecking()) {
        return;
    }
    CTaskRecord record;
    record.m_taskName = TaskNameOfRow(row).toStdString();
    if (!record.LoadTask()) {
        return;
    }
    const int index = record.CategoryIndex(m_host->categories());
    if (index < 0) {
        return;
    }
    if (!RunModuleDialog(m_host->categories().At(index).m_moduleName,
                         "/EditTaskName(" + record.m_taskName + ")")) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CTaskRecord reloaded;
    reloaded.m_taskName = record.m_taskName;
    reloaded.LoadTask();
    SetCells(row, reloaded);
    QApplication::restoreOverrideCursor();
}

void CKVView::OnDeleteTask() {
    const int row = selectedRow();
    if (row <= 0 || m_host->isChecking()) {
        return;
    }
    const QString name = TaskNameOfRow(row);
    // The placeholder is replaced by the selected task's name.
    QString question = QStringLiteral("選択されたタスク %__EXIST_TASK_NAME__% を削除しますか？");
    question.replace(QStringLiteral("%__EXIST_TASK_NAME__%"), name);
    const platform::MessageAnswer answer = platform::ShowMessageBox(
        this, question, platform::ApplicationTitle(), platform::MessageIcon::Question,
        platform::MessageButtons::YesNo, 1);
    // Only an explicit No cancels; every other answer goes on to delete.
    if (answer == platform::MessageAnswer::No) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The row leaves the model first, then the name is removed from a freshly loaded stored list.
    m_model->RemoveRow(row);
    CTaskList tasks;
    tasks.Load(false);
    tasks.Remove(name.toStdString());
    QApplication::restoreOverrideCursor();
}

// Clears m_lastExecDT of the matching running record, and only when it is idle; a busy task or a
// name not in the running list is left as it is.
void CKVView::OnRunNow() {
    const int row = selectedRow();
    CTaskList* running = m_host->runningTaskList();
    if (row <= 0 || running == nullptr) {
        return;
    }
    const std::string name = TaskNameOfRow(row).toStdString();
    for (const auto& record : running->m_records) {
        if (record->m_taskName == name) {
            if (record->RunState() == TaskRunState::Idle) {
                record->m_lastExecDT.SetNull();
            }
            return;
        }
    }
}

// Emits only for a task row; no selection and the new-task row emit nothing.
void CKVView::OnTaskLog() {
    const int row = selectedRow();
    if (row > 0) {
        emit taskLogRequested(TaskNameOfRow(row));
    }
}
