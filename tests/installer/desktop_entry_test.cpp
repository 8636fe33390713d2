// The shortcuts' text and folders: Exec quoted by the desktop-entry rules, the XDG folders.

#include "installer/desktop_entry.h"

#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::WriteFile;

// The expected texts carry two levels of escaping: quoting for the Exec argument, then the
// desktop-entry string value, which doubles every backslash; a plain path or one with blanks only
// gains the surrounding quotes.
TEST(ExecArgument, IsQuotedAndEscapedTwice) {
    EXPECT_EQ(QuoteExecArgument("/opt/Korvane/kv"), "\"/opt/Korvane/kv\"");
    EXPECT_EQ(QuoteExecArgument("/opt/My Tools/kv"), "\"/opt/My Tools/kv\"");
    // A quote, backquote and dollar get a backslash, which the string value then doubles.
    EXPECT_EQ(QuoteExecArgument("/a\"b/kv"), "\"/a\\\\\"b/kv\"");
    // A backquote and a dollar in one path are escaped independently, each getting the same
    // doubled backslash.
    EXPECT_EQ(QuoteExecArgument("/a`b$c/kv"), "\"/a\\\\`b\\\\$c/kv\"");
    // A backslash becomes two for the argument and four in the file.
    EXPECT_EQ(QuoteExecArgument("/a\\b/kv"), "\"/a\\\\\\\\b/kv\"");
    // "%" starts a field code unless doubled.
    EXPECT_EQ(QuoteExecArgument("/100%/kv"), "\"/100%%/kv\"");
}

TEST(DesktopEntry, StartsOnlyItsOwnTarget) {
    const std::string text = DesktopEntryText("/opt/Korvane/kv", "/opt/Korvane/korvane.png");
    // The newlines on both sides make the match a whole line, so a longer Exec value or another
    // key ending the same way cannot satisfy it.
    EXPECT_NE(text.find("\nExec=\"/opt/Korvane/kv\"\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=/opt/Korvane/korvane.png\n"), std::string::npos);
    // Icon is not an Exec argument, so it is left unquoted and only the string-value escaping
    // applies: the one backslash becomes two.
    EXPECT_NE(
        DesktopEntryText("/a\\b/kv", "/a\\b/korvane.png").find("\nIcon=/a\\\\b/korvane.png\n"),
        std::string::npos);
    // rfind with position 0 returns 0 only when the text begins with the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // DesktopEntryStarts accepts only the exact quoted Exec of this target: a sibling folder, a
    // prefix of the path and an unquoted Exec naming the same path are all rejected.
    EXPECT_TRUE(DesktopEntryStarts(text, "/opt/Korvane/kv"));
    EXPECT_FALSE(DesktopEntryStarts(text, "/opt/Korvane2/kv"));
    EXPECT_FALSE(DesktopEntryStarts(text, "/opt/Korvane"));
    EXPECT_FALSE(DesktopEntryStarts("[Desktop Entry]\nExec=/opt/Korvane/kv\n", "/opt/Korvane/kv"));
}

class UserFolders : public ::testing::Test {
protected:
    testing_support::TempHome m_home;
    testing_support::TempDir m_config;
    testing_support::ScopedEnvironment m_environment;
    // TempHome's path ends in a slash, which the folder functions do not return, so the last
    // character is dropped: "/tmp/h/" becomes "/tmp/h".
    std::string Home() const { return m_home.path().substr(0, m_home.path().size() - 1); }
};

TEST_F(UserFolders, DefaultsLieInTheHomeFolder) {
    // Pointing XDG_CONFIG_HOME at an empty folder keeps any user-dirs.dirs found elsewhere from
    // moving the desktop.
    m_environment.Set("XDG_CONFIG_HOME", m_config.path());
    EXPECT_EQ(ApplicationsFolder(), Home() + "/.local/share/applications");
    EXPECT_EQ(DesktopFolder(), Home() + "/Desktop");
}

TEST_F(UserFolders, XdgVariablesWinWhenAbsolute) {
    m_environment.Set("XDG_DATA_HOME", "/srv/data");
    m_environment.Set("XDG_DESKTOP_DIR", "/srv/desk");
    EXPECT_EQ(ApplicationsFolder(), "/srv/data/applications");
    EXPECT_EQ(DesktopFolder(), "/srv/desk");
    // A relative XDG_DATA_HOME is ignored, and the default under the home folder is used again.
    m_environment.Set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(ApplicationsFolder(), Home() + "/.local/share/applications");
}

TEST_F(UserFolders, TheDesktopComesFromUserDirsWhenNotInTheEnvironment) {
    m_environment.Set("XDG_CONFIG_HOME", m_config.path());
    // $HOME inside a quoted value is expanded to the home folder, and the lines for other folders
    // are skipped.
    WriteFile(m_config.path() + "user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(DesktopFolder(), Home() + "/Schreibtisch");
    WriteFile(m_config.path() + "user-dirs.dirs", "XDG_DESKTOP_DIR=\"/data/desk\"\n");
    EXPECT_EQ(DesktopFolder(), "/data/desk");
    // An unquoted relative value is not taken, so the desktop falls back to the home default.
    WriteFile(m_config.path() + "user-dirs.dirs", "XDG_DESKTOP_DIR=relative\n");
    EXPECT_EQ(DesktopFolder(), Home() + "/Desktop");
}

}  // namespace
