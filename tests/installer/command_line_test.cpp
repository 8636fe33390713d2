/*
 * Checks that CInstallCommandLineInfo sets m_uninstall only for a lone u switch after a slash or
 * dash, in either case, even when another switch precedes it, and leaves it clear for no
 * arguments, a bare letter, longer words or a bare slash.
 */
#include "installer/InstallCommandLineInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool Uninstalls(std::vector<const char*> args) {
    // ParseArguments takes an argc/argv pair, so a program name is put first, as it would be in a
    // real argument vector.
    args.insert(args.begin(), "kvinstall");
    CInstallCommandLineInfo info;
    info.ParseArguments(static_cast<int>(args.size()), args.data());
    return info.m_uninstall;
}

TEST(InstallerCommandLine, OnlyTheUSwitchUninstalls) {
    EXPECT_TRUE(Uninstalls({"/u"}));
    EXPECT_TRUE(Uninstalls({"/U"}));
    EXPECT_TRUE(Uninstalls({"-u"}));
    EXPECT_TRUE(Uninstalls({"/x", "/u"}));
    EXPECT_FALSE(Uninstalls({}));
    EXPECT_FALSE(Uninstalls({"u"}));
    EXPECT_FALSE(Uninstalls({"/uninstall"}));
    EXPECT_FALSE(Uninstalls({"/s"}));
    EXPECT_FALSE(Uninstalls({"/"}));
}

}  // namespace
