// The real kvport program in a program directory of its own.

#include "common/registry_access.h"
#include "platform/named.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/command.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Runs the built program in a temporary program directory of its own, against a loopback listener
// started in SetUp. Tasks are written as profile sections into the directory's data file, and
// results are read back from the same file.
class PortModule : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_listener.Start()); }

    void AddTask(const std::string& name, int port, int retries = 0) {
        const std::string file = m_dir.DataFile();
        for (auto [key, value] : {std::pair<const char*, std::string>{"EnableTask", "1"},
                                  {"Category", "2"},
                                  {"Server", "127.0.0.1"},
                                  {"Port", std::to_string(port)},
                                  {"Interval", "3"},
                                  {"RetryCount", std::to_string(retries)},
                                  {"TroubleAction", "14"}}) {
            ASSERT_TRUE(platform::WriteProfileString(file, name, key, value));
        }
    }
    // The "<absent>" default lets a test tell a missing key from an empty value.
    std::string Result(const std::string& name, const char* key) const {
        return platform::ReadProfileString(m_dir.DataFile(), name, key, "<absent>");
    }
    // Returns the exit code; a run ended by a signal fails the test, and the message then reports
    // status.code as the signal.
    int Run(const std::vector<std::string>& args) {
        const platform::ExitStatus status = m_dir.Run("kvport", args);
        EXPECT_FALSE(status.signalled) << "signal " << status.code;
        return status.code;
    }

    testing_support::TempProgramDir m_dir{"kvport"};
    testing_support::LoopbackListener m_listener;
};

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
};

// Each row gives one argument list and the exit code it must end with. The codes are -10 when no
// usable switch is present, -9 when the named task is missing or unusable, and 0 when a task runs.
// The task switch is case-sensitive, as the lower-case row shows.
TEST_F(PortModule, SwitchesGiveTheirExitCodes) {
    AddTask("Web 1", m_listener.port());
    AddTask("ab", m_listener.port());
    const ExitCase cases[] = {
        {"no arguments", {}, -10},
        {"only plain arguments", {"TaskName(Web 1)", "x"}, -10},
        {"empty task name", {"/TaskName()"}, -10},
        {"lower-case task switch", {"/taskname(Web 1)"}, -10},
        {"silent alone runs the task +", {"/s"}, -9},
        {"missing task", {"/TaskName(nothing)"}, -9},
        {"missing closing parenthesis", {"/TaskName(abc"}, 0},
        {"task run", {"/TaskName(Web 1)"}, 0},
        {"edit of a missing task", {"/EditTaskName(nothing)"}, -9},
        {"task name of 1,000 characters", {"/TaskName(" + std::string(1000, 'n') + ")"}, -9},
        {"junk bytes", {"/TaskName(\xff\xfe\x80)"}, -9},
    };
    for (const ExitCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Read before the run so that a refused run can be shown to have written nothing.
        const std::string before = ReadFile(m_dir.DataFile());
        EXPECT_EQ(Run(row.args), row.exitCode);
        if (row.exitCode != 0) {
            EXPECT_EQ(ReadFile(m_dir.DataFile()), before) << "the data file was touched";
        }
    }
    // Only two rows exit 0, and the nonzero rows leave the file unchanged. So "ab" can only have
    // got its result from "/TaskName(abc", the row without a closing parenthesis.
    EXPECT_EQ(Result("Web 1", "CheckResult"), "1");
    EXPECT_EQ(Result("ab", "CheckResult"), "1");
}

// A run writes CheckResult and ReusltDescription into its own section only; the neighbour gets
// neither, and the task's Server key is kept.
TEST_F(PortModule, RunWritesTheResultKeysOfItsOwnSectionOnly) {
    AddTask("ok", m_listener.port());
    AddTask("other", m_listener.port());
    ASSERT_EQ(Run({"/TaskName(ok)"}), 0);
    EXPECT_EQ(Result("ok", "CheckResult"), "1");
    EXPECT_TRUE(std::regex_match(Result("ok", "ReusltDescription"),
                                 std::regex("Port Checking Successful : Server 127\\.0\\.0\\.1 : "
                                            "Port No \\d+ : Connect Time \\d+ms")));
    EXPECT_EQ(Result("other", "CheckResult"), "<absent>");
    EXPECT_EQ(Result("ok", "Server"), "127.0.0.1");
}

// A 1000-character name runs when such a section exists, while the same length naming a missing
// task gives -9 in the switch table.
TEST_F(PortModule, LongTaskNameRuns) {
    const std::string name(1000, 't');
    AddTask(name, m_listener.port());
    EXPECT_EQ(Run({"/TaskName(" + name + ")"}), 0);
    EXPECT_EQ(Result(name, "CheckResult"), "1");
}

// A refused port is a failed check, not a failed program: the exit code is 0, and the single
// attempt (retries 0) is recorded as failure.
TEST_F(PortModule, RefusedPortIsAFailedCheckNotAFailedProgram) {
    AddTask("down", testing_support::FreeLoopbackPort());
    EXPECT_EQ(Run({"/TaskName(down)"}), 0);
    EXPECT_EQ(Result("down", "CheckResult"), "0");
    EXPECT_EQ(Result("down", "ReusltDescription").rfind("Port Checking Faild with 1 times", 0), 0u);
}

// The file-size limit passes to the module, so the data file with the result added cannot be
// written: the run reports it with its exit code and the file stays as it was. The module is
// started directly, so it inherits the ignored SIGXFSZ and sees the failed write as a full disk
// shows it.
TEST_F(PortModule, ResultThatCannotBeWrittenEndsWithMinusEightAndKeepsTheFile) {
    AddTask("full", m_listener.port());
    AddTask("other", m_listener.port());
    const std::string before = ReadFile(m_dir.DataFile());
    testing_support::CommandResult run;
    {
        // The limit equals the current file size, so writing the file with the result added would
        // exceed it; leaving the block lifts the limit before the unlimited run below.
        testing_support::ScopedFileSizeLimit limit(before.size());
        ASSERT_TRUE(limit.active());
        run = testing_support::RunCommand({m_dir.ProgramPath("kvport"), "/TaskName(full)"});
    }
    EXPECT_EQ(run.code, -8) << run.output;
    EXPECT_EQ(ReadFile(m_dir.DataFile()), before);
    // A failed write must not leave a temporary file behind; any directory entry whose name
    // contains ".kvtmp-" counts as a leftover.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".kvtmp-"), std::string::npos)
            << entry.path();
    }
    // The same run without the limit writes its result.
    EXPECT_EQ(Run({"/TaskName(full)"}), 0);
    EXPECT_EQ(Result("full", "CheckResult"), "1");
}

struct MalformedCase {
    const char* name;
    std::string content;
    int exitCode;
    const char* server;  // the Server the run must have used, when it ran
};

TEST_F(PortModule, MalformedDataFilesHaveADefinedOutcome) {
    const std::string port = std::to_string(m_listener.port());
    const std::string task = "[t]\nEnableTask=1\nServer=127.0.0.1\nInterval=3\nPort=" + port +
                             "\nRetryCount=0\nTroubleAction=14";
    // A fixed formula fills the junk, so runs are repeatable. Because 131 is odd, each 256
    // consecutive bytes take every value from 0 to 255, NUL included.
    std::string junk(4096, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i) {
        junk[i] = static_cast<char>((i * 131 + 7) % 256);
    }
    const MalformedCase cases[] = {
        {"binary junk only", junk, -9, nullptr},
        {"junk around a section", junk + "\n" + task + "\n" + junk, 0, "127.0.0.1"},
        {"no trailing newline", task, 0, "127.0.0.1"},
        {"CR LF line ends", std::regex_replace(task, std::regex("\n"), "\r\n") + "\r\n", 0,
         "127.0.0.1"},
        {"duplicate sections, first wins",
         task + "\n[T]\nEnableTask=1\nServer=localhost\nInterval=3\nPort=1\nRetryCount=0\n"
                "TroubleAction=14\n",
         0, "127.0.0.1"},
        {"ten megabyte value", task + "\nOtherAccount=" + std::string(10 << 20, 'm') + "\n", 0,
         "127.0.0.1"},
        {"empty file", "", -9, nullptr},
    };
    for (const MalformedCase& row : cases) {
        SCOPED_TRACE(row.name);
        WriteFile(m_dir.DataFile(), row.content);
        EXPECT_EQ(Run({"/TaskName(t)"}), row.exitCode);
        if (row.server != nullptr) {
            EXPECT_EQ(Result("t", "CheckResult"), "1");
            EXPECT_NE(Result("t", "ReusltDescription").find(row.server), std::string::npos);
        }
    }
}

// A FIFO planted where a lock object's file lives must make the run stop with -12 and a message
// naming that path. The data file must be left untouched. The lock folder is created owner-only
// before anything is planted.
TEST_F(PortModule, PlantedLockFileEndsTheRunWithAClearErrorNotAHang) {
    AddTask("Web 1", m_listener.port());
    const std::string objects = m_dir.path() + "run/korvane/";
    ASSERT_TRUE(std::filesystem::create_directories(objects));
    std::filesystem::permissions(objects, std::filesystem::perms::owner_all);
    const std::string planted[] = {
        "JIJWURIMZOGHQQRZXTGCYBKZXBZVUPJPILMYMHYEPJENO",  // the stop lock
        "EXXHVKBRYZXECQGSJSGSUWRWARPNAFOCPGLJ",           // the resolver lock
    };
    for (const std::string& name : planted) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mkfifo((objects + name).c_str(), 0600), 0);
        const std::string before = ReadFile(m_dir.DataFile());
        // The guard only ends a hang; "timeout" then exits 124.
        const testing_support::CommandResult result = testing_support::RunCommand(
            {"timeout", "-s", "KILL", "20", m_dir.ProgramPath("kvport"), "/TaskName(Web 1)"});
        EXPECT_EQ(result.code, -12) << result.output;
        EXPECT_NE(result.output.find("the lock folder cannot be used safely"), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find(objects + name), std::string::npos) << result.output;
        EXPECT_EQ(ReadFile(m_dir.DataFile()), before) << "the data file was touched";
        // Removed so that the next row's FIFO is the only planted entry.
        std::filesystem::remove(objects + name);
    }
}

// The test holds the resolver lock for the whole run, and a numeric server must not wait on it:
// the run ends with 0 rather than being killed.
TEST_F(PortModule, NumericServerRunsWhileANameLookupHoldsTheResolverLock) {
    AddTask("Web 1", m_listener.port());
    platform::NamedLock resolver;
    ASSERT_TRUE(resolver.Open("EXXHVKBRYZXECQGSJSGSUWRWARPNAFOCPGLJ"));
    ASSERT_TRUE(resolver.Acquire());
    // The guard only ends a run queued behind the lock for good; "timeout" then ends it.
    const testing_support::CommandResult result = testing_support::RunCommand(
        {"timeout", "-s", "KILL", "20", m_dir.ProgramPath("kvport"), "/TaskName(Web 1)"});
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(Result("Web 1", "CheckResult"), "1");
}

// With every display variable removed, the dialog switches must end with -11 and a reason after a
// fixed prefix. Deleting the GUI library changes the reason to the library's name. The deletion
// stays for the rest of the loop, so that row must remain last.
TEST(PortModuleDialog, DialogThatCannotBeShownSaysWhy) {
    testing_support::TempProgramDir dir{"kvport", "kvport-gui.so"};
    testing_support::PutSection(dir.DataFile(), "kept",
                                {{"EnableTask", "1"},
                                 {"Category", "2"},
                                 {"Server", "127.0.0.1"},
                                 {"Port", "80"},
                                 {"Interval", "3"},
                                 {"RetryCount", "0"},
                                 {"TroubleAction", "14"}});
    struct Case {
        const char* name;
        bool removeLibrary;
        std::string args;
        std::string reason;
    };
    const Case cases[] = {
        {"no display, new task", false, "/NewTaskName(fresh)", "no display"},
        {"no display, existing task", false, "/EditTaskName(kept)", "no display"},
        {"library missing", true, "/NewTaskName(fresh)", "kvport-gui.so"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.removeLibrary) {
            std::filesystem::remove(dir.ProgramPath("kvport-gui.so"));
        }
        const testing_support::CommandResult result =
            testing_support::RunCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                         "QT_QPA_PLATFORM", dir.ProgramPath("kvport"), row.args});
        EXPECT_EQ(result.code, -11);
        const std::string prefix = "kvport: the task dialog cannot be shown: ";
        // The reason is searched only after the prefix, so the same words elsewhere in the output
        // cannot satisfy the check.
        const std::size_t at = result.output.find(prefix);
        ASSERT_NE(at, std::string::npos) << result.output;
        EXPECT_NE(result.output.find(row.reason, at + prefix.size()), std::string::npos)
            << result.output;
    }
}

// Starts from two registered categories. Installing appends the port entry at index 2 and raises
// CategoryCount to 3, and a second install with its switches in a different order and case must
// not add another entry.
TEST_F(PortModule, InstallAndUninstallRegisterSilently) {
    platform::SettingsStore store = platform::SettingsStore::Default();
    store.SetDword(kSettingKey, "CategoryCount", 2);
    store.SetDword(kSettingKey, "CategoryID0", 1);
    store.SetString(kSettingKey, "CategoryName0", "PING");
    store.SetString(kSettingKey, "ModuleName0", "kvping");
    store.SetString(kSettingKey, "ModuleVersion0", "Ping Korvane Version 1.0");
    store.SetDword(kSettingKey, "CategoryID1", 4);
    store.SetString(kSettingKey, "CategoryName1", "FTP");
    store.SetString(kSettingKey, "ModuleName1", "kvftp");
    store.SetString(kSettingKey, "ModuleVersion1", "Ftp Korvane Version 1.0");

    ASSERT_EQ(Run({"/install", "/s"}), 0);
    ASSERT_EQ(Run({"/S", "/INSTALL"}), 0);  // again, other order and case: same entry
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 3u);
    EXPECT_EQ(ReadRegDword("CategoryID2", 0), 2u);
    EXPECT_EQ(ReadRegString("CategoryName2", ""), "PORT");
    EXPECT_EQ(ReadRegString("ModuleName2", ""), "kvport");
    EXPECT_EQ(ReadRegString("ModuleVersion2", ""), "Port Korvane Version 1.0");

    // Move the port entry to the middle, then remove it.
    ASSERT_EQ(Run({"/uninstall", "/s"}), 0);
    ASSERT_EQ(Run({"/install", "/s"}), 0);
    // After a reinstall, the test moves the port entry to index 1 and FTP to index 2 by hand.
    // Uninstall must then remove a middle entry: FTP shifts down to index 1, the count drops to 2,
    // and index 2 disappears.
    store.SetDword(kSettingKey, "CategoryID1", 2);
    store.SetDword(kSettingKey, "CategoryID2", 4);
    store.SetString(kSettingKey, "CategoryName2", "FTP");
    store.SetString(kSettingKey, "ModuleName2", "kvftp");
    ASSERT_EQ(Run({"/uninstall", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 2u);
    EXPECT_EQ(ReadRegDword("CategoryID1", 0), 4u);
    EXPECT_EQ(ReadRegString("CategoryName1", ""), "FTP");
    EXPECT_FALSE(store.QueryDword(kSettingKey, "CategoryID2").has_value());
}

// A settings file with stray bytes, an empty key line and non-numeric values must still allow
// install; the new entry is looked up at CategoryCount - 1, whatever count the reader made of the
// bad value.
TEST_F(PortModule, CorruptSettingsStoreStillRegisters) {
    std::string junk =
        "\x01\x02[[[\n=\n[SOFTWARE\\Delmora\\KV\\1.0\\Setting]\nCategoryCount=zz\n"
        "CategoryID0=dword:banana\n\xff\xfe\n";
    std::filesystem::create_directories(m_dir.path() + "config/korvane");
    WriteFile(m_dir.RegistryFile(), junk);
    ASSERT_EQ(Run({"/install", "/s"}), 0);
    EXPECT_EQ(
        ReadRegString(
            std::string("CategoryName") + std::to_string(ReadRegDword("CategoryCount", 0) - 1), ""),
        "PORT");
}

}  // namespace
