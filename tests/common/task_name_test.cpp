#include "common/task_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsValidTaskName, RejectsEachForbiddenCharacterAnywhere) {
    const std::string forbidden = "\\/:.;*?\"<>|";
    ASSERT_EQ(forbidden.size(), 11u);
    for (char c : forbidden) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_FALSE(IsValidTaskName(std::string(1, c)));
        EXPECT_FALSE(IsValidTaskName(std::string("Web") + c));
        EXPECT_FALSE(IsValidTaskName(c + std::string("Web")));
        EXPECT_FALSE(IsValidTaskName(std::string("監") + c + "視"));
    }
}

TEST(IsValidTaskName, AcceptsOrRejectsNamedCases) {
    struct Row {
        const char* name;
        const char* taskName;
        bool valid;
    };
    const Row rows[] = {
        {"dot", "Web.1", false},
        {"double quote", "my \"task\"", false},
        {"japanese only", "監視サーバー", true},
        {"japanese with byte 0x5C second in Shift-JIS", "ソ表能", true},
        {"empty", "", true},
        {"plain", "Mail server 2", true},
        {"other punctuation", "a-b_c(1)[2]{3}!#$%&'=~^@`+,", true},
        {"fullwidth lookalikes", "Ｗｅｂ．１：／", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsValidTaskName(r.taskName), r.valid);
    }
}

}  // namespace
