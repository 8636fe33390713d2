/*
 * Tests CSmtpServerInfo against a korvanet.kvs in a temporary program directory. The fixture reads
 * the saved file back through ProfileDocument, so assertions check the stored text and not only
 * what Load returns. Walk drives LoadNext the way a caller lists servers: it starts from a marker
 * and passes back each loaded name. The cases cover defaults, a save and load round trip with
 * encoded credentials, keys dropped when options are off, appending to the list, how a walk ends,
 * exact matching in LoadNextAfter, and case-insensitive matching in IsListed.
 */
#include "common/credential.h"
#include "mail/SmtpServerInfo.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SmtpServerInfoTest : public ::testing::Test {
protected:
    std::string ListFile() const { return m_dir.path() + "korvanet.kvs"; }
    void WriteList(const std::string& text) { testing_support::WriteFile(ListFile(), text); }
    std::string Value(const std::string& section, const std::string& key) {
        const platform::ProfileDocument file =
            platform::ProfileDocument::Parse(testing_support::ReadFile(ListFile()));
        const std::string* value = file.Find(section, key);
        // "<absent>" tells a missing key apart from one stored empty, which the
        // switched-off-options test needs because Save deletes those keys.
        return value == nullptr ? "<absent>" : *value;
    }
    // The names a walk from the start loads, in order.
    std::vector<std::string> Walk() {
        std::vector<std::string> names;
        CSmtpServerInfo info;
        // The walk starts from kWalkStartMarker because LoadNext refuses an empty name.
        std::string previous(kWalkStartMarker);
        // The cap of 100 stops a walk that never ends from hanging the test.
        while (names.size() < 100 && info.LoadNext(previous)) {
            names.push_back(info.m_serverName);
            // The name alone does not decide the next entry. With a, b, a the walk stops after the
            // second a instead of going back to b, so the same info object is reused across calls.
            previous = info.m_serverName;
        }
        return names;
    }

    testing_support::TempProgramDir m_dir{};
};

// A name with no section of its own still loads, with port 25 and POP3 port 110.
TEST_F(SmtpServerInfoTest, LoadOfANameWithoutSectionGivesTheDefaults) {
    CSmtpServerInfo info;
    info.m_serverName = "mail.example.com";
    EXPECT_TRUE(info.Load());
    EXPECT_EQ(info.m_port, 25);
    EXPECT_EQ(info.m_pop3Port, 110);
    EXPECT_EQ(info.m_useSmtpAuth, 0);
    EXPECT_EQ(info.m_useSmtpAfterPop3, 0);
    EXPECT_EQ(info.m_smtpAccount, "");
    EXPECT_EQ(info.m_pop3Server, "");
    // With no name set, Load, Save and AppendToList all fail.
    CSmtpServerInfo unnamed;
    EXPECT_FALSE(unnamed.Load());
    EXPECT_FALSE(unnamed.Save());
    EXPECT_FALSE(unnamed.AppendToList());
}

TEST_F(SmtpServerInfoTest, SaveWritesScrambledCredentialsAndLoadReadsThemBack) {
    CSmtpServerInfo info;
    info.m_serverName = "mail.example.com";
    info.m_port = 587;
    info.m_useSmtpAuth = 1;
    info.m_smtpAccount = "kv";
    info.m_smtpPassword = "secret";
    info.m_useSmtpAfterPop3 = 1;
    info.m_pop3Server = "pop.example.com";
    info.m_pop3Port = 1110;
    info.m_pop3Account = "popper";
    info.m_pop3Password = "pw";
    ASSERT_TRUE(info.Save());
    EXPECT_EQ(Value("mail.example.com", "Port"), "587");
    // Passwords are stored through EncodeCredential with the key name, not as typed. Load turns
    // them back into the original text.
    EXPECT_EQ(Value("mail.example.com", "SmtpPassword"),
              EncodeCredential("secret", "SmtpPassword"));
    EXPECT_NE(Value("mail.example.com", "SmtpPassword"), "secret");
    CSmtpServerInfo loaded;
    loaded.m_serverName = "mail.example.com";
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.m_port, 587);
    EXPECT_EQ(loaded.m_useSmtpAuth, 1);
    EXPECT_EQ(loaded.m_smtpAccount, "kv");
    EXPECT_EQ(loaded.m_smtpPassword, "secret");
    EXPECT_EQ(loaded.m_useSmtpAfterPop3, 1);
    EXPECT_EQ(loaded.m_pop3Server, "pop.example.com");
    EXPECT_EQ(loaded.m_pop3Port, 1110);
    EXPECT_EQ(loaded.m_pop3Account, "popper");
    EXPECT_EQ(loaded.m_pop3Password, "pw");
}

TEST_F(SmtpServerInfoTest, SwitchedOffOptionsDeleteTheirKeysButKeepNonEmptyPop3Credentials) {
    CSmtpServerInfo info;
    info.m_serverName = "mx";
    info.m_useSmtpAuth = 1;
    info.m_smtpAccount = "a";
    info.m_smtpPassword = "b";
    info.m_useSmtpAfterPop3 = 1;
    info.m_pop3Server = "pop";
    info.m_pop3Account = "c";
    info.m_pop3Password = "d";
    ASSERT_TRUE(info.Save());
    // The second Save turns both options off. It also drops Pop3Server and Pop3Port, even though
    // m_pop3Server still holds "pop".
    info.m_useSmtpAuth = 0;
    info.m_smtpAccount.clear();
    info.m_smtpPassword.clear();
    info.m_useSmtpAfterPop3 = 0;
    ASSERT_TRUE(info.Save());
    for (const char* key : {"UseSmtpAuth", "SmtpAccount", "SmtpPassword", "UssQrqfHnsnmHVV6",
                            "Pop3Server", "Pop3Port"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Value("mx", key), "<absent>");
    }
    // The POP3 account and password survive because they are non-empty. Port is written even when
    // it is the default 25.
    EXPECT_EQ(Value("mx", "Pop3Account"), EncodeCredential("c", "Pop3Account"));
    EXPECT_EQ(Value("mx", "Pop3Password"), EncodeCredential("d", "Pop3Password"));
    EXPECT_EQ(Value("mx", "Port"), "25");
}

// Each AppendToList writes NameN at the old count and then raises SmtpCount, so the names keep the
// order they were added in.
TEST_F(SmtpServerInfoTest, AppendToListCountsAndNamesInOrder) {
    for (const char* name : {"first", "second"}) {
        CSmtpServerInfo info;
        info.m_serverName = name;
        ASSERT_TRUE(info.AppendToList());
    }
    EXPECT_EQ(Value("Smtp List", "SmtpCount"), "2");
    EXPECT_EQ(Value("Smtp List", "Name0"), "first");
    EXPECT_EQ(Value("Smtp List", "Name1"), "second");
    EXPECT_EQ(Walk(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SmtpServerInfoTest, WalkEndsWhateverTheListHolds) {
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> walk;
    };
    // The count bounds the walk from above. A missing or empty name ends it early, and a negative
    // count loads nothing. The huge count ends at the last name instead of running on.
    const Case cases[] = {
        {"count 0 loads nothing whatever Name0 holds", "[Smtp List]\nSmtpCount=0\nName0=a\n", {}},
        {"no file", "", {}},
        {"a server named twice does not make the walk go back",
         "[Smtp List]\nSmtpCount=3\nName0=a\nName1=b\nName2=a\n",
         {"a", "b", "a"}},
        {"count larger than the names stops at the names",
         "[Smtp List]\nSmtpCount=2000000000\nName0=a\nName1=b\n",
         {"a", "b"}},
        {"an empty name ends the walk",
         "[Smtp List]\nSmtpCount=3\nName0=a\nName1=\nName2=c\n",
         {"a"}},
        {"negative count", "[Smtp List]\nSmtpCount=-4\nName0=a\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteList(c.list);
        EXPECT_EQ(Walk(), c.walk);
    }
}

TEST_F(SmtpServerInfoTest, LoadNextAfterFindsTheEntryAfterTheFirstMatch) {
    WriteList("[Smtp List]\nSmtpCount=3\nName0=a\nName1=b\nName2=c\n[b]\nPort=2525\n");
    CSmtpServerInfo info;
    EXPECT_TRUE(info.LoadNextAfter("a"));
    EXPECT_EQ(info.m_serverName, "b");
    // Finding the name also loads that server's section, which sets its port to 2525.
    EXPECT_EQ(info.m_port, 2525);
    EXPECT_FALSE(info.LoadNextAfter("c"));        // last
    EXPECT_FALSE(info.LoadNextAfter("missing"));  // not listed
    // LoadNextAfter compares names exactly, while IsListed ignores case.
    EXPECT_FALSE(info.LoadNextAfter("A"));        // exact comparison
    EXPECT_FALSE(info.LoadNextAfter(""));
    EXPECT_FALSE(info.LoadNext(""));
}

TEST_F(SmtpServerInfoTest, IsListedIgnoresAsciiCase) {
    WriteList("[Smtp List]\nSmtpCount=1\nName0=Mail.Example.com\n");
    EXPECT_TRUE(CSmtpServerInfo::IsListed("mail.example.com"));
    EXPECT_TRUE(CSmtpServerInfo::IsListed("Mail.Example.com"));
    EXPECT_FALSE(CSmtpServerInfo::IsListed("mail.example.org"));
}

TEST_F(SmtpServerInfoTest, ANameAfterAGapIsListed) {
    // IsListed checks every slot up to the count and skips absent Name0 and Name1, where the walk
    // would stop.
    WriteList("[Smtp List]\nSmtpCount=3\nName2=c.test\n");
    EXPECT_TRUE(CSmtpServerInfo::IsListed("C.test"));
    EXPECT_FALSE(CSmtpServerInfo::IsListed("d.test"));
}

}  // namespace
