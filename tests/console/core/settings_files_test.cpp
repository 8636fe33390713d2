// The settings files the settings sheet edits: the backup that lets Cancel put a file back, the
// mail account, the mail template, the SMTP server list section and the log settings.

#include "common/app_directory.h"
#include "common/registry_access.h"
#include "console/core/log_settings.h"
#include "console/core/mail_account.h"
#include "console/core/mail_template.h"
#include "console/core/settings_backup.h"
#include "console/core/smtp_server_list.h"
#include "console/core/stored_value.h"
#include "tests/console/core/core_fixture.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Returns only the permission bits, for example 0600, or -1 when stat fails, so a missing file
// never matches an expected mode.
int ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

class SettingsFiles : public console_test::CoreTest {
protected:
    // Real is the settings file under test; Backup is the copy that Take makes and Restore
    // consumes.
    std::string Real() const { return GetAppDirectory() + "korvanet.kvs"; }
    std::string Backup() const { return GetAppDirectory() + "korvanet.ud0"; }
};

// What Cancel leaves, for each way the file may have been and been changed while the page was
// open.
TEST_F(SettingsFiles, CancelPutsTheFileBackAsThePageFoundIt) {
    // change runs between Take and Restore and stands for what the settings sheet did to the file
    // while it was open.
    struct Row {
        const char* name;
        bool existedBefore;
        std::function<void(const std::string&)> change;
    };
    const std::string original = "[Smtp List]\r\nSmtpCount=1\r\nName0=mail.example.jp\r\n";
    const Row rows[] = {
        {"rewritten", true,
         [](const std::string& p) { WriteFile(p, "[Smtp List]\nSmtpCount=0\n"); }},
        {"deleted", true, [](const std::string& p) { fs::remove(p); }},
        {"unchanged", true, [](const std::string&) {}},
        {"created where there was none", false,
         [](const std::string& p) { WriteFile(p, "[Mail Account]\nMailFrom=a@b\n"); }},
        {"still none", false, [](const std::string&) {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(Real());
        if (row.existedBefore) {
            WriteFile(Real(), original);
        }
        // A new backup object is made for each row. Take writes a backup file only when the real
        // file exists, and no backup file remains after Restore in any case.
        SettingsBackupFile backup(Real(), Backup());
        ASSERT_TRUE(backup.Take());
        EXPECT_EQ(fs::exists(Backup()), row.existedBefore);
        row.change(Real());
        ASSERT_TRUE(backup.Restore());
        // A file that did not exist before Take is removed by Restore, whatever was written there
        // in the meantime.
        if (row.existedBefore) {
            EXPECT_EQ(ReadFile(Real()), original);  // byte for byte, CR LF included
        } else {
            EXPECT_FALSE(fs::exists(Real()));
        }
        EXPECT_FALSE(fs::exists(Backup()));
    }
}

TEST_F(SettingsFiles, BackupKeepsTheModeOfACredentialFile) {
    WriteFile(Real(), "[mail.example.jp]\nPassword=secret\n");
    ASSERT_EQ(chmod(Real().c_str(), 0600), 0);
    // A stale, world-readable backup already sits at the backup name. Take must replace it with a
    // copy of mode 0600 rather than keep its 0644.
    WriteFile(Backup(), "stale, world-readable");
    ASSERT_EQ(chmod(Backup().c_str(), 0644), 0);
    SettingsBackupFile backup(Real(), Backup());
    ASSERT_TRUE(backup.Take());
    EXPECT_EQ(ModeOf(Backup()), 0600);
    EXPECT_EQ(ReadFile(Backup()), ReadFile(Real()));

    // A looser file still gets a private copy, and is put back with its own mode.
    ASSERT_EQ(chmod(Real().c_str(), 0644), 0);
    SettingsBackupFile loose(Real(), Backup());
    ASSERT_TRUE(loose.Take());
    EXPECT_EQ(ModeOf(Backup()), 0600);
    WriteFile(Real(), "changed");
    // The backup stays 0600 even for a 0644 file, and Restore gives the real file its own 0644
    // back.
    ASSERT_TRUE(loose.Restore());
    EXPECT_EQ(ModeOf(Real()), 0644);
}

TEST_F(SettingsFiles, AStaleBackupIsNotRestoredOverAFileThatDidNotExist) {
    // The stale backup exists but the real file does not. Take deletes the backup, so Restore
    // removes the later file instead of bringing back the stale text.
    WriteFile(Backup(), "left by a console that died with the sheet open");
    SettingsBackupFile backup(Real(), Backup());
    ASSERT_TRUE(backup.Take());
    EXPECT_FALSE(fs::exists(Backup()));
    WriteFile(Real(), "[Smtp List]\nSmtpCount=0\n");
    ASSERT_TRUE(backup.Restore());
    EXPECT_FALSE(fs::exists(Real()));
}

TEST_F(SettingsFiles, ABackupTheDiskRefusesStillLetsCancelRestore) {
    const std::string original(4096, 'x');
    WriteFile(Real(), original);
    SettingsBackupFile backup(Real(), Backup());
    {
        testing_support::ScopedFileSizeLimit limit(100);
        ASSERT_TRUE(limit.active());
        // Copying 4096 bytes under a 100-byte limit fails and leaves no backup file. Restore still
        // brings the original back, so it does not depend on that file.
        EXPECT_FALSE(backup.Take());
    }
    EXPECT_FALSE(fs::exists(Backup()));
    WriteFile(Real(), "changed while the page was open");
    ASSERT_TRUE(backup.Restore());
    EXPECT_EQ(ReadFile(Real()), original);
}

TEST_F(SettingsFiles, ARestoreThatFailsKeepsTheCurrentFileAndTheBackup) {
    WriteFile(Real(), std::string(4096, 'o'));
    SettingsBackupFile backup(Real(), Backup());
    ASSERT_TRUE(backup.Take());
    WriteFile(Real(), "new");
    std::string error;
    {
        testing_support::ScopedFileSizeLimit limit(100);
        // A failed Restore leaves the current file as it is and keeps the backup file, so neither
        // version is lost.
        EXPECT_FALSE(backup.Restore(&error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(Real()), "new");
    EXPECT_EQ(ReadFile(Backup()), std::string(4096, 'o'));
}

TEST_F(SettingsFiles, MailAccountIsWrittenWithExactlyItsTwoKeysAndReadWhole) {
    const std::string path = GetAppDirectory() + "korvanet.kvm";
    // The [Mail Account] section is rewritten with only MailFrom and RcptTo, drops the Stray key
    // and moves after [Other]; lines end in LF.
    WriteFile(path, "[Mail Account]\nMailFrom=old@x\nStray=1\nRcptTo=a\n[Other]\nK=v\n");
    std::string longList;
    for (int i = 0; i < 50; ++i) {
        longList += (i > 0 ? ";" : "") + std::to_string(i) + "@example.jp";
    }
    // Fifty addresses joined by ; make a long value that must be written and read back whole.
    ASSERT_TRUE(SaveMailAccount(path, {"kv@example.jp", longList}));
    EXPECT_EQ(ReadFile(path),
              "[Other]\nK=v\n[Mail Account]\nMailFrom=kv@example.jp\nRcptTo=" + longList + "\n");
    const MailAccount read = LoadMailAccount(path);
    EXPECT_EQ(read.sender, "kv@example.jp");
    EXPECT_EQ(read.recipients, longList);

    // Empty values are still written as keys.
    ASSERT_TRUE(SaveMailAccount(path, {"", ""}));
    EXPECT_EQ(ReadFile(path), "[Other]\nK=v\n[Mail Account]\nMailFrom=\nRcptTo=\n");
}

TEST_F(SettingsFiles, MailTemplateLoadsAndSavesAsTheLinesSay) {
    struct Row {
        const char* name;
        const char* file;  // nullptr: no file
        const char* subject;
        const char* body;
        const char* saved;
    };
    // The first line is the subject and the rest is the body; loading turns line ends into CR LF
    // and saving turns them into LF. A missing or empty file gives the default body %DATE%, CR LF,
    // %REPORT%. Worked example: s\nA\nB loads as subject s and body A\r\nB\r\n, gaining a final
    // line end, and saves as s\nA\nB\n.
    const Row rows[] = {
        {"no file", nullptr, "", "%DATE%\r\n%REPORT%", "\n%DATE%\n%REPORT%"},
        {"empty file", "", "", "%DATE%\r\n%REPORT%", "\n%DATE%\n%REPORT%"},
        {"one word", "件名だけ", "件名だけ", "", "件名だけ\n"},
        {"three CR LF lines", "subj\r\nL1\r\nL2\r\n", "subj", "L1\r\nL2\r\n", "subj\nL1\nL2\n"},
        {"LF and a last line without end", "s\nA\nB", "s", "A\r\nB\r\n", "s\nA\nB\n"},
        {"an empty first line", "\n%DATE%\n%REPORT%", "", "%DATE%\r\n%REPORT%\r\n",
         "\n%DATE%\n%REPORT%\n"},
    };
    const std::string path = GetAppDirectory() + "korvanet.kvb";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(path);
        if (row.file != nullptr) {
            WriteFile(path, row.file);
        }
        MailTemplate read;
        ASSERT_TRUE(LoadMailTemplate(path, &read));
        EXPECT_EQ(read.subject, row.subject);
        EXPECT_EQ(read.body, row.body);
        ASSERT_TRUE(SaveMailTemplate(path, read));
        EXPECT_EQ(ReadFile(path), row.saved);
        // Further rounds of loading and saving add no line.
        std::string rounds[2];
        for (std::string& round : rounds) {
            MailTemplate again;
            ASSERT_TRUE(LoadMailTemplate(path, &again));
            ASSERT_TRUE(SaveMailTemplate(path, again));
            round = ReadFile(path);
        }
        EXPECT_EQ(rounds[0], rounds[1]);
        // Only the second save may grow the file, by one byte. With no file, the first save ends
        // without a line end; the reload adds one to the body, and from then on every round gives
        // the same bytes.
        EXPECT_LE(rounds[0].size(), std::string(row.saved).size() + 1);
    }
}

TEST_F(SettingsFiles, AFailedTemplateWriteLeavesTheOldTemplate) {
    const std::string path = GetAppDirectory() + "korvanet.kvb";
    WriteFile(path, "old\nbody\n");
    MailTemplate big;
    big.body = std::string(8192, 'b');
    std::string error;
    {
        testing_support::ScopedFileSizeLimit limit(100);
        // An 8192-byte body cannot be written under the 100-byte limit. The old template stays,
        // and no file with .kvtmp- in its name is left.
        EXPECT_FALSE(SaveMailTemplate(path, big, &error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(path), "old\nbody\n");
    for (const auto& entry : fs::directory_iterator(GetAppDirectory())) {
        EXPECT_EQ(entry.path().filename().string().find(".kvtmp-"), std::string::npos);
    }
}

TEST_F(SettingsFiles, ServerListReadsItsNamesAndIsRewrittenAsAWhole) {
    const std::string path = Real();
    WriteFile(path,
              "[Smtp List]\nSmtpCount=3\nName0=a.example\nName1=\nName2=c.example\nOld=1\n"
              "[a.example]\nPort=25\n");
    // Name1 is present but empty and is kept as an empty entry. The Old key is not a name and is
    // ignored, and the last listed server is the final entry.
    EXPECT_EQ(ReadSmtpServerList(path), (std::vector<std::string>{"a.example", "", "c.example"}));
    EXPECT_EQ(ReadLastListedServer(path), "c.example");

    ASSERT_TRUE(WriteSmtpServerList(path, {"c.example", "a.example"}));
    // The section is found even though the name differs in letter case. Afterwards the list
    // section is rewritten whole without the Old key, and [a.example] is gone.
    ASSERT_TRUE(DeleteSmtpServerSection(path, "A.EXAMPLE"));
    EXPECT_EQ(ReadFile(path), "[Smtp List]\nSmtpCount=2\nName0=c.example\nName1=a.example\n");

    // An empty list still writes the section with SmtpCount=0.
    ASSERT_TRUE(WriteSmtpServerList(path, {}));
    EXPECT_EQ(ReadFile(path), "[Smtp List]\nSmtpCount=0\n");
    EXPECT_TRUE(ReadSmtpServerList(path).empty());
    EXPECT_EQ(ReadLastListedServer(path), "");
}

TEST_F(SettingsFiles, ADamagedServerCountIsHeldToTheFixedLimit) {
    // A count equal to the largest 32-bit int is cut to kMostListEntries entries, and the missing
    // names read as empty. A negative count reads as no entries.
    WriteFile(Real(), "[Smtp List]\nSmtpCount=2147483647\nName0=a\n");
    const std::vector<std::string> names = ReadSmtpServerList(Real());
    ASSERT_EQ(names.size(), kMostListEntries);
    EXPECT_EQ(names[0], "a");
    EXPECT_EQ(names[1], "");
    WriteFile(Real(), "[Smtp List]\nSmtpCount=-5\nName0=a\n");
    EXPECT_TRUE(ReadSmtpServerList(Real()).empty());
}

TEST_F(SettingsFiles, MissingServerNamesReadAsEmptyAndKeepTheLaterOnes) {
    // Name0 and Name1 are missing, so they read as empty and c.test keeps index 2.
    WriteFile(Real(), "[Smtp List]\nSmtpCount=3\nName2=c.test\n");
    EXPECT_EQ(ReadSmtpServerList(Real()), (std::vector<std::string>{"", "", "c.test"}));
    EXPECT_EQ(ReadLastListedServer(Real()), "c.test");
}

TEST_F(SettingsFiles, LogSettingsKeepTheStoredSpanWhileDeletionIsOff) {
    // With nothing stored, deletion is off, the span is 120 and LogResult is 15, which sets all
    // four result bits.
    const LogSettings defaults = ReadLogSettings();
    EXPECT_FALSE(defaults.deleteLog);
    EXPECT_EQ(defaults.deleteLogSpan, 120u);
    EXPECT_EQ(defaults.logResult, 15u);

    ASSERT_TRUE(WriteLogSettings({true, 30, 5}));
    EXPECT_EQ(ReadRegDword("DeleteLog", 9), 1u);
    EXPECT_EQ(ReadRegDword("DeleteLogSpan", 9), 30u);
    EXPECT_EQ(ReadRegDword("LogResult", 9), 5u);

    // With deletion off, DeleteLog and LogResult are written, but the span keeps the stored 30
    // instead of taking the given 200.
    ASSERT_TRUE(WriteLogSettings({false, 200, 0}));
    EXPECT_EQ(ReadRegDword("DeleteLog", 9), 0u);
    EXPECT_EQ(ReadRegDword("DeleteLogSpan", 9), 30u);
    EXPECT_EQ(ReadRegDword("LogResult", 9), 0u);
}

}  // namespace
