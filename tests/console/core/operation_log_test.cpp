/*
 * Checks how one operation log line is built from a task record and appended to the day's file
 * under the app directory's log folder, and which result codes the LogResult setting lets through.
 * The fixture registers two categories and a record with known values; its Write helper logs at
 * 12:10:06 on 2024-06-07, so lines go to 2024-06-07.kvl. Writes refused under a file-size limit,
 * the LogBacklog that holds them, and forked processes appending together are covered last.
 */
#include "console/core/operation_log.h"

#include "common/registry_access.h"
#include "console/core/CategoryTable.h"
#include "console/core/TaskRecord.h"
#include "console/core/log_backlog.h"
#include "tests/console/core/core_fixture.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Each UTF-8 title is preceded by one control byte and followed by a tab, except the last. There
// is no line end, so the tests add \n after it.
const std::string kHeader =
    "\x11\xE6\x97\xA5\xE6\x99\x82\t"                          // 日時
    "\x11\xE3\x82\xBF\xE3\x82\xB9\xE3\x82\xAF\xE5\x90\x8D\t"  // タスク名
    "\x11\xE3\x82\xAB\xE3\x83\x86\xE3\x82\xB4\xE3\x83\xAA\t"  // カテゴリ
    "\x11\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x90\xE3\x83\xBC\t"  // サーバー
    "\x13\xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88\t"              // ポート
    "\x12\xE7\xB5\x90\xE6\x9E\x9C\t"                          // 結果
    "\x13\xE5\xAE\x9F\xE8\xA1\x8C\xE6\x99\x82\xE9\x96\x93\t"  // 実行時間
    "\x11\xE8\xA9\xB3\xE7\xB4\xB0";                           // 詳細

class OperationLog : public console_test::CoreTest {
protected:
    // Category 20 is registered, so the record logs Port. Ticks 1000 and 2234 give the 1234msec
    // duration, and result 1 is success. m_lastExecDT is the 12:10:05 time printed in the line,
    // one second before the time Write passes in.
    void SetUp() override {
        m_categories.Add({10, "Ping", "kvping", "1.0"});
        m_categories.Add({20, "Port", "kvport", "1.0"});
        m_record.m_taskName = "T";
        m_record.m_category = 20;
        m_record.m_server = "S";
        m_record.m_port = 80;
        m_record.m_startTick = 1000;
        m_record.m_endTick = 2234;
        m_record.m_checkResult = 1;
        m_record.m_lastExecDT = DateTime::FromParts(2024, 6, 7, 12, 10, 5);
        m_record.m_resultText = "Connect OK";
    }
    static std::string LogFile(const char* day) {
        return GetAppDirectory() + "log/" + day + ".kvl";
    }
    static std::string Content(const char* day) { return testing_support::ReadFile(LogFile(day)); }
    // The time given chooses the day's file, not the time printed in the line. The result is
    // returned so callers can ASSERT on it, while the EXPECT shows the error text.
    bool Write(const DateTime& when = DateTime::FromParts(2024, 6, 7, 12, 10, 6)) {
        std::string error;
        const bool written = WriteLogLine(m_record, m_categories, when, &error);
        EXPECT_TRUE(written) << error;
        return written;
    }

    CCategoryTable m_categories;
    CTaskRecord m_record;
};

TEST_F(OperationLog, HeaderLineHasTheTitlesWithTheirAlignmentBytes) {
    EXPECT_EQ(LogHeaderLine(), kHeader);
}

TEST_F(OperationLog, NewFileHoldsTheHeaderThenTheLineForEachResultKind) {
    struct Row {
        int code;
        const char* expected;
    };
    // Result code to kind letter and text: 1 gives A and 成功, 0 gives H and 失敗, 2 gives E and 警告, 3
    // gives Q and 不明, and -1 gives no letter and N/A. Any other code, such as 9, is treated like
    // 3. The port is padded to width 5 and the duration to width 8 before msec.
    const Row rows[] = {
        {1, "A2024-06-07 12:10:05\tT\tPort\tS\t   80\t成功\t    1234msec\tConnect OK\n"},
        {0, "H2024-06-07 12:10:05\tT\tPort\tS\t   80\t失敗\t    1234msec\tConnect OK\n"},
        {2, "E2024-06-07 12:10:05\tT\tPort\tS\t   80\t警告\t    1234msec\tConnect OK\n"},
        {3, "Q2024-06-07 12:10:05\tT\tPort\tS\t   80\t不明\t    1234msec\tConnect OK\n"},
        {-1, "2024-06-07 12:10:05\tT\tPort\tS\t   80\tN/A\t    1234msec\tConnect OK\n"},
        {9, "Q2024-06-07 12:10:05\tT\tPort\tS\t   80\t不明\t    1234msec\tConnect OK\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // Removing the file makes each row start a new file, so each content is the header plus
        // one line.
        std::filesystem::remove(LogFile("2024-06-07"));
        m_record.m_checkResult = row.code;
        ASSERT_TRUE(Write());
        EXPECT_EQ(Content("2024-06-07"), kHeader + "\n" + row.expected);
    }
}

TEST_F(OperationLog, UnmeasuredFieldsAndUninstalledCategoryShowTheirMarks) {
    m_record.m_port = -1;
    m_record.m_endTick = 0;
    m_record.m_category = 99;
    m_record.m_lastExecDT = DateTime();
    m_record.m_resultText = "";
    // Each unmeasured value shows N/A: port -1, end tick 0 and a default date. Category 99 is not
    // registered, so it shows ERROR. The kind letter A still comes first, an empty result text
    // leaves the line ending in a tab, and LogLine adds no line end.
    EXPECT_EQ(LogLine(m_record, m_categories), "AN/A\tT\tERROR\tS\tN/A\t成功\tN/A\t");
}

TEST_F(OperationLog, ResultTextWithLineBreaksStaysOnOneLine) {
    // CR and LF are removed, not replaced by a space, so the three parts join as firstsecondthird;
    // the two writes plus the header give three line ends.
    m_record.m_resultText = "first\r\nsecond\nthird\r";
    ASSERT_TRUE(Write());
    ASSERT_TRUE(Write());
    const std::string content = Content("2024-06-07");
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 3);
    EXPECT_EQ(content.find('\r'), std::string::npos);
    EXPECT_NE(content.find("\tfirstsecondthird\n"), std::string::npos);
}

TEST_F(OperationLog, LaterLinesAppendWithoutAnotherHeader) {
    ASSERT_TRUE(Write());
    m_record.m_taskName = "U";
    ASSERT_TRUE(Write());
    const std::string content = Content("2024-06-07");
    EXPECT_EQ(content.find(kHeader), 0u);
    EXPECT_EQ(content.find(kHeader, 1), std::string::npos);
    EXPECT_NE(content.find("\nA2024-06-07 12:10:05\tU\t"), std::string::npos);
}

TEST_F(OperationLog, DayOfWritingChoosesTheFile) {
    // Ended just before midnight, logged just after it: the new day's file.
    m_record.m_lastExecDT = DateTime::FromParts(2024, 6, 7, 23, 59, 59);
    ASSERT_TRUE(Write(DateTime::FromParts(2024, 6, 8, 0, 0, 5)));
    EXPECT_FALSE(std::filesystem::exists(LogFile("2024-06-07")));
    EXPECT_EQ(
        Content("2024-06-08"),
        kHeader + "\nA2024-06-07 23:59:59\tT\tPort\tS\t   80\t成功\t    1234msec\tConnect OK\n");
    // Exactly midnight already belongs to the next day: the 9th gets its own file, which begins
    // with the header.
    ASSERT_TRUE(Write(DateTime::FromParts(2024, 6, 9, 0, 0, 0)));
    EXPECT_EQ(Content("2024-06-09").find(kHeader + "\n"), 0u);
}

TEST_F(OperationLog, WithoutAGivenTimeTheLocalDateNamesTheFile) {
    const DateTime before = DateTime::Now();
    std::string error;
    ASSERT_TRUE(WriteLogLine(m_record, m_categories, &error)) << error;
    const DateTime after = DateTime::Now();
    // The date may change between the two Now calls, so the file of either moment is accepted.
    const bool found =
        std::filesystem::exists(LogFilePath(before)) || std::filesystem::exists(LogFilePath(after));
    EXPECT_TRUE(found);
    EXPECT_EQ(LogFilePath(before), GetAppDirectory() + "log/" + before.Format("%Y-%m-%d") + ".kvl");
}

TEST(OperationLogFilter, EachResultKindNeedsItsOwnBit) {
    struct Row {
        int code;
        std::uint32_t bit;
    };
    // The bit each code needs: 1 for success, 2 for warning, 4 for failure, and 8 for every other
    // code, including 3, -1 and out-of-range values. For example, mask 5 allows codes 1 and 0 but
    // not 2.
    const Row rows[] = {{1, 1}, {2, 2}, {0, 4}, {3, 8}, {-1, 8}, {7, 8}, {-9, 8}};
    for (const Row& row : rows) {
        for (std::uint32_t mask = 0; mask < 16; ++mask) {
            SCOPED_TRACE("code " + std::to_string(row.code) + " mask " + std::to_string(mask));
            EXPECT_EQ(LogResultAllows(mask, row.code), (mask & row.bit) != 0);
        }
    }
}

TEST_F(OperationLog, LogResultSettingFiltersTheLines) {
    // LogResult 4 lets only failures through: of the five writes only task0 lands, so the file
    // holds the header and one line.
    ASSERT_TRUE(WriteRegDword("LogResult", 4));
    for (int code : {1, 2, 3, -1, 0}) {
        m_record.m_checkResult = code;
        m_record.m_taskName = "task" + std::to_string(code);
        ASSERT_TRUE(Write());
    }
    const std::string content = Content("2024-06-07");
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 2);
    EXPECT_NE(content.find("\nH2024-06-07 12:10:05\ttask0\t"), std::string::npos);
    // With 8, the line for -1 is written and the failure line for code 0 is not. The expected line
    // is built from the same record before writing.
    ASSERT_TRUE(WriteRegDword("LogResult", 8));
    m_record.m_checkResult = -1;
    const std::string noResultLine = LogLine(m_record, m_categories) + "\n";
    ASSERT_TRUE(Write());
    m_record.m_checkResult = 0;
    ASSERT_TRUE(Write());
    EXPECT_EQ(Content("2024-06-07"), content + noResultLine);
}

TEST_F(OperationLog, EmptyTaskNameWritesNothing) {
    m_record.m_taskName.clear();
    // An empty task name still counts as success, but nothing is written and no file is created.
    ASSERT_TRUE(Write());
    EXPECT_FALSE(std::filesystem::exists(LogFile("2024-06-07")));
}

TEST_F(OperationLog, MissingLogFolderIsCreated) {
    std::filesystem::remove_all(GetAppDirectory() + "log");
    ASSERT_TRUE(Write());
    EXPECT_EQ(Content("2024-06-07").find(kHeader), 0u);
}

TEST_F(OperationLog, UnwritableFolderLosesTheLineWithAnErrorText) {
    std::filesystem::remove_all(GetAppDirectory() + "log");
    // A plain file named log takes the folder's place, so writing must fail and give an error
    // text; the call with a default DateTime fails too.
    testing_support::WriteFile(GetAppDirectory() + "log", "not a folder");
    std::string error;
    EXPECT_FALSE(
        WriteLogLine(m_record, m_categories, DateTime::FromParts(2024, 6, 7, 0, 0, 0), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteLogLine(m_record, m_categories, DateTime(), &error));
}

TEST_F(OperationLog, LineWithoutRoomOnTheDiskLeavesNoPartBehind) {
    ASSERT_TRUE(Write());
    const std::string before = Content("2024-06-07");
    {
        // Room for a few bytes of the next line only: the write stops part-way.
        testing_support::ScopedFileSizeLimit limit(before.size() + 10);
        ASSERT_TRUE(limit.active());
        std::string error;
        EXPECT_FALSE(WriteLogLine(m_record, m_categories,
                                  DateTime::FromParts(2024, 6, 7, 12, 10, 7), &error));
        EXPECT_FALSE(error.empty());
    }
    // Whatever bytes the write put down before the limit stopped it are gone, leaving the file as
    // it was.
    EXPECT_EQ(Content("2024-06-07"), before);
    // Once there is room again the next line stands on a line of its own.
    ASSERT_TRUE(Write());
    const std::string after = Content("2024-06-07");
    // before is the header, a line end and one line. One more identical line therefore makes the
    // file 2 × before − header − 1 bytes long, and the appended bytes must equal the line that
    // follows the header's line end.
    ASSERT_EQ(after.size(), 2 * before.size() - kHeader.size() - 1);
    EXPECT_EQ(after.substr(before.size()), before.substr(kHeader.size() + 1));
}

TEST_F(OperationLog, LinesAFullDiskKeptOutGoInInOrderOnceThereIsRoom) {
    ASSERT_TRUE(Write());
    const std::string before = Content("2024-06-07");
    // The backlog holds lines that could not be written and, on a later Write, sends them oldest
    // first before the new line.
    LogBacklog backlog;
    {
        testing_support::ScopedFileSizeLimit limit(before.size() + 10);
        ASSERT_TRUE(limit.active());
        m_record.m_resultText = "second";
        EXPECT_FALSE(
            backlog.Write(m_record, m_categories, DateTime::FromParts(2024, 6, 7, 23, 0, 0)));
        // The third line is for the 8th, so the two held lines belong to different day files.
        m_record.m_resultText = "third";
        EXPECT_FALSE(
            backlog.Write(m_record, m_categories, DateTime::FromParts(2024, 6, 8, 0, 0, 1)));
        EXPECT_EQ(backlog.held(), 2u);
        EXPECT_FALSE(backlog.Flush());
        EXPECT_EQ(backlog.held(), 2u);
    }
    EXPECT_EQ(Content("2024-06-07"), before);
    EXPECT_FALSE(std::filesystem::exists(LogFile("2024-06-08")));
    m_record.m_resultText = "fourth";
    // Once there is room, a single Write sends both held lines and then its own, which empties the
    // backlog.
    EXPECT_TRUE(backlog.Write(m_record, m_categories, DateTime::FromParts(2024, 6, 8, 0, 0, 2)));
    EXPECT_EQ(backlog.held(), 0u);
    // Each held line went to the file of the day it was written for, before the later line.
    const std::string seventh = Content("2024-06-07");
    ASSERT_GT(seventh.size(), before.size());
    EXPECT_NE(seventh.substr(before.size()).find("\tsecond\n"), std::string::npos) << seventh;
    const std::string eighth = Content("2024-06-08");
    const std::size_t third = eighth.find("\tthird\n");
    const std::size_t fourth = eighth.find("\tfourth\n");
    ASSERT_NE(third, std::string::npos) << eighth;
    ASSERT_NE(fourth, std::string::npos) << eighth;
    EXPECT_LT(third, fourth);
    EXPECT_EQ(eighth.rfind(kHeader, 0), 0u);
}

TEST_F(OperationLog, NoTemporaryFileIsLeftBehind) {
    ASSERT_TRUE(Write());
    ASSERT_TRUE(Write());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(GetAppDirectory() + "log")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"2024-06-07.kvl"});
}

// Several processes race to create the day's file and then keep appending while a reader holds
// it open: one header, first; every line whole and present once.
TEST_F(OperationLog, ConcurrentProcessesNeitherLoseNorInterleaveLines) {
    constexpr int kProcesses = 6;
    constexpr int kLinesEach = 300;
    ASSERT_TRUE(WriteRegDword("LogResult", 15));
    m_record.m_resultText = std::string(300, 'r');  // long lines make a split write likelier
    // The pipe works as a start gate. Each child closes its own write end and reads until end of
    // file, which comes only when the parent closes its write end too, so all children start
    // together.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) > 0) {
            }
            int failures = 0;
            for (int i = 0; i < kLinesEach; ++i) {
                m_record.m_taskName = "p" + std::to_string(p) + "-" + std::to_string(i);
                failures +=
                    WriteLogLine(m_record, m_categories, DateTime::FromParts(2024, 6, 7, 12, 0, 0))
                        ? 0
                        : 1;
            }
            // _exit skips atexit handlers and static destructors, so the child ends without
            // running the test program's cleanup a second time. Status 1 tells the parent that
            // some write failed.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);  // all children start at once
    // A viewer opens the file as soon as it exists and holds it open.
    std::ifstream viewer;
    for (int tries = 0; tries < 10000 && !viewer.is_open(); ++tries) {
        viewer.open(LogFile("2024-06-07"), std::ios::binary);
        if (!viewer.is_open()) {
            usleep(1000);
        }
    }
    EXPECT_TRUE(viewer.is_open());
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::stringstream held;
    // This is read after all children finished. Matching the file on disk shows that the lines
    // went into the same file the viewer opened early, not into a file that replaced it.
    held << viewer.rdbuf();
    EXPECT_EQ(held.str(), Content("2024-06-07"));

    std::vector<std::string> expected;
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kLinesEach; ++i) {
            m_record.m_taskName = "p" + std::to_string(p) + "-" + std::to_string(i);
            expected.push_back(LogLine(m_record, m_categories));
        }
    }
    std::vector<std::string> lines;
    std::istringstream content(Content("2024-06-07"));
    for (std::string line; std::getline(content, line);) {
        lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kHeader);
    lines.erase(lines.begin());
    // Processes write in no fixed order, so both lists are sorted. Equal lists mean each line
    // appears once, whole, with nothing between its parts.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_TRUE(lines == expected);
}

}  // namespace
