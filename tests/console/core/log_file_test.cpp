// An operation log read for the viewer (columns, icons, filter, sort) and written out by the
// exports, against a small log in the tests' data.

#include "console/core/log_export.h"
#include "console/core/log_table.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Built from the KV_TEST_DATA_DIR preprocessor definition. The LogTable tests and the LogExport
// fixture both read this one sample, so what one test expects of its rows also holds in the other.
const std::string kSample = std::string(KV_TEST_DATA_DIR) + "/logs/sample.kvl";

// Collects one column's shown text in the table's current row order, so after SortByColumn it
// follows the sorted order. Comparing the whole vector also checks the row count.
std::vector<std::string> Column(const LogTable& table, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < table.rowCount(); ++row) {
        cells.emplace_back(table.cell(row, column));
    }
    return cells;
}

TEST(LogTable, ColumnsComeFromTheHeaderAndRowsFromLinesWithATab) {
    LogTable table;
    std::string error;
    ASSERT_TRUE(table.Load(kSample, "", &error)) << error;
    ASSERT_EQ(table.columnCount(), 8);
    EXPECT_EQ(table.title(0), "日時");
    EXPECT_EQ(table.title(4), "ポート");
    EXPECT_EQ(table.alignment(0), LogTable::Alignment::Left);
    EXPECT_EQ(table.alignment(4), LogTable::Alignment::Right);
    EXPECT_EQ(table.alignment(5), LogTable::Alignment::Center);
    // "no tab here" and the empty line are dropped.
    ASSERT_EQ(table.rowCount(), 7);
    const std::vector<LogTable::RowKind> kinds = {
        LogTable::RowKind::Success, LogTable::RowKind::Failure, LogTable::RowKind::Warning,
        LogTable::RowKind::Unknown, LogTable::RowKind::Other,   LogTable::RowKind::Success,
        LogTable::RowKind::Success};
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(table.kind(row), kinds[static_cast<std::size_t>(row)]) << row;
    }
    EXPECT_EQ(table.cell(0, 0), "2026-12-01 10:00:00");  // the letter is not shown
    EXPECT_EQ(table.cell(4, 0), "2026-12-01 10:04:00");  // no letter: nothing removed
    EXPECT_EQ(table.cell(5, 3), "");                     // fewer fields: empty cells
    EXPECT_EQ(table.cell(6, 7), "detail");               // more fields: not shown
    // What decides the detail column's width: the most bytes, and the most characters.
    EXPECT_EQ(table.widestCellByBytes(7), "ユーザーキャンセルで終了しました。結果はありません。");
    // Worked sizes: the Japanese text is 26 characters of three UTF-8 bytes each, so 78 bytes. The
    // ASCII text is 38 characters and 38 bytes. The byte measure and the character measure
    // therefore pick different cells.
    EXPECT_EQ(table.widestCellByCharacters(7), "Connect Success [www.example.jp] (1/3)");
}

TEST(LogTable, AFilterKeepsLinesWithTheTaskInAFieldButTheLast) {
    LogTable table;
    std::string error;
    // With a filter, Load keeps only the matching lines, in file order. The column titles still
    // come from the header.
    ASSERT_TRUE(table.Load(kSample, "web1", &error));
    // web1 as the task, and as another task's server; not the line whose last field alone is.
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"web1", "mail", "web1"}));
    // Loading again into the same table replaces its rows. A filter that matches no line leaves
    // the eight header columns and no rows.
    ASSERT_TRUE(table.Load(kSample, "nobody", &error));
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 8);
}

TEST(LogTable, AFilterTakesNeitherTheDetailTextNorALongerName) {
    TempDir dir;
    const std::string log = dir.path() + "2026-12-02.kvl";
    // Three cases against the filter web1: an exact task name, web1 only in the last field, and a
    // task name that merely starts with web1. Only the first survives, so matching takes whole
    // fields and skips the last one.
    WriteFile(log,
              "\x11日時\t\x11タスク名\t\x11詳細\n"
              "A2026-12-02 10:00:00\tweb1\tok\n"
              "H2026-12-02 10:01:00\tdb\tweb1\n"
              "H2026-12-02 10:02:00\tweb10\tdown\n");
    LogTable table;
    std::string error;
    ASSERT_TRUE(table.Load(log, "web1", &error)) << error;
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"web1"}));
}

TEST(LogTable, SortsByTheShownTextAsUnsignedBytesKeepingEqualRowsInOrder) {
    LogTable table;
    std::string error;
    ASSERT_TRUE(table.Load(kSample, "", &error));
    // false sorts ascending by the shown text, which has already lost its kind letters; the two
    // web1 rows end up at indices 5 and 6.
    table.SortByColumn(1, false);
    EXPECT_EQ(Column(table, 1),
              (std::vector<std::string>{"db", "long", "mail", "new", "short", "web1", "web1"}));
    // Equal names keep file order: the 10:00 line before the 10:02 one.
    EXPECT_EQ(table.cell(5, 0), "2026-12-01 10:00:00");
    // true sorts descending. The empty cell, the lowest byte string, lands last, and rows that tie
    // keep their earlier relative order.
    table.SortByColumn(5, true);
    // UTF-8 bytes, high bytes above ASCII: 警告 (E8) > 成功 (E6) > 失敗 (E5) > 不明 (E4) > N/A.
    EXPECT_EQ(Column(table, 5),
              (std::vector<std::string>{"警告", "成功", "成功", "失敗", "不明", "N/A", ""}));
}

TEST(LogTable, SortsRowsThatLackTheColumnFirstWithoutFailing) {
    TempDir dir;
    // The header parts below are split into separate literals because a hex escape takes every
    // following hex digit; written as one literal, the escape and the letter a would form one
    // out-of-range escape.
    const std::string path = dir.path() + "short.kvl";
    // Two lines end before the third column; one has it empty.
    WriteFile(path,
              "\x11"
              "a\t\x11"
              "b\t\x11"
              "c\n"
              "Ax\tq\tz\n"
              "Ay\tr\n"
              "Az\ts\t\n"
              "Aw\tt\n");
    LogTable table;
    std::string error;
    ASSERT_TRUE(table.Load(path, "", &error)) << error;
    ASSERT_EQ(table.rowCount(), 4);
    // Ascending: the two missing cells and the empty one all compare as empty text. They tie, so
    // they keep file order (y, z, w) ahead of x.
    table.SortByColumn(2, false);
    EXPECT_EQ(Column(table, 2), (std::vector<std::string>{"", "", "", "z"}));
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"y", "z", "w", "x"}));
    // Descending puts x first and the three ties again in file order, so the descending result is
    // not the ascending one reversed.
    table.SortByColumn(2, true);
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"x", "y", "z", "w"}));
}

TEST(LogTable, DamagedFilesShowWhatTheyCan) {
    TempDir dir;
    struct Row {
        const char* name;
        std::string bytes;
        int columns;
        int rows;
    };
    // Each case gives the bytes of a damaged log and the columns and rows Load must still find;
    // Load returns true for all of them. A file whose only line has a tab takes that line as the
    // header, even with no alignment bytes or no final line break. An invalid UTF-8 line with a
    // tab still counts as a row.
    const Row rows[] = {
        {"empty", "", 0, 0},
        {"header only",
         "\x11"
         "a\t\x13"
         "b\r\n",
         2, 0},
        {"no header line break",
         "\x11"
         "a\t\x13"
         "b",
         2, 0},
        {"not UTF-8", "t1\tt2\n\xff\xfe\x80\tx\xc3\n", 2, 1},
        {"missing header", "Hx\ty\tz\n", 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir.path() + "d.kvl", row.bytes);
        LogTable table;
        std::string error;
        ASSERT_TRUE(table.Load(dir.path() + "d.kvl", "", &error));
        EXPECT_EQ(table.columnCount(), row.columns);
        EXPECT_EQ(table.rowCount(), row.rows);
        // Reads every cell plus one column past the last, so cell must accept an out-of-range
        // column on these tables without failing; only the call matters, not its text.
        for (int r = 0; r < table.rowCount(); ++r) {
            for (int c = 0; c < table.columnCount() + 1; ++c) {
                (void)table.cell(r, c);
            }
        }
    }
    LogTable missing;
    std::string error;
    // A missing file is the case here that makes Load return false, and Load must then fill the
    // error text.
    EXPECT_FALSE(missing.Load(dir.path() + "none.kvl", "", &error));
    EXPECT_FALSE(error.empty());
}

class LogExport : public ::testing::Test {
protected:
    // Builds a request against the shared sample and returns the written file's content.
    // EXPECT_TRUE is used because gtest's fatal ASSERT macros only work in functions returning
    // void; a failed export still returns whatever the target holds.
    std::string Export(LogExportKind kind, const std::string& name, const std::string& filter) {
        LogExportRequest request;
        request.kind = kind;
        request.logPath = kSample;
        request.targetPath = m_dir.path() + name;
        request.logTitle = "2026-12-01";
        request.taskFilter = filter;
        request.programTitle = "Korvane 1.0";
        std::string error;
        EXPECT_TRUE(ExportLog(request, &error)) << error;
        return ReadFile(request.targetPath);
    }
    TempDir m_dir;
};

TEST_F(LogExport, TextAndCsvDropLettersAndAlignmentBytes) {
    // Text export with the filter web1: each title loses the byte before it, and each row loses
    // its kind letter. Fields keep their padding, such as the port in width 5, and a result text
    // with quotes, ampersand and angle brackets passes through unchanged.
    EXPECT_EQ(Export(LogExportKind::Text, "t.txt", "web1"),
              "日時\tタスク名\tカテゴリ\tサーバー\tポート\t結果\t実行時間\t詳細\n"
              "2026-12-01 10:00:00\tweb1\tPort\twww.example.jp\t   80\t成功\t      12msec\t"
              "Connect Success [www.example.jp] (1/3)\n"
              "2026-12-01 10:01:00\tmail\tPort\tweb1\t   25\t失敗\t    5012msec\t"
              "Connect Faild, <b>\"x\" & 'y'</b>, a\n"
              "2026-12-01 10:02:00\tweb1\tPing\twww.example.jp\tN/A\t警告\t     900msec\tweb1\n");
    const std::string csv = Export(LogExportKind::Csv, "c.csv", "");
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
              "日時,タスク名,カテゴリ,サーバー,ポート,結果,実行時間,詳細\n");
    // A result text with a comma and quotes stays one field, quoted with its quotes doubled.
    EXPECT_NE(csv.find("\n2026-12-01 10:01:00,mail,Port,web1,   25,失敗,    5012msec,"
                       "\"Connect Faild, <b>\"\"x\"\" & 'y'</b>, a\"\n"),
              std::string::npos);
    // No letter: the date keeps its first digit; the lines without TAB are exported too.
    EXPECT_NE(csv.find("\n2026-12-01 10:04:00,new,Port,host,N/A,N/A,N/A,\n"), std::string::npos);
    // The sample's last two lines come through as they are: the line with no tab, then an empty
    // line, each ended by LF.
    EXPECT_TRUE(csv.ends_with("\nno tab here\n\n"));
}

TEST_F(LogExport, CsvQuotesOnlyFieldsWithACommaAQuoteOrALineEnd) {
    const std::string log = m_dir.path() + "2026-12-02.kvl";
    // Every line here ends in CR LF, yet the output uses LF only. The CR before each LF is
    // therefore taken as the line end rather than kept in the last field, while the CR inside
    // cut\rhere is data.
    WriteFile(log,
              "\x11日時\t\x11タスク名\t\x11詳細\t\x11備考\r\n"
              "H2026-12-02 10:00:00\tweb1\t550 no, not here\t say \"hi\" \r\n"
              "E2026-12-02 10:01:00\tweb1\tcut\rhere\t'single' ; plain\r\n"
              "A2026-12-02 10:02:00\tweb1\t\t\"\r\n");
    LogExportRequest request;
    request.kind = LogExportKind::Csv;
    request.logPath = log;
    request.targetPath = m_dir.path() + "q.csv";
    std::string error;
    // Worked cases: a comma, a double quote or a CR inside a field brings quotes, with each inner
    // quote doubled, so a lone quote becomes four quote characters. Apostrophes, semicolons,
    // spaces and an empty field stay bare.
    ASSERT_TRUE(ExportLog(request, &error)) << error;
    EXPECT_EQ(ReadFile(request.targetPath),
              "日時,タスク名,詳細,備考\n"
              "2026-12-02 10:00:00,web1,\"550 no, not here\",\" say \"\"hi\"\" \"\n"
              "2026-12-02 10:01:00,web1,\"cut\rhere\",'single' ; plain\n"
              "2026-12-02 10:02:00,web1,,\"\"\"\"\n");
}

TEST_F(LogExport, AFilterTakesOnlyTheWholeTaskName) {
    const std::string log = m_dir.path() + "2026-12-02.kvl";
    WriteFile(log,
              "\x11日時\t\x11タスク名\t\x11詳細\n"
              "A2026-12-02 10:00:00\tweb1\tok\n"
              "H2026-12-02 10:01:00\tweb10\tdown\n"
              "H2026-12-02 10:02:00\tweb1x\tdown\n");
    for (const LogExportKind kind :
         {LogExportKind::Text, LogExportKind::Csv, LogExportKind::Html}) {
        SCOPED_TRACE(static_cast<int>(kind));
        LogExportRequest request;
        request.kind = kind;
        request.logPath = log;
        request.targetPath = m_dir.path() + "f.out";
        request.taskFilter = "web1";
        std::string error;
        ASSERT_TRUE(ExportLog(request, &error)) << error;
        const std::string text = ReadFile(request.targetPath);
        EXPECT_NE(text.find("10:00:00"), std::string::npos) << text;
        EXPECT_EQ(text.find("web10"), std::string::npos) << text;
        EXPECT_EQ(text.find("web1x"), std::string::npos) << text;
    }
}

TEST_F(LogExport, ATargetLinkIsWrittenThroughAndAnExistingTargetKeepsItsMode) {
    const std::string real = m_dir.path() + "kept/real.txt";
    fs::create_directories(m_dir.path() + "kept");
    fs::create_directories(m_dir.path() + "links");
    WriteFile(real, "old");
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    // Two chained relative links: chain.txt points to links/link.txt, which points to
    // ../kept/real.txt, resolved from the links directory.
    fs::create_symlink("../kept/real.txt", m_dir.path() + "links/link.txt");
    fs::create_symlink("links/link.txt", m_dir.path() + "chain.txt");
    const std::string text = Export(LogExportKind::Text, "chain.txt", "");
    EXPECT_NE(text.find("\tweb1\t"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(m_dir.path() + "chain.txt"));
    EXPECT_TRUE(fs::is_symlink(m_dir.path() + "links/link.txt"));
    EXPECT_EQ(ReadFile(real), text);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);

    // A link whose target is missing: the target is made.
    fs::create_symlink("kept/made.txt", m_dir.path() + "dangling.txt");
    // The dangling link points to kept/made.txt, which did not exist. The export creates it
    // through the link, and the link itself stays a link.
    EXPECT_EQ(Export(LogExportKind::Text, "dangling.txt", ""), text);
    EXPECT_TRUE(fs::is_symlink(m_dir.path() + "dangling.txt"));
    EXPECT_EQ(ReadFile(m_dir.path() + "kept/made.txt"), text);

    // A new file gets the usual mode.
    const mode_t mask = umask(022);
    umask(mask);
    Export(LogExportKind::Text, "new.txt", "");
    EXPECT_EQ(
        static_cast<unsigned>(fs::status(m_dir.path() + "new.txt").permissions() & fs::perms::mask),
        0666u & ~static_cast<unsigned>(mask));
    for (const auto& entry : fs::recursive_directory_iterator(m_dir.path())) {
        EXPECT_EQ(entry.path().string().find(".kvtmp"), std::string::npos) << entry.path();
    }
}

TEST_F(LogExport, HtmlEscapesTextsAndColoursRowsOnlyForDotHtml) {
    // A target ending in .html gets colours: a bgcolor on the body and on the header row, one
    // colour on the failure row and another on the warning row. The success row gets none and is
    // written as <tr > with a space. The characters <, >, ", & and ' are escaped as entities.
    const std::string coloured = Export(LogExportKind::Html, "r.html", "web1");
    EXPECT_EQ(coloured,
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n"
              "<head>\n<meta content=\"text/html; charset=utf-8\" http-equiv=Content-Type>\n"
              "<title>Korvane 1.0 Log [2026-12-01 : web1]</title>\n</head>\n"
              "<body bgcolor='#F5FFFA'>\nKorvane 1.0 Log [2026-12-01 : web1]<br><br>\n"
              "<table border>\n"
              "<tr bgcolor='#CCFFFF'><th nowrap>日時</th><th nowrap>タスク名</th><th nowrap>"
              "カテゴリ</th><th nowrap>サーバー</th><th nowrap>ポート</th><th nowrap>結果</th>"
              "<th nowrap>実行時間</th><th nowrap>詳細</th></tr>\n"
              "<tr ><td nowrap>2026-12-01 10:00:00</td><td nowrap>web1</td><td nowrap>Port</td>"
              "<td nowrap>www.example.jp</td><td nowrap>   80</td><td nowrap>成功</td>"
              "<td nowrap>      12msec</td><td nowrap>Connect Success [www.example.jp] (1/3)"
              "</td></tr>\n"
              "<tr bgcolor='#FFCCCC'><td nowrap>2026-12-01 10:01:00</td><td nowrap>mail</td>"
              "<td nowrap>Port</td><td nowrap>web1</td><td nowrap>   25</td><td nowrap>失敗</td>"
              "<td nowrap>    5012msec</td><td nowrap>Connect Faild, &lt;b&gt;&quot;x&quot; "
              "&amp; &#39;y&#39;&lt;/b&gt;, a</td></tr>\n"
              "<tr bgcolor='#FFFF99'><td nowrap>2026-12-01 10:02:00</td><td nowrap>web1</td>"
              "<td nowrap>Ping</td><td nowrap>www.example.jp</td><td nowrap>N/A</td>"
              "<td nowrap>警告</td><td nowrap>     900msec</td><td nowrap>web1</td></tr>\n"
              "</table>\n</body>\n</html>\n");
    // The same export to .htm writes no bgcolor anywhere but keeps the space in <body > and <tr >.
    // With no filter, the 10:03 and 10:04 lines appear too.
    const std::string plain = Export(LogExportKind::Html, "r.htm", "");
    EXPECT_EQ(plain.find("bgcolor"), std::string::npos);
    EXPECT_NE(plain.find("<body >\n"), std::string::npos);
    EXPECT_NE(plain.find("<tr ><td nowrap>2026-12-01 10:03:00</td>"), std::string::npos);
    EXPECT_NE(plain.find("<tr ><td nowrap>2026-12-01 10:04:00</td>"), std::string::npos);
}

TEST_F(LogExport, RefusesToWriteOverTheLogItReads) {
    const std::string log = m_dir.path() + "2026-12-01.kvl";
    fs::copy_file(kSample, log);
    const std::string before = ReadFile(log);
    LogExportRequest request;
    request.logPath = log;
    // The target reaches the log through ./, so the two path strings differ. The export must still
    // see that they are one file and leave it untouched.
    request.targetPath = m_dir.path() + "./2026-12-01.kvl";
    std::string error;
    EXPECT_FALSE(ExportLog(request, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(log), before);
}

TEST_F(LogExport, AFailedExportLeavesAnExistingTargetAndNoPartialFile) {
    WriteFile(m_dir.path() + "old.txt", "kept");
    LogExportRequest request;
    request.logPath = kSample;
    request.targetPath = m_dir.path() + "old.txt";
    std::string error;
    {
        testing_support::ScopedFileSizeLimit limit(64);
        EXPECT_FALSE(ExportLog(request, &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(m_dir.path() + "old.txt"), "kept");
    // The failed export keeps the old target content, and no file named as the target plus .kvtmp
    // may remain.
    EXPECT_FALSE(fs::exists(m_dir.path() + "old.txt.kvtmp"));
}

}  // namespace
