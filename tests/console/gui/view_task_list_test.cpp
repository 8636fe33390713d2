// The task list view in-process: rows from the task files, sorting, styles, stored settings,
// images, enable rules and row menus.

#include "common/registry_access.h"
#include "console/command_ids.h"
#include "tests/console/gui/view_fixture.h"
#include "tests/support/gui/gui_driver.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace view_test {
namespace {

// Text of the pinned first row, which every view shows above the task rows and which the tests
// compare cells and menu entries against.
const QString kNewTask = QStringLiteral("新しいタスク");

class TaskListView : public ViewTest {
protected:
    // Registers category 2 as "ポート" backed by the module file "kvport", so tasks written with
    // category 2 show that name and get image 1; any other category number has no installed
    // module.
    void SetUp() override { AddCategory(2, "ポート", "kvport"); }
};

// Row 0 is the new-task row, and rows 1 and 2 follow the order the tasks were written in. The port
// is padded to the right (" 5432"), the interval is padded ("  5分"), and a task that never ran
// shows "N/A" for both its result and its last run.
TEST_F(TaskListView, ShowsTheNewTaskRowThenEveryTaskInListOrderWithItsCells) {
    WriteTasks({{"web", "www.example", 2, "80"}, {"db", "db.example", 2, "5432"}});
    CKVView view(&m_host, nullptr);
    ASSERT_EQ(view.rowCount(), 3);
    EXPECT_EQ(view.CellText(0, 0), kNewTask);
    for (int column = 1; column < 8; ++column) {
        EXPECT_EQ(view.CellText(0, column), QString()) << column;
    }
    // Images are laid out as the new-task image first, then one per installed category, then
    // running, then failure. With only category 2 installed that gives 0, 1, 2, 3.
    EXPECT_EQ(view.RowImage(0), 0);
    const std::vector<QString> expected{QStringLiteral("db"),     QStringLiteral("有効"),
                                        QStringLiteral("ポート"), QStringLiteral("db.example"),
                                        QStringLiteral(" 5432"),  QStringLiteral("  5分"),
                                        QStringLiteral("N/A"),    QStringLiteral("N/A")};
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(view.CellText(2, column), expected[static_cast<std::size_t>(column)]) << column;
    }
    EXPECT_EQ(view.CellText(1, 0), QStringLiteral("web"));
    EXPECT_EQ(view.RowImage(1), 1);
    EXPECT_EQ(view.runningImage(), 2);
    EXPECT_EQ(view.failureImage(), 3);
}

// The two trailing blanks hold the place where a sort mark is appended after a click, as the
// sorting test shows with "サーバー  ▲".
TEST_F(TaskListView, ColumnTitlesCarryTwoBlanks) {
    CKVView view(&m_host, nullptr);
    const char* titles[] = {"タスク名", "有効/無効", "カテゴリ", "サーバー",
                            "ポート",   "実行間隔",  "実行結果", "最終実行完了日時"};
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(view.ColumnTitle(column), QString::fromUtf8(titles[column]) + "  ");
    }
}

// Category 99 was never added, so its category cell reads "ERROR" and the row takes the failure
// image instead of a module icon.
TEST_F(TaskListView, ATaskOfAnUninstalledCategoryShowsErrorAndTheFailureImage) {
    WriteTasks({{"lost", "x.example", 99}});
    CKVView view(&m_host, nullptr);
    EXPECT_EQ(view.CellText(1, 2), QStringLiteral("ERROR"));
    EXPECT_EQ(view.RowImage(1), view.failureImage());
}

// Tasks "b" and "d" have an empty server. They stay directly after the new-task row in written
// order for both directions, while only the non-empty servers are reordered.
TEST_F(TaskListView, SortingTwiceKeepsTheNewTaskRowAndEmptyCellsFirstAndFlipsTheMark) {
    WriteTasks({{"a", "b.example"}, {"b", ""}, {"c", "a.example"}, {"d", ""}, {"e", "c.example"}});
    CKVView view(&m_host, nullptr);
    const int server = 3;
    const std::vector<QString> front{kNewTask, "b", "d"};
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        // The sort direction is static and shared by every view, so it is read rather than
        // assumed. The value read before the click decides this click's order: 1 yields e, a, c
        // (c.example, b.example, a.example), and 0 yields the reverse.
        const bool descending = CKVView::sortDirection() == 1;
        view.OnColumnClick(server);
        std::vector<QString> names = Column(view, 0);
        std::vector<QString> expected = front;
        for (const char* name : descending ? std::vector<const char*>{"e", "a", "c"}
                                           : std::vector<const char*>{"c", "a", "e"}) {
            expected.push_back(QString::fromUtf8(name));
        }
        EXPECT_EQ(names, expected);
        EXPECT_EQ(view.ColumnTitle(server),
                  QStringLiteral("サーバー  ") +
                      (descending ? QStringLiteral("▼") : QStringLiteral("▲")));
        // Only the clicked column carries a mark; column 0 keeps its two bare blanks.
        EXPECT_EQ(view.ColumnTitle(0), QStringLiteral("タスク名  "));
        // Each cell moved with its row.
        EXPECT_EQ(view.CellText(view.FindRow("e"), server), QStringLiteral("c.example"));
    }
}

// The direction flips on every click even when the column changes. Clicking column 3 after column
// 0 therefore returns to the starting value and takes the mark away from column 0.
TEST_F(TaskListView, EveryClickReversesTheDirectionWhicheverColumnAndMovesTheMark) {
    WriteTasks({{"b", "x"}, {"a", "y"}});
    CKVView view(&m_host, nullptr);
    const int first = CKVView::sortDirection();
    view.OnColumnClick(0);
    EXPECT_EQ(CKVView::sortDirection(), 1 - first);
    view.OnColumnClick(3);
    EXPECT_EQ(CKVView::sortDirection(), first);
    EXPECT_FALSE(view.ColumnTitle(0).contains(QStringLiteral("▲")));
    EXPECT_FALSE(view.ColumnTitle(0).contains(QStringLiteral("▼")));
    EXPECT_EQ(view.CellText(0, 0), kNewTask);
}

// CompareRows returns 0 whenever the first text is empty or the new-task text. It returns 1
// whenever only the second one is, in either direction, which keeps both ahead of ordinary texts.
// Other texts compare as unsigned bytes, with the sign reversed when descending is 1.
TEST(CompareRows, PinsTheNewTaskTextAndEmptyTextsAndComparesUnsignedBytes) {
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        int descending;
        int expected;
    };
    const std::string newTask = "新しいタスク";
    const Case cases[] = {
        {"empty before text", "", "x", 0, 0},
        {"text after empty", "x", "", 0, 1},
        {"text after empty descending", "x", "", 1, 1},
        {"new-task text after nothing", newTask, "x", 1, 0},
        {"text after new-task text", "x", newTask, 0, 1},
        {"ascending", "a", "b", 0, -1},
        {"descending", "a", "b", 1, 1},
        {"equal", "same", "same", 1, 0},
        {"bytes above 0x7f sort after ASCII", "\xE3\x81\x82", "z", 0, 1},
        {"right-aligned numbers", "   80", " 8080", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CKVView::CompareRows(c.a, c.b, c.descending), c.expected);
    }
}

// The selected row must survive each rebuild of the shown item view. Row 2 is "two" because row 0
// is the new-task row.
TEST_F(TaskListView, StyleSwitchesKeepRowsAndSelection) {
    WriteTasks({{"one", "a"}, {"two", "b"}, {"three", "c"}});
    CKVView view(&m_host, nullptr);
    view.resize(500, 300);
    view.SelectRow(2);
    struct Style {
        int command;
        bool details;
        QListView::ViewMode mode;
        QListView::Flow flow;
        int iconSize;
    };
    const Style styles[] = {
        {kCmdViewLargeIcons, false, QListView::IconMode, QListView::LeftToRight, 32},
        {kCmdViewSmallIcons, false, QListView::ListMode, QListView::LeftToRight, 16},
        {kCmdViewList, false, QListView::ListMode, QListView::TopToBottom, 16},
        {kCmdViewDetails, true, QListView::ListMode, QListView::TopToBottom, 16},
    };
    for (const Style& style : styles) {
        SCOPED_TRACE(style.command);
        view.OnViewStyle(style.command);
        // The stored style index is the command's offset from kCmdViewLargeIcons.
        EXPECT_EQ(view.viewStyle(), style.command - kCmdViewLargeIcons);
        EXPECT_EQ(view.rowCount(), 4);
        EXPECT_EQ(view.selectedRow(), 2);
        EXPECT_EQ(view.CellText(2, 0), QStringLiteral("two"));
        QAbstractItemView* shown = view.currentItemView();
        EXPECT_EQ(shown->currentIndex().row(), 2);
        // Large icons use a 32-pixel icon size; the other three styles use 16 pixels.
        EXPECT_EQ(shown->iconSize(), QSize(style.iconSize, style.iconSize));
        if (style.details) {
            EXPECT_NE(qobject_cast<QTreeView*>(shown), nullptr);
        } else {
            auto* list = qobject_cast<QListView*>(shown);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->viewMode(), style.mode);
            EXPECT_EQ(list->flow(), style.flow);
            // Every list-based style wraps. Large and small icons flow left to right, while the
            // list style flows top to bottom.
            EXPECT_TRUE(list->isWrapping());
        }
    }
}

// The style is written when the view is destroyed, but column widths are written only when the
// view is in details at that moment. Otherwise the stored width stays at the seeded 55 even though
// it was changed to 177.
TEST_F(TaskListView, StoresStyleAtDestructionAndWidthsOnlyInDetails) {
    struct Case {
        const char* name;
        int command;
        std::uint32_t expectedWidth0;
    };
    const Case cases[] = {
        {"details stores the widths", kCmdViewDetails, 177},
        {"large icons leaves the widths", kCmdViewLargeIcons, 55},
        {"list leaves the widths", kCmdViewList, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reseeded for each case because a previous case may have stored 177.
        ASSERT_TRUE(WriteRegDword("ViewColumnWidth0", 55));
        {
            CKVView view(&m_host, nullptr);
            EXPECT_EQ(view.ColumnWidth(0), 55);
            view.SetColumnWidth(0, 177);
            view.OnViewStyle(c.command);
        }
        // The read defaults (99 and 0) differ from every expected value, so a missing entry fails
        // the check instead of passing by chance.
        EXPECT_EQ(ReadRegDword("ViewStyle", 99), static_cast<std::uint32_t>(c.command - 10000));
        EXPECT_EQ(ReadRegDword("ViewColumnWidth0", 0), c.expectedWidth0);
    }
}

// With no stored style the view starts at index 1, which shows a QTreeView. A stored 2 gives a
// QListView.
TEST_F(TaskListView, ReadsTheStoredStyleAndDefaultsToDetails) {
    {
        CKVView view(&m_host, nullptr);
        EXPECT_EQ(view.viewStyle(), 1);
    }
    ASSERT_TRUE(WriteRegDword("ViewStyle", 2));
    CKVView view(&m_host, nullptr);
    EXPECT_EQ(view.viewStyle(), 2);
    EXPECT_NE(qobject_cast<QListView*>(view.currentItemView()), nullptr);
}

TEST_F(TaskListView, DefaultColumnWidthsFitTheUsualContentAndTheSortedTitle) {
    CKVView view(&m_host, nullptr);
    ASSERT_EQ(view.viewStyle(), 1);
    auto* tree = qobject_cast<QTreeView*>(view.currentItemView());
    ASSERT_NE(tree, nullptr);
    const QFontMetrics metrics(tree->font());
    const QFontMetrics headerMetrics(tree->header()->font());
    // A last run's date and time, a long server name, a task name beside its icon.
    EXPECT_GT(view.ColumnWidth(7),
              metrics.horizontalAdvance(QStringLiteral("2026-12-13 00:00:00")));
    EXPECT_GT(view.ColumnWidth(3), metrics.horizontalAdvance(QStringLiteral("www.example.co.jp")));
    EXPECT_GT(view.ColumnWidth(0), metrics.horizontalAdvance(QStringLiteral("新しいタスクWeb-01")) +
                                       tree->iconSize().width());
    // Every title with its sort mark, right-aligned ones included, fits its section.
    for (int column = 0; column < 8; ++column) {
        // The header text already includes the two blanks, so appending "▼" measures the widest
        // title the section ever has to show.
        const QString title =
            tree->model()->headerData(column, Qt::Horizontal).toString() + QStringLiteral("▼");
        EXPECT_GT(view.ColumnWidth(column), headerMetrics.horizontalAdvance(title)) << column;
    }
}

TEST_F(TaskListView, FindRowMatchesTheWholeTextIgnoringCase) {
    WriteTasks({{"WebServer", "a"}, {"db", "b"}});
    CKVView view(&m_host, nullptr);
    struct Case {
        const char* text;
        int row;
    };
    // Matching is against the whole cell text without regard to case. A prefix such as "Web" or an
    // empty string finds nothing (-1), and the new-task text finds row 0.
    const Case cases[] = {{"WebServer", 1}, {"webserver", 1},    {"WEBSERVER", 1}, {"Web", -1},
                          {"db", 2},        {"新しいタスク", 0}, {"", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(view.FindRow(QString::fromUtf8(c.text)), c.row);
    }
    // Rows that a sort moved are found where they are now.
    for (int click = 0; click < 2; ++click) {
        view.OnColumnClick(0);
        for (const char* name : {"WebServer", "db"}) {
            const int row = view.FindRow(QString::fromUtf8(name));
            ASSERT_GT(row, 0);
            EXPECT_EQ(view.CellText(row, 0), QString::fromUtf8(name));
        }
    }
}

TEST_F(TaskListView, EnableRulesFollowCheckingSelectionAndRunState) {
    WriteTasks({{"idle", "a"}, {"busy", "b"}, {"unlisted", "c"}});
    CKVView view(&m_host, nullptr);
    // Loads the host's running list from the tasks. The third record is erased so "unlisted" (row
    // 3) has no entry, and record 1 ("busy", row 2) is marked running.
    m_host.m_running.Load(false);
    m_host.m_running.m_records.erase(m_host.m_running.m_records.begin() + 2);
    m_host.m_running.m_records[1]->SetRunState(TaskRunState::Running);
    struct Case {
        const char* name;
        bool checking;
        int row;
        bool newTask, edit, start, runNow;
    };
    // While checking is off, a new task and start are always allowed and editing needs a task row.
    // While it is on, only run-now is allowed, and only for a listed task that is idle.
    const Case cases[] = {
        {"off, nothing selected", false, -1, true, false, true, false},
        {"off, new-task row", false, 0, true, false, true, false},
        {"off, task row", false, 1, true, true, true, false},
        {"on, new-task row", true, 0, false, false, false, false},
        {"on, idle task", true, 1, false, false, false, true},
        {"on, running task", true, 2, false, false, false, false},
        {"on, task not in the running list", true, 3, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.m_checking = c.checking;
        view.SelectRow(c.row);
        EXPECT_EQ(view.CanNewTask(), c.newTask);
        EXPECT_EQ(view.CanEditTask(), c.edit);
        EXPECT_EQ(view.CanStartChecking(), c.start);
        EXPECT_EQ(view.CanRunNow(), c.runNow);
    }
    // Leaves the host not checking and the record idle when the test ends.
    m_host.m_checking = false;
    m_host.m_running.m_records[1]->SetRunState(TaskRunState::Idle);
}

// A view with only the new-task row has no task to check, so start is refused.
TEST_F(TaskListView, StartNeedsATaskRow) {
    CKVView view(&m_host, nullptr);
    EXPECT_EQ(view.rowCount(), 1);
    EXPECT_FALSE(view.CanStartChecking());
}

// Row 1 maps to record 0 and row 2 to record 1. Running an idle task now clears its last run to a
// null time, which makes it due. The running task's last run stays valid.
TEST_F(TaskListView, RunNowMakesAnIdleTaskDueAndLeavesARunningOne) {
    WriteTasks({{"idle", "a"}, {"busy", "b"}});
    CKVView view(&m_host, nullptr);
    m_host.m_checking = true;
    m_host.m_running.Load(false);
    for (auto& record : m_host.m_running.m_records) {
        record->m_lastExecDT = DateTime::FromParts(2024, 1, 2, 3, 4, 5);
    }
    m_host.m_running.m_records[1]->SetRunState(TaskRunState::Running);
    view.SelectRow(1);
    view.OnRunNow();
    view.SelectRow(2);
    view.OnRunNow();
    EXPECT_EQ(m_host.m_running.m_records[0]->m_lastExecDT.status(), DateTime::Status::Null);
    EXPECT_TRUE(m_host.m_running.m_records[1]->m_lastExecDT.IsValid());
    m_host.m_running.m_records[1]->SetRunState(TaskRunState::Idle);
    m_host.m_checking = false;
}

TEST_F(TaskListView, ModuleIconsFallBackForAFileWithoutIconsAndForAMissingFile) {
    namespace fs = std::filesystem;
    // A copy of /bin/true is a real file without icons, while "nosuchmodule" has no file at all.
    fs::copy_file("/bin/true", Dir() + "plainmod");
    AddCategory(3, "plain", "plainmod");
    AddCategory(4, "gone", "nosuchmodule");
    CKVView view(&m_host, nullptr);
    // New task (0), kvport (1), plainmod (2), nosuchmodule (3), running (4), failure (5): three
    // categories move failure to index 5.
    EXPECT_EQ(view.failureImage(), 5);
    EXPECT_EQ(view.ImageSource(0), QStringLiteral(":/kv/new-task.png"));
    EXPECT_EQ(view.ImageSource(2), QStringLiteral(":/kv/module-default.png"));
    EXPECT_EQ(view.ImageSource(3), QStringLiteral(":/kv/module-missing.png"));
    EXPECT_EQ(view.ImageSource(4), QStringLiteral(":/kv/running.png"));
    EXPECT_EQ(view.ImageSource(5), QStringLiteral(":/kv/failure.png"));
    // Every image must yield a pixmap at both icon sizes the styles use, including the fallbacks.
    for (int image = 0; image <= 5; ++image) {
        SCOPED_TRACE(image);
        EXPECT_FALSE(view.Image(image).pixmap(16, 16).isNull());
        EXPECT_FALSE(view.Image(image).pixmap(32, 32).isNull());
    }
}

TEST_F(TaskListView, ARealModuleCarriesItsOwnIcon) {
    namespace fs = std::filesystem;
    // Copies the built kvport module into the task directory, so category 2's image is taken from
    // the module itself ("module") instead of a fallback.
    fs::copy_file(std::string(KV_PROGRAM_DIR) + "/kvport", Dir() + "kvport");
    CKVView view(&m_host, nullptr);
    EXPECT_EQ(view.ImageSource(1), QStringLiteral("module"));
}

struct MenuEntry {
    QString text;
    bool enabled;
};

// Collects the text and enabled state of each action in the menu, skipping separators so that only
// commands are compared.
std::vector<MenuEntry> Entries(QMenu* menu) {
    std::vector<MenuEntry> entries;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            entries.push_back({action->text(), action->isEnabled()});
        }
    }
    return entries;
}

TEST_F(TaskListView, RowMenusOfferTheRowsCommandsWithTheirDefaults) {
    WriteTasks({{"web", "a"}});
    CKVView view(&m_host, nullptr);
    struct Case {
        const char* name;
        bool checking;
        int row;
        const char* menuId;
        const char* defaultText;
    };
    // Without a task row, the menu is "147" and defaults to a new task. On a task row it is "146",
    // and its default is editing while checking is off and running now while checking is on.
    const Case cases[] = {
        {"no selection", false, -1, "147", "新しいタスク(&N)"},
        {"new-task row", false, 0, "147", "新しいタスク(&N)"},
        {"task row while off", false, 1, "146", "タスクの編集(&E)"},
        {"task row while checking", true, 1, "146", "タスクを今すぐ実行(&E)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.m_checking = c.checking;
        view.SelectRow(c.row);
        // The test takes ownership of the returned menu and deletes it at the end of each case.
        std::unique_ptr<QMenu> menu(view.CreateRowMenu());
        EXPECT_EQ(menu->objectName(), QString::fromUtf8(c.menuId));
        ASSERT_NE(menu->defaultAction(), nullptr);
        EXPECT_EQ(menu->defaultAction()->text(), QString::fromUtf8(c.defaultText));
        const std::vector<MenuEntry> entries = Entries(menu.get());
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().text, QStringLiteral("表示(&V)"));
    }
    m_host.m_checking = false;
    view.SelectRow(1);
    std::unique_ptr<QMenu> menu(view.CreateRowMenu());
    std::vector<QString> texts;
    for (const MenuEntry& entry : Entries(menu.get())) {
        texts.push_back(entry.text);
    }
    EXPECT_EQ(texts, (std::vector<QString>{"タスクの編集(&E)", "タスクの削除(&D)",
                                           "タスクを今すぐ実行(&E)", "タスクのログを表示(&L)...",
                                           "表示(&V)"}));
    // The last entry opens the style submenu. Only the current style's action is checked, which is
    // "10001" for the default style.
    QMenu* styles = menu->actions().back()->menu();
    ASSERT_NE(styles, nullptr);
    std::vector<QString> styleTexts;
    for (QAction* action : styles->actions()) {
        styleTexts.push_back(action->text());
        EXPECT_EQ(action->isChecked(), action->objectName() == QStringLiteral("10001"));
    }
    EXPECT_EQ(styleTexts, (std::vector<QString>{"大きいアイコン(&G)", "小さいアイコン(&M)",
                                                "一覧(&L)", "詳細(&D)"}));
    // Triggering the first style action applies large icons straight away, which is style index 0.
    styles->actions().front()->trigger();
    EXPECT_EQ(view.viewStyle(), 0);
}

}  // namespace
}  // namespace view_test

namespace view_test {
namespace {

// A paint device that keeps the text drawn on it, line by line as the painter draws it.
class DrawnText : public QPaintDevice {
public:
    // One drawn text run and its baseline point in the device's coordinates.
    struct Piece {
        QPointF at;
        QString text;
    };
    explicit DrawnText(QSize size) : m_size(size) {}
    // The engine lives in a mutable member so it can be handed out from this const override.
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<Piece>& pieces() const { return m_engine.pieces; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return m_size.width();
            case PdmHeight:
                return m_size.height();
            case PdmWidthMM:
                // Converts pixels to millimetres at 96 dots per inch (25.4 / 96 = 254 / 960), so a
                // width of 640 pixels reports 169 mm.
                return m_size.width() * 254 / 960;
            case PdmHeightMM:
                return m_size.height() * 254 / 960;
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // Uses Qt's fixed scale for the scaled ratio, since the device itself reports a
                // ratio of 1.
                return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // An engine that accepts every drawing call and discards all of it except text.
    class Engine : public QPaintEngine {
    public:
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            // The point is mapped through the painter's transform, so runs drawn in translated
            // item coordinates land in viewport coordinates. That makes them comparable with
            // visualRect.
            pieces.push_back({painter()->transform().map(at), item.text()});
        }
        Type type() const override { return User; }
        std::vector<Piece> pieces;
    };
    QSize m_size;
    mutable Engine m_engine;
};

// The view shown in large icons at a font of points, and the text its list draws; list is null
// when the view has none.
struct LargeIconsDrawing {
    // Sets the font size before showing the view, then switches to large icons and processes
    // events so the list is laid out before rendering. The viewport is rendered only when a
    // QListView child exists; otherwise list stays null and nothing is drawn.
    LargeIconsDrawing(KVViewHost* host, double points) : view(host, nullptr) {
        QFont font = view.font();
        font.setPointSizeF(points);
        view.setFont(font);
        view.resize(640, 320);
        testing_support::ShowActive(&view);
        view.OnViewStyle(kCmdViewLargeIcons);
        QApplication::processEvents();
        list = view.findChild<QListView*>();
        if (list != nullptr) {
            drawn = std::make_unique<DrawnText>(list->viewport()->size());
            list->viewport()->render(drawn.get());
        }
    }
    CKVView view;
    QListView* list = nullptr;
    std::unique_ptr<DrawnText> drawn;
};

// Large icons: a name without blanks breaks between its Japanese characters onto a second line
// under the icon instead of being cut short with an ellipsis, at every font size (a line of
// mixed Latin and Japanese text can stand a pixel taller than the font's line spacing).
TEST_F(TaskListView, LargeIconsWrapAJapaneseNameWithoutBlanksOntoTwoLines) {
    const QString name = QStringLiteral("Webサーバー監視");
    WriteTasks({{name.toStdString(), "www.example"}, {"Web server watch", "www.example"}});
    for (const double points : {8.0, 9.0, 9.5, 10.0, 10.5, 12.0, 14.0}) {
        SCOPED_TRACE(points);
        LargeIconsDrawing drawing(&m_host, points);
        QListView* list = drawing.list;
        ASSERT_NE(list, nullptr);
        // Row 1 is the Japanese name without blanks and row 2 the Latin one with blanks; both are
        // expected on exactly two lines.
        for (int row = 1; row <= 2; ++row) {
            const QRect item = list->visualRect(list->model()->index(row, 0));
            ASSERT_TRUE(item.isValid());
            QString text;
            std::set<int> lines;
            for (const DrawnText::Piece& piece : drawing.drawn->pieces()) {
                // A text run belongs to an item when its baseline point falls inside the item's
                // visual rectangle.
                if (item.contains(piece.at.toPoint())) {
                    text += piece.text;
                    // Baselines are rounded to whole pixels, and each distinct value counts as one
                    // drawn line.
                    lines.insert(qRound(piece.at.y()));
                }
            }
            const QString expected = drawing.view.CellText(row, 0);
            // Blanks are removed before comparing, so a break that drops a space still counts as
            // the full name.
            EXPECT_EQ(text.remove(u' '), QString(expected).remove(u' '))
                << "drawn: " << text.toStdString();
            EXPECT_EQ(lines.size(), 2u) << expected.toStdString();
        }
        if (points == 10.0) {
            EXPECT_TRUE(
                testing_support::SaveScreenshot(list, QStringLiteral("view_large_icons_wrap.png")));
        }
    }
}

// Large icons: a name longer than the two lines its grid cell holds is drawn on exactly those two
// lines, the second ending in an ellipsis, and nothing of it is drawn below the cell (where the
// next row of icons would sit).
TEST_F(TaskListView, LargeIconsEndANameTooLongForItsCellWithAnEllipsisOnItsSecondLine) {
    struct Row {
        const char* name;
        QString text;
    };
    const Row rows[] = {
        {"Latin words with blanks",
         QStringLiteral("Primary web server of the northern data centre behind the load balancer")},
        {"Japanese without blanks",
         QStringLiteral("東京本社第二データセンター外部公開用ウェブサーバー死活監視")},
    };
    std::vector<TaskSpec> tasks;
    for (const Row& row : rows) {
        tasks.push_back({row.text.toStdString(), "www.example"});
    }
    WriteTasks(tasks);
    for (const double points : {8.0, 9.0, 10.0, 12.0}) {
        SCOPED_TRACE(points);
        LargeIconsDrawing drawing(&m_host, points);
        QListView* list = drawing.list;
        ASSERT_NE(list, nullptr);
        for (int row = 1; row <= static_cast<int>(std::size(rows)); ++row) {
            const Row& expected = rows[row - 1];
            SCOPED_TRACE(expected.name);
            const QRect item = list->visualRect(list->model()->index(row, 0));
            ASSERT_TRUE(item.isValid());
            // The grid cell the item sits in; the name's column reaches down to the next row.
            const QRect cell(item.topLeft(), list->gridSize());
            const QRect column(item.left(), item.top(), item.width(), list->viewport()->height());
            std::map<int, QString> lines;  // by baseline, top to bottom
            for (const DrawnText::Piece& piece : drawing.drawn->pieces()) {
                const QPoint at = piece.at.toPoint();
                if (column.contains(at)) {
                    EXPECT_TRUE(cell.contains(at))
                        << "drawn below the cell at " << at.y() << ": " << piece.text.toStdString();
                    lines[at.y()] += piece.text;
                }
            }
            // Exactly two baselines are expected inside the column. The loop skips to the next row
            // when none were drawn, because rbegin would be unusable on an empty map.
            EXPECT_EQ(lines.size(), 2u);
            if (lines.empty()) {
                continue;
            }
            const QString last = lines.rbegin()->second;
            EXPECT_TRUE(last.endsWith(QChar(0x2026))) << "last line: " << last.toStdString();
            // Joins both lines and drops the final ellipsis (U+2026). The drawn text, with blanks
            // removed, must then be a prefix of the full name.
            QString shown = lines.begin()->second + last;
            shown.chop(1);
            EXPECT_TRUE(QString(expected.text).remove(u' ').startsWith(shown.remove(u' ')))
                << "drawn: " << shown.toStdString();
        }
    }
}

TEST_F(TaskListView, ScreenshotsOfEveryStyleShowTheRows) {
    // The rows cover a Japanese name, an uninstalled category (99), and an empty server, so that
    // each style's screenshot shows these cases.
    WriteTasks({{"web", "www.example", 2, "80"},
                {"メール", "mail.example", 2, "25"},
                {"lost", "x.example", 99, "8080"},
                {"db", "", 2, "5432"}});
    CKVView view(&m_host, nullptr);
    view.resize(640, 320);
    testing_support::ShowActive(&view);
    view.SelectRow(2);
    for (int style = 0; style < 4; ++style) {
        SCOPED_TRACE(style);
        // Walks the four style commands by offset from kCmdViewLargeIcons, with row 2 kept
        // selected throughout. Five rows means the new-task row plus four tasks.
        view.OnViewStyle(kCmdViewLargeIcons + style);
        QApplication::processEvents();
        EXPECT_EQ(view.rowCount(), 5);
        EXPECT_TRUE(
            testing_support::SaveScreenshot(&view, QStringLiteral("view_style_%1.png").arg(style)));
    }
}

}  // namespace
}  // namespace view_test
