// The install folder as typed or picked: made absolute or refused, never relative.

#include "installer/install_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One typed-folder case; name becomes the test's suffix.
struct TypedCase {
    const char* name;
    const char* typed;
    const char* expected;  // nullptr: refused
};

class TypedFolder : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedFolder, IsMadeAbsoluteOrRefused) {
    const TypedCase& c = GetParam();
    // The sentinel shows that a refused folder leaves the output string untouched.
    std::string folder = "<untouched>";
    // "/home/op" is the home folder used for tilde expansion.
    const bool accepted = MakeInstallFolderAbsolute(c.typed, "/home/op", &folder);
    if (c.expected == nullptr) {
        EXPECT_FALSE(accepted);
        EXPECT_EQ(folder, "<untouched>");
    } else {
        EXPECT_TRUE(accepted);
        EXPECT_EQ(folder, c.expected);
    }
}

// Paths are normalized: "/opt/./x/../Korvane" loses "." and then "x/.." to give "/opt/Korvane",
// repeated slashes collapse and trailing slashes go, except for the root. Only a lone "~" or a
// leading "~/" expands. Inner blanks are kept, while a leading blank, a line break or a tab is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedFolder,
    ::testing::Values(TypedCase{"Absolute", "/opt/Korvane", "/opt/Korvane"},
                      TypedCase{"TrailingSlashes", "/opt/Korvane//", "/opt/Korvane"},
                      TypedCase{"DotElements", "/opt/./x/../Korvane", "/opt/Korvane"},
                      TypedCase{"DoubledSlashes", "//opt//Korvane", "/opt/Korvane"},
                      TypedCase{"Blanks", "/opt/My Tools/Korvane", "/opt/My Tools/Korvane"},
                      TypedCase{"Home", "~", "/home/op"},
                      TypedCase{"UnderHome", "~/Korvane", "/home/op/Korvane"},
                      TypedCase{"Root", "/", "/"}, TypedCase{"Relative", "Korvane", nullptr},
                      TypedCase{"DotRelative", "./Korvane", nullptr},
                      TypedCase{"OtherUsersHome", "~root/Korvane", nullptr},
                      TypedCase{"Empty", "", nullptr},
                      TypedCase{"LeadingBlank", " /opt/Korvane", nullptr},
                      TypedCase{"LineBreak", "/opt/Kor\nvane", nullptr},
                      TypedCase{"Tab", "/opt/\tKorvane", nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TypedFolder, TildeWithoutAUsableHomeIsRefused) {
    std::string folder;
    // Tilde expansion needs an absolute home: an empty or relative one refuses the folder.
    EXPECT_FALSE(MakeInstallFolderAbsolute("~/Korvane", "", &folder));
    EXPECT_FALSE(MakeInstallFolderAbsolute("~/Korvane", "relative", &folder));
}

// "/Korvane" is appended unless the text already ends in "Korvane" as a plain suffix, which is why
// "MyKorvane" is kept. A trailing slash is not doubled, and the root becomes "/Korvane".
TEST(PickedFolder, GetsKorvaneAppendedUnlessItEndsSo) {
    EXPECT_EQ(PickedInstallFolder("/srv/Apps"), "/srv/Apps/Korvane");
    EXPECT_EQ(PickedInstallFolder("/srv/Apps/"), "/srv/Apps/Korvane");
    EXPECT_EQ(PickedInstallFolder("/srv/Korvane"), "/srv/Korvane");
    EXPECT_EQ(PickedInstallFolder("/srv/MyKorvane"), "/srv/MyKorvane");
    // Case-sensitive, as the folder names are.
    EXPECT_EQ(PickedInstallFolder("/srv/korvane"), "/srv/korvane/Korvane");
    EXPECT_EQ(PickedInstallFolder("/"), "/Korvane");
}

}  // namespace
