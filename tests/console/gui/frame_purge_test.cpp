// Timer 1002: old operation logs go when log deletion is on; nothing else is touched.

#include "common/registry_access.h"
#include "console/MainFrame.h"
#include "console/command_ids.h"
#include "tests/console/gui/frame_fixture.h"
#include "tests/support/gui/gui_driver.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;

// Drives the purge handler directly through OnPurgeTimer, so no event loop or waiting on timer
// 1002 is needed; files get chosen modification times to probe the age cutoff.
class LogPurge : public ConsoleTest {
protected:
    // Writes log/<name> last written daysAgo days before now (negative: in the future).
    std::string MakeFile(const std::string& name, double daysAgo) {
        const std::string path = m_dir.path() + "log/" + name;
        WriteFile(path, "x\n");
        // Fractional days let a row sit just either side of a boundary: 0.01 day is 864 s. A
        // negative daysAgo subtracts a negative age, which puts the time in the future.
        const auto age = std::chrono::duration_cast<fs::file_time_type::duration>(
            std::chrono::duration<double, std::ratio<86400>>(daysAgo));
        // Set after WriteFile, because the write itself would reset the modification time to now.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }
    static bool Exists(const std::string& path) { return fs::exists(path); }
};

// With a span of 0 every lowercase .kvl file goes, even one written this instant. The upper-case
// extension, another extension and a directory named like a log all stay, whatever their age.
TEST_F(LogPurge, SpanZeroDeletesTodaysLogButNoOtherKindOfFile) {
    ASSERT_TRUE(WriteRegDword("DeleteLog", 1));
    ASSERT_TRUE(WriteRegDword("DeleteLogSpan", 0));
    const std::string today = MakeFile("korvane20261201.kvl", 0);
    const std::string old = MakeFile("korvane20250101.kvl", 300);
    const std::string sendError = MakeFile("senderror20261201.log", 300);
    const std::string upper = MakeFile("korvane20250102.KVL", 300);
    const std::string folder = m_dir.path() + "log/folder.kvl";
    fs::create_directory(folder);
    // The directory is aged like the old files, so only its kind can explain why it survives.
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(24 * 300));

    CMainFrame frame;
    frame.OnPurgeTimer();
    EXPECT_FALSE(Exists(today));
    EXPECT_FALSE(Exists(old));
    EXPECT_TRUE(Exists(sendError));
    EXPECT_TRUE(Exists(upper));
    EXPECT_TRUE(Exists(folder));
}

TEST_F(LogPurge, OnlyLogsAtLeastTheSpanOldGo) {
    ASSERT_TRUE(WriteRegDword("DeleteLog", 1));
    struct Row {
        const char* name;
        double daysAgo;
        bool kept;
    } rows[] = {
        {"a.kvl", 121, false}, {"b.kvl", 120.01, false}, {"c.kvl", 119.99, true},
        {"d.kvl", 1, true},    {"e.kvl", -1, true},
    };
    for (const Row& row : rows) {
        MakeFile(row.name, row.daysAgo);
    }
    CMainFrame frame;  // DeleteLogSpan absent: 120 days
    frame.OnPurgeTimer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Exists(m_dir.path() + "log/" + row.name), row.kept);
    }
}

// Each pass builds a fresh frame over a 400-day-old log: the log survives only when DeleteLog is
// 0. In both passes the timer starts at 1000 ms and is left active at 600000 ms once the handler
// has run.
TEST_F(LogPurge, WithDeletionOffNothingGoesAndTheTimerKeepsItsRhythm) {
    for (const std::uint32_t deleteLog : {0u, 1u}) {
        SCOPED_TRACE(deleteLog);
        ASSERT_TRUE(WriteRegDword("DeleteLog", deleteLog));
        ASSERT_TRUE(WriteRegDword("DeleteLogSpan", 0));
        const std::string log = MakeFile("korvane20250101.kvl", 400);
        CMainFrame frame;
        auto* timer = frame.findChild<QTimer*>("1002");
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 1000);  // the first purge comes a second after creation
        frame.OnPurgeTimer();
        EXPECT_EQ(Exists(log), deleteLog == 0);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 600000);
    }
}

// The handler must neither throw nor recreate the removed folder.
TEST_F(LogPurge, AMissingLogFolderIsNoError) {
    fs::remove_all(m_dir.path() + "log");
    ASSERT_TRUE(WriteRegDword("DeleteLog", 1));
    CMainFrame frame;
    frame.OnPurgeTimer();
    EXPECT_FALSE(Exists(m_dir.path() + "log"));
}

}  // namespace

namespace {

// Confirming the log settings dialog purges at once with the new span: a 300-day-old log goes
// under 30 days, a 1-day-old one stays, and 30 is stored.
TEST_F(LogPurge, SwitchingDeletionOnInTheLogSettingsPurgesAtOnce) {
    const std::string old = MakeFile("korvane20250101.kvl", 300);
    const std::string recent = MakeFile("korvane20261201.kvl", 1);
    CMainFrame frame;
    // Set up before the trigger: the dialog runs modally inside trigger() and is answered there.
    testing_support::AnswerNextModal("CLogSettingsDialog", [](QWidget* modal) {
        // DeleteLog is not stored here, so this click ticks deletion on, which enables the day
        // field 1040.
        modal->findChild<QCheckBox*>(QStringLiteral("1041"))->click();
        modal->findChild<QLineEdit*>(QStringLiteral("1040"))->setText(QStringLiteral("30"));
        static_cast<QDialog*>(modal)->accept();
    });
    frame.action(kCmdLogSettings)->trigger();
    EXPECT_FALSE(Exists(old));  // not ten minutes later
    EXPECT_TRUE(Exists(recent));
    EXPECT_EQ(ReadRegDword("DeleteLogSpan", 0), 30u);
}

}  // namespace
