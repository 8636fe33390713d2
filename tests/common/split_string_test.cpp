/*
 * Checks that SplitString clears the output list, fills it and returns the number of entries.
 * Separators at either end of the text are dropped, while a run of n separators inside it gives
 * n-1 empty entries; whitespace is kept as it stands.
 */
#include "common/split_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SplitString, SplitsAsTheStoredListsExpect) {
    struct Row {
        const char* name;
        const char* text;
        char separator;
        std::vector<std::string> expected;
    };
    // For ";a;;b;" the outer separators go and the inner pair leaves one empty entry, giving a,
    // empty, b and a count of 3.
    const Row rows[] = {
        {"single entry", "x", ';', {"x"}},
        {"two entries", "a;b", ';', {"a", "b"}},
        {"separators only", ";;;", ';', {}},
        {"empty text", "", ';', {}},
        {"inner run gives an empty entry", "a;;b", ';', {"a", "", "b"}},
        {"outer separators dropped", ";a;;b;", ';', {"a", "", "b"}},
        {"outer runs dropped", ";;;a;b;;;", ';', {"a", "b"}},
        {"longer inner run", "a;;;b", ';', {"a", "", "", "b"}},
        {"whitespace kept", " a ; b ", ';', {" a ", " b "}},
        {"blank entry kept", "a; ;b", ';', {"a", " ", "b"}},
        {"other separator", "1,2,,3", ',', {"1", "2", "", "3"}},
        {"no separator in text", "a;b", ',', {"a;b"}},
        {"japanese entries", "監視;サーバー;ソ", ';', {"監視", "サーバー", "ソ"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> list;
        EXPECT_EQ(SplitString(r.text, r.separator, list), static_cast<int>(r.expected.size()));
        EXPECT_EQ(list, r.expected);
    }
}

TEST(SplitString, EmptiesTheListFirst) {
    std::vector<std::string> list = {"old", "entries"};
    EXPECT_EQ(SplitString("new", ';', list), 1);
    EXPECT_EQ(list, std::vector<std::string>{"new"});
    // Text made only of separators leaves the list empty and returns 0.
    EXPECT_EQ(SplitString(";;", ';', list), 0);
    EXPECT_TRUE(list.empty());
}

}  // namespace
