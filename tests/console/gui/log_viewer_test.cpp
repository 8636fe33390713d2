// The log viewer over real log files: columns and their alignment, icons, the task filter,
// sorting with its marks, F5 keeping the position, the detail dialog, opening another file,
// and the export commands.

#include "common/registry_access.h"
#include "console/LogDetailDialog.h"
#include "console/LogTableModel.h"
#include "console/LogViewDialog.h"
#include "console/SelectAllEdit.h"
#include "console/core/DateTime.h"
#include "tests/console/gui/frame_fixture.h"
#include "tests/support/gui/gui_driver.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// KV_TEST_DATA_DIR must expand to a string literal. Per the tests below, the sample holds 7 lines,
// 3 of them for task web1.
const std::string kSample = std::string(KV_TEST_DATA_DIR) + "/logs/sample.kvl";

class LogViewer : public ConsoleTest {
protected:
    // Today's log is log/ plus today's date formatted %Y-%m-%d and ".kvl".
    std::string TodayPath() const {
        return m_dir.path() + "log/" + DateTime::Now().Format("%Y-%m-%d") + ".kvl";
    }
    // Overwrites so a test may put the file more than once.
    void PutToday() { fs::copy_file(kSample, TodayPath(), fs::copy_options::overwrite_existing); }
    // Opens a viewer the way the console does; the pickers answer with the given paths.
    std::unique_ptr<CLogViewDialog> Open(const std::string& filter = {},
                                         const QString& openAnswer = {},
                                         const QString& saveAnswer = {}) {
        // The filter and both pickers are set before show(). The open picker counts its calls and
        // returns openAnswer; the save picker records its request for later checks and returns
        // saveAnswer.
        auto viewer = std::make_unique<CLogViewDialog>();
        viewer->SetTaskFilter(filter);
        viewer->SetPickers(
            [this, openAnswer](QWidget*, const platform::OpenFileRequest&) {
                ++m_opened;
                return openAnswer;
            },
            [this, saveAnswer](QWidget*, const platform::OpenFileRequest& request) {
                m_saveRequest = request;
                return saveAnswer;
            });
        viewer->show();
        return viewer;
    }
    // Display text includes the sort mark and trailing blanks, so tests compare such as "タスク名  ".
    static QString Header(CLogViewDialog& viewer, int column) {
        return viewer.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    static QString Cell(CLogViewDialog& viewer, int row, int column) {
        return viewer.model()->index(row, column).data().toString();
    }

    int m_opened = 0;
    platform::OpenFileRequest m_saveRequest;
};

// With today's log present the open picker is never asked. The caption carries the date and label
// 1030 the full path, across 8 columns and 7 rows. The port header is right-aligned and the first
// column carries icons.
TEST_F(LogViewer, OpensTodaysLogWithItsColumnsIconsAndCaption) {
    PutToday();
    auto viewer = Open();
    ASSERT_TRUE(viewer->loaded());
    EXPECT_EQ(m_opened, 0);
    const std::string today = DateTime::Now().Format("%Y-%m-%d");
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("稼動ログ - ") + QString::fromStdString(today));
    EXPECT_EQ(viewer->findChild<QLabel*>("1030")->text(), QString::fromStdString(TodayPath()));
    ASSERT_EQ(viewer->model()->columnCount(), 8);
    EXPECT_EQ(Header(*viewer, 4), QStringLiteral("ポート  "));
    EXPECT_EQ(viewer->model()
                      ->headerData(4, Qt::Horizontal, Qt::TextAlignmentRole)
                      .value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(viewer->model()->rowCount(), 7);
    EXPECT_FALSE(viewer->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    // Every column is wide enough for its widest text.
    const QFontMetrics metrics(viewer->list()->font());
    // Column 7 must be wide enough for the longest detail text in the sample.
    EXPECT_GE(viewer->list()->columnWidth(7),
              metrics.horizontalAdvance(
                  QStringLiteral("ユーザーキャンセルで終了しました。結果はありません。")));
    EXPECT_TRUE(testing_support::SaveScreenshot(viewer.get(), "log_viewer.png"));
}

TEST_F(LogViewer, AFilteredViewerShowsTheTaskInItsCaptionAndOnlyItsLines) {
    PutToday();
    auto viewer = Open("web1");
    EXPECT_TRUE(viewer->windowTitle().endsWith(QStringLiteral(" : web1")));
    EXPECT_EQ(viewer->model()->rowCount(), 3);
}

TEST_F(LogViewer, SortMarksFollowTheSharedDirectionAndF5RestoresFileOrderAndPosition) {
    // 300 extra tab-separated lines make the list long enough to scroll.
    std::string log = ReadFile(kSample);
    for (int i = 0; i < 300; ++i) {
        log += "A2026-12-01 11:00:00\tt" + std::to_string(1000 + i) +
               "\tPort\th\t1\t成功\t1msec\tok\n";
    }
    WriteFile(TodayPath(), log);
    auto viewer = Open();
    viewer->resize(500, 300);
    // The first sort's direction comes from state shared between viewers, so either mark is
    // accepted and the expected first row follows from it.
    viewer->SortByColumn(1);
    const QString first = Header(*viewer, 1);
    const bool firstDescending = first.endsWith(QStringLiteral("▼"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("▼")) || first.endsWith(QStringLiteral("▲")));
    EXPECT_EQ(Cell(*viewer, 0, 1), firstDescending ? QStringLiteral("web1") : QStringLiteral("db"));
    viewer->SortByColumn(2);  // another column: the other direction
    EXPECT_EQ(Header(*viewer, 1), QStringLiteral("タスク名  "));
    EXPECT_TRUE(
        Header(*viewer, 2).endsWith(firstDescending ? QStringLiteral("▲") : QStringLiteral("▼")));

    // Read back, because the scroll bars clamp values to their range.
    viewer->list()->verticalScrollBar()->setValue(120);
    viewer->list()->horizontalScrollBar()->setValue(30);
    const int vertical = viewer->list()->verticalScrollBar()->value();
    const int horizontal = viewer->list()->horizontalScrollBar()->value();
    ASSERT_GT(vertical, 0);
    // Shift+F5 must not reload: a sort mark is still shown.
    testing_support::SendKey(viewer->list(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_TRUE(Header(*viewer, 2).contains(QStringLiteral("▲")) ||
                Header(*viewer, 2).contains(QStringLiteral("▼")));  // Shift+F5: nothing
    // A plain F5 reloads: marks cleared, file order back, all 307 rows, and both scroll positions
    // kept.
    testing_support::SendKey(viewer->list(), Qt::Key_F5);
    EXPECT_EQ(Header(*viewer, 2), QStringLiteral("カテゴリ  "));
    EXPECT_EQ(Cell(*viewer, 0, 1), QStringLiteral("web1"));  // file order again
    EXPECT_EQ(viewer->model()->rowCount(), 307);
    EXPECT_EQ(viewer->list()->verticalScrollBar()->value(), vertical);
    EXPECT_EQ(viewer->list()->horizontalScrollBar()->value(), horizontal);
}

TEST_F(LogViewer, DetailShowsEachTitleWithItsCellAndStopsAtBothEnds) {
    PutToday();
    auto viewer = Open("web1");
    viewer->list()->setCurrentIndex(viewer->model()->index(0, 0));
    // Built straight on the list and model; it opens on the current row as "title\t:cell" lines.
    CLogDetailDialog detail(viewer->list(), viewer->model());
    const QString text = detail.textEdit()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("日時\t:2026-12-01 10:00:00\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("ポート\t:80\n")));  // leading blanks removed
    detail.ShowEntry(-1);  // before the first row: nothing changes
    EXPECT_EQ(detail.textEdit()->toPlainText(), text);
    // ShowEntry steps from the current row: two steps of 1 move from row 0 to row 2, the last of
    // the 3 web1 rows.
    detail.ShowEntry(1);
    detail.ShowEntry(1);
    EXPECT_EQ(viewer->list()->currentIndex().row(), 2);
    const QString last = detail.textEdit()->toPlainText();
    // At the last row, Next (1053) leaves both the text and the current row unchanged.
    detail.findChild<QPushButton*>("1053")->click();  // after the last row
    EXPECT_EQ(detail.textEdit()->toPlainText(), last);
    EXPECT_EQ(viewer->list()->currentIndex().row(), 2);
}

// A double click as the mouse makes it: press, release, double click, release.
void DoubleClick(QWidget* target, const QPoint& at) {
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Buttons held are the left one except on release, as a real mouse reports.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, local, global, Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent delivers at once, so the detail dialog opens inside this call.
        QApplication::sendEvent(target, &event);
    }
}

TEST_F(LogViewer, ADoubleClickBelowTheRowsOpensAnEmptyDetailWhoseNextIsTheFirstRow) {
    PutToday();
    auto viewer = Open();
    viewer->resize(700, 500);
    // Lets the resize settle so the viewport height below is the new one.
    QApplication::processEvents();
    viewer->list()->selectRow(2);
    QWidget* area = viewer->list()->viewport();
    const QPoint below(20, area->height() - 5);
    // The point must lie below every row, or this would test a normal row double click.
    ASSERT_FALSE(viewer->list()->indexAt(below).isValid());
    bool shown = false;
    QString opened;
    QString next;
    testing_support::AnswerNextModal("CLogDetailDialog", [&](QWidget* modal) {
        shown = true;
        auto* detail = static_cast<CLogDetailDialog*>(modal);
        opened = detail->textEdit()->toPlainText();
        detail->findChild<QPushButton*>("1053")->click();
        next = detail->textEdit()->toPlainText();
        detail->accept();
    });
    // Though row 2 is selected, the detail opens empty and Next goes to the first row.
    DoubleClick(area, below);
    EXPECT_TRUE(shown) << "no detail dialog";
    EXPECT_EQ(opened, QString());
    EXPECT_TRUE(next.startsWith(QStringLiteral("日時\t:2026-12-01 10:00:00\n")))
        << next.toStdString();
    EXPECT_EQ(viewer->list()->currentIndex().row(), 0);
}

TEST_F(LogViewer, WithoutTodaysLogItAsksForAFileAndRefusesOtherExtensions) {
    const QString upper = QString::fromStdString(m_dir.path() + "log/OLD.KVL");
    fs::copy_file(kSample, upper.toStdString());
    testing_support::SeenMessageBox seen;
    testing_support::AnswerNextMessageBox(&seen);
    // With no log for today, the open picker is asked. An upper-case .KVL is refused with a
    // message, nothing is loaded, and the viewer closes once events are processed.
    auto refused = Open({}, upper);
    EXPECT_EQ(m_opened, 1);
    EXPECT_EQ(seen.text, QStringLiteral("Korvane の Log File では有りません。"));
    EXPECT_FALSE(refused->loaded());
    QApplication::processEvents();
    EXPECT_FALSE(refused->isVisible());  // nothing loaded: the viewer went

    const QString other = QString::fromStdString(m_dir.path() + "log/2026-01-02.kvl");
    fs::copy_file(kSample, other.toStdString());
    // A lowercase .kvl picked by the user loads, and its title is the file name without the
    // extension.
    auto viewer = Open({}, other);
    QApplication::processEvents();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->logTitle(), "2026-01-02");
    EXPECT_EQ(viewer->model()->rowCount(), 7);
}

TEST_F(LogViewer, ExportWritesTheChosenFileAndRefusesTheShownLog) {
    PutToday();
    const std::string target = m_dir.path() + "out.txt";
    auto viewer = Open("web1", {}, QString::fromStdString(target));
    // Exports the three web1 rows as text to the chosen file, writing four line ends. The save
    // picker suggests today's date with .txt.
    viewer->findChild<QAction*>("32794")->trigger();
    EXPECT_EQ(m_saveRequest.filter, QStringLiteral("Text Files (*.txt)"));
    EXPECT_TRUE(m_saveRequest.directory.endsWith(
        QString::fromStdString(DateTime::Now().Format("%Y-%m-%d") + ".txt")));
    const std::string text = ReadFile(target);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);

    const std::string before = ReadFile(TodayPath());
    // This viewer's save answer is the very log it shows.
    auto onItself = Open({}, {}, QString::fromStdString(TodayPath()));
    testing_support::SeenMessageBox seen;
    testing_support::AnswerNextMessageBox(&seen);
    // That target is refused with a message, and the log is left byte for byte.
    onItself->findChild<QAction*>("32795")->trigger();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(ReadFile(TodayPath()), before);
}

TEST_F(LogViewer, TheCsvCommandWritesCommaSeparatedLines) {
    PutToday();
    const std::string target = m_dir.path() + "out.csv";
    auto viewer = Open("web1", {}, QString::fromStdString(target));
    viewer->findChild<QAction*>("32793")->trigger();
    EXPECT_EQ(m_saveRequest.filter, QStringLiteral("CSV Files (*.csv)"));
    EXPECT_EQ(m_saveRequest.defaultSuffix, QStringLiteral("csv"));
    EXPECT_TRUE(m_saveRequest.directory.endsWith(
        QString::fromStdString(DateTime::Now().Format("%Y-%m-%d") + ".csv")));
    const std::string text = ReadFile(target);
    EXPECT_TRUE(text.starts_with("日時,タスク名,カテゴリ,サーバー,ポート,結果,実行時間,詳細\n"))
        << text;
    // Padding is kept in the cells ("   80", "      12msec"), and no tab remains anywhere.
    EXPECT_NE(text.find("\n2026-12-01 10:00:00,web1,Port,www.example.jp,   80,成功,      12msec,"
                        "Connect Success [www.example.jp] (1/3)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('\t'), std::string::npos);
}

TEST_F(LogViewer, AnUnreadableLogIsReportedAndTheViewerStaysOpenEmpty) {
    // A directory in place of today's log makes the read fail.
    std::filesystem::create_directory(TodayPath());  // a name that cannot be read as a file
    testing_support::SeenMessageBox seen;
    testing_support::AnswerNextMessageBox(&seen);
    auto viewer = Open();
    QApplication::processEvents();
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.text.isEmpty());
    // The read error is shown as critical. The viewer stays open and empty under its plain
    // caption, and the open picker is not asked, since the path exists.
    EXPECT_EQ(seen.icon, static_cast<int>(QMessageBox::Critical));
    EXPECT_FALSE(viewer->loaded());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("稼動ログ"));
    EXPECT_EQ(viewer->model()->rowCount(), 0);
    EXPECT_EQ(m_opened, 0);
}

TEST_F(LogViewer, ThePlacementIsStoredWhenItCloses) {
    PutToday();
    auto viewer = Open();
    viewer->setGeometry(40, 50, 600, 400);
    // Accepting stores the dialog's width and height under their own keys.
    viewer->accept();
    EXPECT_EQ(ReadRegDword("LogDlgWidth", 0), 600u);
    EXPECT_EQ(ReadRegDword("LogDlgHeight", 0), 400u);
}

}  // namespace
